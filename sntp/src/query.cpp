/*
 * Runs one poll over a UDP socket that lives only for that poll. poll_server opens and binds it,
 * exchange sends the request and waits for the answer, and reckon judges the reply. Only an
 * accepted reply reaches correct, which sets, compares or slews the clock; the details are logged
 * after that, so logging does not delay the correction. Failures come back as a result code, with
 * the server and local times left at zero. The interval and the slew memory belong to the caller
 * and carry over from poll to poll.
 */
#include "query.h"

#include "clock.h"
#include "syslogger.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sntp {

namespace {

using syslogger::write;

// The four bytes of a host-order IPv4 address, for "%d.%d.%d.%d".
#define QUAD(a) (int)((a) >> 24), (int)(((a) >> 16) & 0xff), (int)(((a) >> 8) & 0xff), (int)((a) & 0xff)

struct sockaddr_in ipv4(uint32_t addr, int port)
{
    struct sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(addr);
    sa.sin_port = htons(static_cast<uint16_t>(port));
    return sa;
}

// The reply deadline is measured on this clock because the wall clock can be set or, when
// simulated, stand still.
int64_t monotonic_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void log_date(const char *label, Time t)
{
    time_t secs = static_cast<time_t>(t.sec);
    struct tm tm;
    if (localtime_r(&secs, &tm) == nullptr)
        return;
    write(LOG_DEBUG, "%s%4d/%02d/%02d %02d:%02d:%02d.%06d\n", label, tm.tm_year + 1900,
          tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(t.usec));
}

void log_pair(const char *name, Time t, const char *end = "\n")
{
    write(LOG_DEBUG, "%s: sec %08lld, usec %08d%s", name, static_cast<long long>(t.sec),
          static_cast<int>(t.usec), end);
}

void log_reckoning(int debug, Time t1, Time t4, const Reckoning &r, const Packet &reply)
{
    log_date("Local: ", t4);
    log_date("Ntp:   ", r.server);
    // The sign is printed apart because the seconds alone can lose it: an offset of -0.5 s has sec
    // 0 and usec -500000, and prints as -00.500000.
    bool negative = to_usec(r.offset) < 0;
    write(LOG_DEBUG, "d_t:  %s%02lld.%06d\n", negative ? "-" : "",
          static_cast<long long>(negative ? -r.offset.sec : r.offset.sec),
          static_cast<int>(negative ? -r.offset.usec : r.offset.usec));
    if (debug < 2)
        return;
    log_pair("t1", t1);
    log_pair("t4", t4);
    log_pair("d1", r.d1, "\n\n");
    log_pair("t2", r.t2);
    log_pair("t3", r.t3);
    log_pair("d2", r.d2, "\n\n");
    log_pair("Delay", r.delay);
    log_pair("Server", r.server, "\n\n");

    // Indexed by the two leap bits, so the four texts cover every value leap() can give.
    static const char *const kLeap[] = {"00", "01", "10", "11"};
    write(LOG_DEBUG, "LI: %s\n", kLeap[reply.leap()]);
    write(LOG_DEBUG, "Version: %d\n", reply.version());
    write(LOG_DEBUG, "Mode: %d\n", reply.mode());
    write(LOG_DEBUG, "Stratum: %d\n", reply.stratum());
    write(LOG_DEBUG, "Poll: %d\n", reply.poll());
    write(LOG_DEBUG, "Precision: %d\n", reply.precision());
    static const char *const kNames[kWords] = {
        "Control_Word",           "Root_Delay",
        "Root_Dispersion",        "Reference_Identifier",
        "Reference_Timestamp[0]", "Reference_Timestamp[1]",
        "Originate_Timestamp[0]", "Originate_Timestamp[1]",
        "Receive_Timestamp[0]",   "Receive_Timestamp[1]",
        "Transmit_Timestamp_Seconds", "Transmit_Timestamp_Fractions",
    };
    for (int i = 0; i < kWords; ++i)
        write(LOG_DEBUG, "%-29s[%08lx]\n", kNames[i], static_cast<unsigned long>(reply.w[i]));
}

// Sets, compares or slews by the reckoned offset.
void correct(const PollConfig &cfg, const Reckoning &r, SlewMemory *slews)
{
    switch (cfg.mode) {
    case Mode::kSet:
        // The server time reckoned for t4 is set as it is; a failed set logs nothing here and
        // leaves the poll's result alone.
        if (clock::set(r.server) == 0)
            write(LOG_WARNING, "A clock was set at time of the NTP server.\n");
        return;
    case Mode::kCompare:
        write(LOG_DEBUG, "Compare server time\n");
        return;
    case Mode::kSlew:
        break;
    }
    // Only the seconds are capped, so an offset of 4000.25 s is handed over as 1800.25 s. What
    // remains is left to later polls.
    Time amount = limit_slew(r.offset);
    int64_t usec = to_usec(amount);
    if (cfg.debug >= 2)
        write(LOG_DEBUG, "Adjust(usec): %s%lld\n", usec < 0 ? "-" : "",
              static_cast<long long>(usec < 0 ? -usec : usec));
    clock::slew(usec);
    // The hours notice is given for the first slew at most, as later polls hand over a new slew
    // each time. The flag is set even when that first slew is too short for a notice.
    bool first = !slews->issued;
    slews->issued = true;
    int hours = slew_hours(amount);
    if (first && hours >= 1)
        write(LOG_WARNING, "To adjust clock, it is required for about %d hours.\n", hours);
}

// Sends the request and waits for the server's reply; the socket is bound.
PollOutcome exchange(int fd, const PollConfig &cfg, int *interval, SlewMemory *slews)
{
    PollOutcome out;
    // send_time has to come before build_request: reckon compares the echoed fraction with this
    // same t1, and a microsecond count above 999992 would overflow the 32-bit fraction.
    Time t1 = send_time(clock::now());
    uint8_t request[kPacketSize];
    build_request(t1, request);
    struct sockaddr_in to = ipv4(cfg.server, cfg.port);
    ssize_t sent = sendto(fd, request, sizeof request, 0, reinterpret_cast<struct sockaddr *>(&to),
                          sizeof to);
    if (sent != static_cast<ssize_t>(kPacketSize)) {
        write(LOG_INFO, "Send error(%d)\n", static_cast<int>(sent));
        out.result = kSendError;
        return out;
    }

    // One deadline covers the whole wait, so signals and packets from other hosts cannot stretch
    // it. A time-out of zero or less gives up without polling.
    int64_t deadline = monotonic_ms() + static_cast<int64_t>(cfg.timeout_s > 0 ? cfg.timeout_s : 0) * 1000;
    // Larger than a packet on purpose: with only 48 bytes, a longer datagram would be cut to the
    // expected size and pass the length check.
    uint8_t buf[512];
    for (;;) {
        int64_t left = deadline - monotonic_ms();
        struct pollfd pfd{fd, POLLIN, 0};
        int ready = left > 0 ? ::poll(&pfd, 1, static_cast<int>(left)) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            write(LOG_INFO, "Ntp server no response.\n");
            out.result = kNoResponse;
            return out;
        }
        struct sockaddr_in from{};
        socklen_t fromlen = sizeof from;
        ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<struct sockaddr *>(&from),
                             &fromlen);
        if (n != static_cast<ssize_t>(kPacketSize)) {
            write(LOG_INFO, "Receive error(%d)\n", static_cast<int>(n));
            out.result = kRecvError;
            return out;
        }
        uint32_t peer = ntohl(from.sin_addr.s_addr);
        if (peer != cfg.server) {
            // The packet is dropped and the wait goes on with the time that is left.
            write(LOG_INFO, "Receive from wrong server[%d.%d.%d.%d]\n", QUAD(peer));
            continue;
        }
        break;
    }
    // Taken before parsing and logging, since any time spent before this reading would count as
    // network delay.
    Time t4 = clock::now();
    Packet reply = parse_packet(buf);
    Reckoning r;
    out.result = reckon(reply, t1, t4, interval, &r);
    if (out.result == kNotReady) {
        write(LOG_INFO, " Ntp server not ready.\n");
        return out;
    }
    if (out.result == kWrongFrame) {
        Time orig = from_ntp(reply.stamp(kOriginateSec));
        // The fraction is divided by the same factor that built it, so it compares directly with
        // t1's microseconds.
        write(LOG_INFO, "Receive wrong frame(%lld.%d -> %lld.%u).", static_cast<long long>(t1.sec),
              static_cast<int>(t1.usec), static_cast<long long>(orig.sec),
              static_cast<unsigned>(reply.w[kOriginateFrac] / kFracPerUsec));
        return out;
    }
    correct(cfg, r, slews);
    if (cfg.debug >= 1)
        log_reckoning(cfg.debug, t1, t4, r, reply);
    out.server = r.server;
    out.local = t4;
    return out;
}

}  // namespace

int ntp_port()
{
    struct servent *se = getservbyname("ntp", "udp");
    // s_port is in network order, while PollConfig and ipv4() take the port in host order.
    return se != nullptr ? ntohs(static_cast<uint16_t>(se->s_port)) : 123;
}

PollOutcome poll_server(const PollConfig &cfg, int *interval, SlewMemory *slews)
{
    if (cfg.debug >= 2) {
        write(LOG_DEBUG, "Host   IP [%d.%d.%d.%d]\n", QUAD(cfg.source));
        write(LOG_DEBUG, "Server IP [%d.%d.%d.%d] PortNo[%d]\n", QUAD(cfg.server), cfg.port);
        write(LOG_DEBUG, "Poll [%d] TimeoOut [%d.%08d]\n", *interval, cfg.timeout_s, 0);
    }
    PollOutcome out;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        write(LOG_INFO, "Cannot open socket(%d)\n", errno);
        out.result = kSocketError;
        return out;
    }
    // The local end uses the NTP port too. Source address 0 lets the system choose the interface.
    struct sockaddr_in local = ipv4(cfg.source, cfg.port);
    if (bind(fd, reinterpret_cast<struct sockaddr *>(&local), sizeof local) != 0) {
        // Logged before close, which could change errno.
        write(LOG_INFO, "Cannot bind(%d)\n", errno);
        close(fd);
        out.result = kBindError;
        return out;
    }
    out = exchange(fd, cfg, interval, slews);
    close(fd);
    return out;
}

}  // namespace sntp
