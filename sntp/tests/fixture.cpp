/*
 * Gives the tests a controlled world around the SNTP programs: a collector for their log lines, a
 * scripted NTP server on loopback, a simulated clock state and links to the programs. The
 * collector and the server each run a thread that fills members under a mutex, while the test
 * reads copies of them. A request passes from serve, which records it and picks the next scripted
 * answer, to answer, which builds the reply from the request and the clock. Both destructors end
 * their thread before closing the sockets it uses.
 */
#include "fixture.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

namespace sntp::test {

namespace {

constexpr const char *kLogSocket = "/run/tarn-syslog.sock";

int udp_socket(const char *addr, int port)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, addr, &sa.sin_addr);
    if (bind(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

SyslogCollector::SyslogCollector()
{
    // A socket path left by an earlier run would make bind fail.
    unlink(kLogSocket);
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::strcpy(sa.sun_path, kLogSocket);
    bind(fd_, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa);
    // syslogger::open reads this variable when it is called, so a program must start after the
    // collector exists for its lines to arrive here.
    setenv("TARN_SYSLOG_PATH", kLogSocket, 1);
    reader_ = std::thread([this] {
        char buf[4096];
        for (;;) {
            ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            std::string d(buf, static_cast<size_t>(n));
            // "<PRI>ident[pid]: text"
            size_t close = d.find('>'), colon = d.find("]: ");
            if (d[0] != '<' || close == std::string::npos || colon == std::string::npos)
                continue;
            std::lock_guard<std::mutex> g(mutex_);
            lines_.push_back({std::atoi(d.c_str() + 1), d.substr(colon + 3)});
        }
    });
}

SyslogCollector::~SyslogCollector()
{
    // Shutting the socket down makes the blocked recv return, which ends the reader so that the
    // join can finish.
    shutdown(fd_, SHUT_RDWR);
    reader_.join();
    close(fd_);
    unsetenv("TARN_SYSLOG_PATH");
}

std::vector<SyslogCollector::Line> SyslogCollector::lines()
{
    // Datagrams queue in order: once a marker sent now is read, so is every
    // line sent before it.
    static int serial = 0;
    std::string mark = "<0>collector[0]: mark " + std::to_string(++serial);
    struct sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::strcpy(sa.sun_path, kLogSocket);
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sendto(fd, mark.data(), mark.size(), 0, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa);
    close(fd);
    const std::string text = mark.substr(mark.find("]: ") + 3);
    std::vector<Line> r;
    // The marker is erased before the copy, so callers never see it. If it does not arrive within
    // five seconds, the result is empty.
    wait_until([&] {
        std::lock_guard<std::mutex> g(mutex_);
        for (size_t i = 0; i < lines_.size(); ++i)
            if (lines_[i].priority == 0 && lines_[i].text == text) {
                lines_.erase(lines_.begin() + static_cast<long>(i));
                r = lines_;
                return true;
            }
        return false;
    }, 5);
    return r;
}

std::vector<std::string> SyslogCollector::texts(int level)
{
    std::vector<std::string> r;
    // The collected number joins facility and level: LOG_LOCAL5 is 168, so LOG_WARNING (4) matches
    // lines with 172.
    for (const Line &l : lines())
        if (l.priority == (LOG_LOCAL5 | level))
            r.push_back(l.text);
    return r;
}

void SyslogCollector::clear()
{
    std::lock_guard<std::mutex> g(mutex_);
    lines_.clear();
}

// Compares the whole text at any priority; nothing strips a line's closing newline, so the
// argument must include it.
int SyslogCollector::count(const std::string &text)
{
    int n = 0;
    for (const Line &l : lines())
        n += l.text == text;
    return n;
}

void freeze_clock(int64_t sec, int32_t usec, int64_t sleep_ms)
{
    clock::SimState s;
    s.frozen = 1;
    s.frozen_sec = sec;
    s.frozen_usec = usec;
    s.sleep_ms = sleep_ms;
    clock::sim_write(clock::kSimClockPath, s);
}

clock::SimState clock_state()
{
    clock::SimState s;
    clock::sim_read(clock::kSimClockPath, &s);
    return s;
}

bool wait_until(const std::function<bool()> &done, double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the deadline, so it runs at least once even with zero
    // seconds.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        usleep(20000);
    }
    return true;
}

void install_programs()
{
    const char *bin = std::getenv("TARN_BIN");
    mkdir("/usr/kelp/bin", 0755);
    for (const char *p : {"sntpclockd", "sntpadm"}) {
        std::string to = std::string("/usr/kelp/bin/") + p;
        // symlink does not replace an existing name, so the old link goes first.
        unlink(to.c_str());
        symlink((std::string(bin ? bin : ".") + "/" + p).c_str(), to.c_str());
    }
}

void add_loopback(const char *addr)
{
    std::string cmd = std::string("ip addr add ") + addr + "/8 dev lo 2>/dev/null";
    (void)std::system(cmd.c_str());
}

ScriptedServer::ScriptedServer(std::vector<Answer> answers)
    : answers_(answers.begin(), answers.end())
{
    add_loopback("127.0.0.3");
    fd_ = udp_socket("127.0.0.1", 123);
    other_fd_ = udp_socket("127.0.0.3", 123);
    thread_ = std::thread([this] { serve(); });
}

ScriptedServer::~ScriptedServer()
{
    stop_ = true;
    thread_.join();
    close(fd_);
    close(other_fd_);
}

std::vector<uint8_t> ScriptedServer::last_request()
{
    std::lock_guard<std::mutex> g(mutex_);
    return last_;
}

std::string ScriptedServer::last_sender()
{
    std::lock_guard<std::mutex> g(mutex_);
    return sender_;
}

void ScriptedServer::serve()
{
    while (!stop_) {
        struct pollfd p{fd_, POLLIN, 0};
        // The 50 ms limit lets the loop see stop_ soon after the destructor sets it, even when no
        // request comes.
        if (poll(&p, 1, 50) <= 0)
            continue;
        uint8_t req[512];
        struct sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(fd_, req, sizeof req, 0, reinterpret_cast<struct sockaddr *>(&from), &len);
        if (n <= 0)
            continue;
        Answer a;
        {
            std::lock_guard<std::mutex> g(mutex_);
            last_.assign(req, req + n);
            char addr[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &from.sin_addr, addr, sizeof addr);
            sender_ = std::string(addr) + ":" + std::to_string(ntohs(from.sin_port));
            // The last answer is kept and repeated: with two scripted, the second request and all
            // later ones get the second. The list must therefore not be empty.
            a = answers_.front();
            if (answers_.size() > 1)
                answers_.pop_front();
        }
        // A request of another size is recorded and counted, but gets no reply.
        if (n == static_cast<ssize_t>(kPacketSize))
            answer(a, req, &from);
        ++requests_;
    }
}

void ScriptedServer::answer(const Answer &a, const uint8_t *req, const void *to)
{
    Packet q = parse_packet(req);
    Time sent = from_ntp(q.stamp(kTransmitSec));
    // The request's own scale: transmit fraction / 4295 microseconds.
    sent.usec = static_cast<int32_t>(q.w[kTransmitFrac] / kFracPerUsec);
    // offset_us is how far the server seems ahead of the local clock: 2500000 gives 2.5 s.
    Time at = from_usec(to_usec(clock::now()) + a.offset_us);
    // With a zero shift the reply echoes the request's transmit time; another value makes the
    // originate stamp differ from it.
    NtpStamp orig = to_ntp(from_usec(to_usec(sent) + a.originate_shift_us));
    NtpStamp stamp = to_ntp(at);

    Packet r{};
    // With leap 0 and poll 6 this word is 0x240206e9; the mask keeps a negative poll from spilling
    // into the bits above its byte.
    r.w[kControl] = (static_cast<uint32_t>(a.leap) << 30) | (4u << 27) | (4u << 24) | (2u << 16) |
                    (static_cast<uint32_t>(a.poll & 0xff) << 8) | 0xe9;
    r.w[kReferenceId] = 0x7f7f0101;
    r.w[kOriginateSec] = orig.sec;
    r.w[kOriginateFrac] = orig.frac;
    r.w[kReceiveSec] = r.w[kTransmitSec] = stamp.sec;
    r.w[kReceiveFrac] = r.w[kTransmitFrac] = stamp.frac;
    uint8_t out[kPacketSize];
    encode_packet(r, out);

    auto *sa = static_cast<const struct sockaddr *>(to);
    socklen_t salen = sizeof(struct sockaddr_in);
    switch (a.kind) {
    case Answer::kReply:
        sendto(fd_, out, sizeof out, 0, sa, salen);
        break;
    case Answer::kSilent:
        break;
    case Answer::kShort:
        sendto(fd_, out, sizeof out - 1, 0, sa, salen);
        break;
    case Answer::kWrongAddress:
        sendto(other_fd_, out, sizeof out, 0, sa, salen);
        break;
    case Answer::kWrongAddressThenReply:
        sendto(other_fd_, out, sizeof out, 0, sa, salen);
        // The pause lets the stray datagram reach the client well ahead of the real reply.
        usleep(50000);
        sendto(fd_, out, sizeof out, 0, sa, salen);
        break;
    }
}

}  // namespace sntp::test
