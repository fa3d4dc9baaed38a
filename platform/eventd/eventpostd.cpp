// eventpostd: a minimal event daemon. It receives the 64-byte event records
// that libeventpost sends to its UNIX datagram socket and dispatches each
// one. For now dispatching only records the event, in two files of the
// socket's directory:
//
//   events.log  one text line per record: header words, the 64 bytes in hex
//               and a short decoded form
//   events.bin  the raw records, 64 bytes each, in the order received
//
//   eventpostd [-f] [-p pidfile]    run (-f: stay in the foreground)
//   eventpostd --dump               print the text log
//
// TERM and INT make the daemon record what is already queued on its socket,
// remove the socket and the pid file, and exit 0.

#include "eventpost.h"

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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

namespace {

constexpr std::size_t kRecordSize = sizeof(EventRecord);
static_assert(kRecordSize == 64);

constexpr const char *kDefaultPidFile = "/var/run/eventpostd.pid";
constexpr const char *kLogName = "events.log";
constexpr const char *kBinName = "events.bin";

using Path = char[sizeof(sockaddr_un::sun_path)];

struct Settings {
    bool foreground = false;
    const char *pidFile = kDefaultPidFile;
};

// Where the records go.
struct Recorder {
    int logFd = -1;
    int binFd = -1;
    bool detached = false;
};

void report(const Recorder &out, const char *what)
{
    if (out.detached)
        syslog(LOG_ERR, "%s: %m", what);
    else
        std::fprintf(stderr, "eventpostd: %s: %s\n", what, std::strerror(errno));
}

void path_in_dir(Path &path, const char *name)
{
    std::snprintf(path, sizeof path, "%s/%s", LIBEV_SOCK_DIR, name);
}

// Writes all of a buffer; a record line or a raw record goes out in one
// write on a descriptor opened for appending.
bool write_all(int fd, const void *data, std::size_t len)
{
    const char *p = static_cast<const char *>(data);
    while (len > 0) {
        ssize_t n = write(fd, p, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

// A bounded line builder over a fixed buffer.
class Line {
public:
    void add(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        if (len_ >= sizeof buf_)
            return;
        va_list ap;
        va_start(ap, fmt);
        int n = std::vsnprintf(buf_ + len_, sizeof buf_ - len_, fmt, ap);
        va_end(ap);
        if (n > 0)
            len_ += static_cast<std::size_t>(n);
        if (len_ > sizeof buf_ - 1)
            len_ = sizeof buf_ - 1;  // cut short, still one line
    }

    // Adds a name from the record, quoted, with anything but plain printable
    // characters escaped, so that a record cannot break the log's lines.
    void add_name(const uint8_t *field, std::size_t size)
    {
        add("\"");
        for (std::size_t i = 0; i < size && field[i] != 0; ++i) {
            const uint8_t c = field[i];
            if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\')
                add("%c", c);
            else
                add("\\x%02x", c);
        }
        add("\"");
    }

    std::string_view text() const { return {buf_, len_}; }

private:
    char buf_[1024];
    std::size_t len_ = 0;
};

template <typename T>
T field(const EventRecord &rec, std::size_t offset)
{
    T v;
    std::memcpy(&v, reinterpret_cast<const unsigned char *>(&rec) + offset, sizeof v);
    return v;
}

int s32(const EventRecord &rec, std::size_t offset)
{
    return static_cast<int32_t>(field<uint32_t>(rec, offset));
}

unsigned u16(const EventRecord &rec, std::size_t offset)
{
    return field<uint16_t>(rec, offset);
}

// Names of the events whose meaning the system fixes; the others are shown
// by category and event number.
struct EventName {
    uint16_t evID;
    const char *name;
};
constexpr EventName kEventNames[] = {
    {0x0001, "test"},
    {0x0101, "bridge-port created"},
    {0x0102, "bridge-port deleted"},
    {0x0401, "port-vlan added"},
    {0x0402, "port-vlan removed"},
    {0x0503, "ethernet stats-set"},
    {0x0504, "ethernet stats-clear"},
    {0x0505, "ethernet link-up"},
    {0x0506, "ethernet link-down"},
    {0x0605, "ip-if up"},
    {0x0606, "ip-if down"},
    {0x0701, "queue created"},
    {0x0702, "queue deleted"},
};

const char *category_name(unsigned category)
{
    switch (category) {
    case 0x00: return "test";
    case 0x01: return "bridge-port";
    case 0x02: return "stream";
    case 0x03: return "logger";
    case 0x04: return "port-vlan";
    case 0x05: return "ethernet";
    case 0x06: return "ip-if";
    case 0x07: return "queue";
    case 0x80: return "control";
    default: return "unknown";
    }
}

// The decoded form: the event's name, then the data as its layout says.
void decode(Line &line, const EventRecord &rec)
{
    const char *name = nullptr;
    for (const EventName &e : kEventNames)
        if (e.evID == rec.evID)
            name = e.name;
    if (name)
        line.add("%s", name);
    else
        line.add("%s event 0x%02x", category_name(rec.evID >> 8), rec.evID & 0xffu);

    switch (rec.dataID) {
    case 0x0101:
        line.add(" values=%d,%d,%d", s32(rec, 12), s32(rec, 16), s32(rec, 20));
        break;
    case 0x0201:
        line.add(" port=%u stream=%u", u16(rec, 12), u16(rec, 14));
        break;
    case 0x0401:
        line.add(" port=%u stream=%u queue=%u", u16(rec, 12), u16(rec, 14), u16(rec, 16));
        break;
    case 0x0102:
        line.add(" port=%d vlan=", s32(rec, 12));
        line.add_name(rec.data + 8, kRecordSize - 20);
        break;
    case 0x0301:
        line.add(" ifname=");
        line.add_name(rec.data, 16);
        break;
    case 0x0001:
        line.add(" arg=%d", s32(rec, 12));
        break;
    case 0:
        break;
    default:
        line.add(" data=?");
        break;
    }
}

void record(Recorder &out, const EventRecord &rec)
{
    Line line;
    line.add("evID=0x%04x flags=0x%04x dataID=0x%04x dataLen=%u bytes=", rec.evID, rec.flags,
             rec.dataID, rec.dataLen);
    const auto *bytes = reinterpret_cast<const uint8_t *>(&rec);
    for (std::size_t i = 0; i < kRecordSize; ++i)
        line.add("%02x", bytes[i]);
    line.add(" | ");
    decode(line, rec);
    line.add("\n");

    if (!write_all(out.binFd, &rec, kRecordSize))
        report(out, kBinName);
    const std::string_view text = line.text();
    if (!write_all(out.logFd, text.data(), text.size()))
        report(out, kLogName);
}

// Every received record passes through here. Event handlers loaded into the
// daemon are to be called from this point, after the record is kept.
void dispatch(Recorder &out, const EventRecord &rec)
{
    record(out, rec);
}

// Takes every datagram waiting on the socket without blocking.
void drain(Recorder &out, int sock)
{
    for (;;) {
        EventRecord rec;
        ssize_t n = recv(sock, &rec, sizeof rec, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                report(out, "recv");
            return;
        }
        if (n != static_cast<ssize_t>(kRecordSize)) {
            Line line;
            line.add("datagram of %zd bytes ignored\n", n);
            write_all(out.logFd, line.text().data(), line.text().size());
            continue;
        }
        dispatch(out, rec);
    }
}

volatile sig_atomic_t g_stop = 0;

void on_stop(int)
{
    g_stop = 1;
}

// Binds the daemon's socket. A socket file left by a daemon that is gone is
// removed; a live one, or a file that is not a socket, stops the start.
int bind_socket(const Path &path)
{
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path, sizeof addr.sun_path);

    struct stat st;
    if (lstat(path, &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            std::fprintf(stderr, "eventpostd: %s exists and is not a socket\n", path);
            return -1;
        }
        int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (probe < 0) {
            std::perror("eventpostd: socket");
            return -1;
        }
        int r = connect(probe, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
        int err = errno;
        close(probe);
        if (r == 0) {
            std::fprintf(stderr, "eventpostd: another daemon listens on %s\n", path);
            return -1;
        }
        if (err != ECONNREFUSED && err != ENOENT) {
            errno = err;
            std::perror("eventpostd: connect");
            return -1;
        }
        unlink(path);
    }

    int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        std::perror("eventpostd: socket");
        return -1;
    }
    if (bind(sock, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) < 0) {
        std::fprintf(stderr, "eventpostd: bind %s: %s\n", path, std::strerror(errno));
        close(sock);
        return -1;
    }
    return sock;
}

int open_append(const char *name)
{
    Path path;
    path_in_dir(path, name);
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        std::fprintf(stderr, "eventpostd: %s: %s\n", path, std::strerror(errno));
    return fd;
}

bool write_pid_file(const char *file, pid_t pid)
{
    int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "eventpostd: %s: %s\n", file, std::strerror(errno));
        return false;
    }
    char buf[24];
    int n = std::snprintf(buf, sizeof buf, "%d\n", static_cast<int>(pid));
    bool ok = write_all(fd, buf, static_cast<std::size_t>(n));
    close(fd);
    return ok;
}

// Prints the text log on standard output.
int dump()
{
    Path path;
    path_in_dir(path, kLogName);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return 0;  // nothing recorded yet
        std::fprintf(stderr, "eventpostd: %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    char buf[4096];
    ssize_t n;
    int status = 0;
    while ((n = read(fd, buf, sizeof buf)) != 0) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            status = 1;
            break;
        }
        if (!write_all(STDOUT_FILENO, buf, static_cast<std::size_t>(n))) {
            status = 1;
            break;
        }
    }
    close(fd);
    return status;
}

int usage()
{
    std::fputs("usage: eventpostd [-f] [-p pidfile]\n       eventpostd --dump\n", stderr);
    return 2;
}

bool parse(int argc, char **argv, Settings &s)
{
    int c;
    while ((c = getopt(argc, argv, "fp:")) != -1) {
        switch (c) {
        case 'f': s.foreground = true; break;
        case 'p': s.pidFile = optarg; break;
        default: return false;
        }
    }
    return optind == argc;
}

// Leaves the terminal and the caller's session. The parent writes the pid
// file with the child's pid before it exits, so whoever started the daemon
// finds the socket bound and the pid file written once the start returns.
bool detach(const Settings &s)
{
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("eventpostd: fork");
        return false;
    }
    if (pid > 0) {
        if (!write_pid_file(s.pidFile, pid)) {
            kill(pid, SIGTERM);
            _exit(1);
        }
        _exit(0);
    }
    setsid();
    if (chdir("/") != 0) {
        // Staying in the start directory does no harm.
    }
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--dump") == 0)
        return dump();

    Settings settings;
    if (!parse(argc, argv, settings))
        return usage();

    if (mkdir(LIBEV_SOCK_DIR, 0755) < 0 && errno != EEXIST) {
        std::fprintf(stderr, "eventpostd: %s: %s\n", LIBEV_SOCK_DIR, std::strerror(errno));
        return 1;
    }

    // TERM and INT stay blocked except while waiting for datagrams, so a stop
    // request is never lost between two waits.
    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGINT);
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    Path sockPath;
    path_in_dir(sockPath, LIBEV_SOCK_NAME);

    Recorder out;
    out.logFd = open_append(kLogName);
    out.binFd = open_append(kBinName);
    if (out.logFd < 0 || out.binFd < 0)
        return 1;

    int sock = bind_socket(sockPath);
    if (sock < 0)
        return 1;

    if (settings.foreground) {
        if (!write_pid_file(settings.pidFile, getpid())) {
            unlink(sockPath);
            return 1;
        }
    } else {
        if (!detach(settings)) {
            unlink(sockPath);
            return 1;
        }
        out.detached = true;
    }
    openlog("eventpostd", LOG_PID, LOG_DAEMON);

    int status = 0;
    while (!g_stop) {
        pollfd pfd{sock, POLLIN, 0};
        int r = ppoll(&pfd, 1, nullptr, &waitMask);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            report(out, "poll");
            status = 1;
            break;
        }
        if (pfd.revents & POLLIN)
            drain(out, sock);
    }

    // Keep what senders already handed over before going away.
    drain(out, sock);
    close(sock);
    unlink(sockPath);
    unlink(settings.pidFile);
    close(out.logFd);
    close(out.binFd);
    closelog();
    return status;
}
