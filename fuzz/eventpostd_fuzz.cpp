/*
 * Fuzz target for the event daemon's datagrams: whatever any local process
 * sends to its socket. The daemon's own source is compiled here, its main
 * renamed, and its socket handler takes the datagrams as the daemon does.
 *
 * Input: datagrams, each a length byte and that many bytes (at most 64
 * datagrams). Every one must leave one whole line in the log, of printable
 * characters only, and a record of 64 bytes in the binary file for each
 * datagram of a record's size.
 */
#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#define main eventpostd_main
#include "eventpostd.cpp"
#undef main

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "eventpostd_fuzz: %s\n", what);
    std::abort();
}

// What a file holds; the file is emptied.
std::size_t take(int fd, char *buf, std::size_t cap)
{
    const off_t end = lseek(fd, 0, SEEK_CUR);
    if (end < 0 || static_cast<std::size_t>(end) > cap)
        fail("more written than the datagrams can give");
    const ssize_t n = pread(fd, buf, static_cast<std::size_t>(end), 0);
    if (n != end || ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0)
        fail("a file cannot be read back");
    return static_cast<std::size_t>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Recorder out;
    static int sender = -1;
    if (sender < 0) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) != 0)
            fail("no socket pair");
        sender = pair[0];
        out.sock = pair[1];
        FILE *log = std::tmpfile();
        FILE *bin = std::tmpfile();
        if (log == nullptr || bin == nullptr)
            fail("no files to record into");
        out.logFd = fileno(log);
        out.binFd = fileno(bin);
    }

    std::size_t records = 0, datagrams = 0;
    for (std::size_t i = 0; i < size && datagrams < 64; ++datagrams) {
        std::size_t n = data[i++];
        if (n > size - i)
            n = size - i;
        if (send(sender, data + i, n, MSG_DONTWAIT) != static_cast<ssize_t>(n))
            fail("a datagram could not be sent");
        records += n == kRecordSize;
        i += n;
    }
    drain(out);

    static char text[64 * 2048];
    const std::size_t len = take(out.logFd, text, sizeof text);
    std::size_t lines = 0;
    for (std::size_t i = 0; i < len; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n')
            ++lines;
        else if (c < 0x20 || c >= 0x7f)
            fail("a byte in the log that is not printable");
    }
    if (lines != datagrams || (len > 0 && text[len - 1] != '\n'))
        fail("not one whole log line per datagram");
    static char bin[64 * 64];
    if (take(out.binFd, bin, sizeof bin) != records * kRecordSize)
        fail("not one record kept per record received");
    return 0;
}
