// eventpostd: a minimal event daemon. It receives the 64-byte event records
// that libeventpost sends to its UNIX datagram socket and dispatches each
// one. For now dispatching only records the event, in two files of the
// socket's directory:
//
//   events.log  one text line per record: header words, the 64 bytes in hex
//               and a short decoded form
//   events.bin  the raw records, 64 bytes each, in the order received
//
//   eventpostd [-f] [-p pidfile] [-l library] [-t flags] [-o tracefile]
//                                   run (-f: stay in the foreground)
//   eventpostd --dump               print the text log
//
// With -l the daemon loads a handler library and, after recording each
// event, calls the handlers that registered it (handlers.h); -t gives the
// handlers' trace flags (default 0) and -o their trace file (default none).
//
// TERM and INT make the daemon record what is already queued on its socket,
// remove the socket and the pid file, and exit 0.

#include "eventpost.h"
#include "eventwire.h"
#include "handlers.h"
#include "tarn/daemon.h"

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

namespace {

namespace daemon = tarn::daemon;
using tarn::daemon::write_all;

constexpr std::size_t kRecordSize = sizeof(EventRecord);
static_assert(kRecordSize == LIBEV_RECORD_SIZE);

constexpr const char *kDefaultPidFile = "/var/run/eventpostd.pid";
constexpr const char *kLogPath = LIBEV_SOCK_DIR "/events.log";
constexpr const char *kBinPath = LIBEV_SOCK_DIR "/events.bin";

// Where the records go.
struct Recorder {
    int logFd = -1;
    int binFd = -1;
    int sock = -1;
};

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

// The data area as the layout `T` of the record's dataID.
template <typename T>
T data_as(const EventRecord &rec)
{
    static_assert(sizeof(T) <= sizeof rec.data);
    T v;
    std::memcpy(&v, rec.data, sizeof v);
    return v;
}

// Names of the events whose meaning the system fixes; the others are shown
// by category and event number.
struct EventName {
    uint16_t evID;
    const char *name;
};
constexpr EventName kEventNames[] = {
    {LIBEV_EVENT(LIBEV_CAT_TEST, 1), "test"},
    {LIBEV_EVENT(LIBEV_CAT_BRIDGE_PORT, 1), "bridge-port created"},
    {LIBEV_EVENT(LIBEV_CAT_BRIDGE_PORT, 2), "bridge-port deleted"},
    {LIBEV_EVENT(LIBEV_CAT_PORT_VLAN, 1), "port-vlan added"},
    {LIBEV_EVENT(LIBEV_CAT_PORT_VLAN, 2), "port-vlan removed"},
    {LIBEV_EVENT(LIBEV_CAT_ETHERNET, 3), "ethernet stats-set"},
    {LIBEV_EVENT(LIBEV_CAT_ETHERNET, 4), "ethernet stats-clear"},
    {LIBEV_EVENT(LIBEV_CAT_ETHERNET, 5), "ethernet link-up"},
    {LIBEV_EVENT(LIBEV_CAT_ETHERNET, 6), "ethernet link-down"},
    {LIBEV_EVENT(LIBEV_CAT_IP_IF, 5), "ip-if up"},
    {LIBEV_EVENT(LIBEV_CAT_IP_IF, 6), "ip-if down"},
    {LIBEV_EVENT(LIBEV_CAT_QUEUE, 1), "queue created"},
    {LIBEV_EVENT(LIBEV_CAT_QUEUE, 2), "queue deleted"},
};

const char *category_name(unsigned category)
{
    switch (category) {
    case LIBEV_CAT_TEST: return "test";
    case LIBEV_CAT_BRIDGE_PORT: return "bridge-port";
    case LIBEV_CAT_STREAM: return "stream";
    case LIBEV_CAT_LOGGER: return "logger";
    case LIBEV_CAT_PORT_VLAN: return "port-vlan";
    case LIBEV_CAT_ETHERNET: return "ethernet";
    case LIBEV_CAT_IP_IF: return "ip-if";
    case LIBEV_CAT_QUEUE: return "queue";
    case LIBEV_CAT_CONTROL: return "control";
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
    case LIBEV_DATA_VALUES: {
        const auto d = data_as<EventDataValues>(rec);
        line.add(" values=%d,%d,%d", static_cast<int32_t>(d.value[0]), static_cast<int32_t>(d.value[1]),
                 static_cast<int32_t>(d.value[2]));
        break;
    }
    case LIBEV_DATA_STREAM: {
        const auto d = data_as<EventDataStream>(rec);
        line.add(" port=%u stream=%u", d.port, d.stream);
        break;
    }
    case LIBEV_DATA_QUEUE: {
        const auto d = data_as<EventDataQueue>(rec);
        line.add(" port=%u stream=%u queue=%u", d.port, d.stream, d.queue);
        break;
    }
    case LIBEV_DATA_VLAN: {
        const auto d = data_as<EventDataVlan>(rec);
        line.add(" port=%d vlan=", static_cast<int32_t>(d.port));
        line.add_name(reinterpret_cast<const uint8_t *>(d.name), sizeof d.name);
        break;
    }
    case LIBEV_DATA_IFNAME: {
        const auto d = data_as<EventDataIfName>(rec);
        line.add(" ifname=");
        line.add_name(reinterpret_cast<const uint8_t *>(d.name), sizeof d.name);
        break;
    }
    case LIBEV_DATA_CONTROL:
        line.add(" arg=%d", static_cast<int32_t>(data_as<EventDataControl>(rec).arg));
        break;
    case LIBEV_DATA_NONE:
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
        daemon::log(LOG_ERR, "%s: %m", kBinPath);
    const std::string_view text = line.text();
    if (!write_all(out.logFd, text.data(), text.size()))
        daemon::log(LOG_ERR, "%s: %m", kLogPath);
}

// Every received record passes through here. Event handlers loaded into the
// daemon are to be called from this point, after the record is kept.
void dispatch(Recorder &out, const EventRecord &rec)
{
    record(out, rec);
    eventd::call_handlers(rec);
}

// Takes every datagram waiting on the socket without blocking.
void drain(Recorder &out)
{
    for (;;) {
        EventRecord rec;
        ssize_t n = recv(out.sock, &rec, sizeof rec, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                daemon::log(LOG_ERR, "recv: %m");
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

void on_datagrams(daemon::Loop &, int, short, void *ctx)
{
    drain(*static_cast<Recorder *>(ctx));
}

// Binds the daemon's socket. A socket file left by a daemon that is gone is
// removed; a live one, a file that is not a socket, or one that another
// user planted (or that others may write) stops the start.
int bind_socket()
{
    const sockaddr_un addr = libev_daemon_address();
    const char *path = LIBEV_SOCK_PATH;

    struct stat st;
    if (lstat(path, &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            daemon::log(LOG_ERR, "%s exists and is not a socket", path);
            return -1;
        }
        if (!daemon::owned_here(path, st))
            return -1;
        int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (probe < 0) {
            daemon::log(LOG_ERR, "socket: %m");
            return -1;
        }
        int r = connect(probe, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
        int err = errno;
        close(probe);
        if (r == 0) {
            daemon::log(LOG_ERR, "another daemon listens on %s", path);
            return -1;
        }
        if (err != ECONNREFUSED && err != ENOENT) {
            errno = err;
            daemon::log(LOG_ERR, "connect: %m");
            return -1;
        }
        unlink(path);
    }

    int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        daemon::log(LOG_ERR, "socket: %m");
        return -1;
    }
    if (bind(sock, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) < 0) {
        daemon::log(LOG_ERR, "bind %s: %m", path);
        close(sock);
        return -1;
    }
    return sock;
}

int open_append(const char *path)
{
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        daemon::log(LOG_ERR, "%s: %m", path);
    return fd;
}

// Prints the text log on standard output.
int dump()
{
    int fd = open(kLogPath, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return 0;  // nothing recorded yet
        daemon::log(LOG_ERR, "%s: %m", kLogPath);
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
    std::fputs("usage: eventpostd [-f] [-p pidfile] [-l library] [-t flags] [-o tracefile]\n"
               "       eventpostd --dump\n",
               stderr);
    return 2;
}

// Runs the daemon on its bound socket until TERM or INT, then removes the
// socket and, last, the pid file, so whoever waits for the pid file to go
// finds every record kept.
int serve(Recorder &out, bool foreground, const char *pid_path)
{
    daemon::PidFile pid;
    // The loop takes the signals before the daemon detaches, so a stop
    // request that comes early is not lost either.
    daemon::Loop loop;
    loop.stop_on(SIGTERM);
    loop.stop_on(SIGINT);
    loop.watch(out.sock, POLLIN, on_datagrams, &out);

    int status = 1;
    if (foreground ? pid.write(pid_path, getpid()) : daemon::detach(pid, pid_path)) {
        status = loop.run();
        // Keep what senders already handed over before going away.
        drain(out);
    }
    close(out.sock);
    unlink(LIBEV_SOCK_PATH);
    return status;
}

}  // namespace

int main(int argc, char **argv)
{
    daemon::open_log("eventpostd", LOG_DAEMON);
    if (argc == 2 && std::strcmp(argv[1], "--dump") == 0)
        return dump();

    bool foreground = false;
    const char *pid_path = kDefaultPidFile;
    const char *library = nullptr;
    int trace_flags = 0;
    const char *trace_file = "";
    const daemon::Option options[] = {daemon::flag('f', foreground), daemon::text('p', pid_path),
                                      daemon::text('l', library), daemon::number('t', trace_flags),
                                      daemon::text('o', trace_file)};
    if (daemon::parse_options(argc, argv, options) != argc || trace_flags < 0 || trace_flags > 0xffff)
        return usage();

    // Its folder is its own: no one else can plant a link or a socket there.
    if (!daemon::own_folder(LIBEV_SOCK_DIR, 0755))
        return 1;

    // Recording events is background work: as a batch task the daemon never
    // preempts the process that posts (a configuration command would
    // otherwise wait, inside its send, for the record to be written).
    const sched_param batch{};
    sched_setscheduler(0, SCHED_BATCH, &batch);

    Recorder out;
    out.logFd = open_append(kLogPath);
    out.binFd = open_append(kBinPath);
    if (out.logFd < 0 || out.binFd < 0)
        return 1;
    out.sock = bind_socket();
    if (out.sock < 0)
        return 1;

    if (library != nullptr &&
        !eventd::load_handlers(argv[0], library, static_cast<uint16_t>(trace_flags), trace_file)) {
        close(out.sock);
        unlink(LIBEV_SOCK_PATH);
        return 1;
    }
    const int status = serve(out, foreground, pid_path);
    eventd::quit_handlers();
    close(out.logFd);
    close(out.binFd);
    closelog();
    return status;
}
