// vrrpd: the stand-in VRRP daemon. One instance per virtual router, started
// by the configuration command:
//
//   vrrpd -c config_no -i ifname -v vrid [-p priority] [-a pw/password]
//         [-d interval] [-s] [-n] [-f] address/prefix...
//
// -s disables preemption, -n uses the interface's own hardware address
// instead of the virtual router MAC, -f stays in the foreground. It takes
// its entry in the runtime table, writes /var/run/vrrpd_<ifname>_<vrid>.pid,
// sends and receives advertisements on the interface (raw IP protocol 112,
// 224.0.0.18, TTL 255), keeps its state and counters in its entry, carries
// out the requests left there, and on SIGTERM hands mastership over, frees
// its entry and ends.
#include "advert.hpp"
#include "gatelock.h"
#include "router.hpp"
#include "tarn/daemon.h"
#include "vrrptab.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>

int32_t vrrp_semid = -1;

namespace {

using tarn::daemon::Loop;

// How often the daemon looks at its timers and at the request block.
constexpr tarn::daemon::Millis kTick = 100;

struct Daemon {
    vrrpd::Router *router = nullptr;
    int sock = -1;
    vrrp_shm_entry_t *entry = nullptr;
    vrrp_vaddr_t vaddrs[VRRP_ADDR_MAX] = {};
};

int usage()
{
    std::fputs("usage: vrrpd -c config_no -i ifname -v vrid [-p priority] [-a pw/password]\n"
               "             [-d interval] [-s] [-n] [-f] address/prefix...\n",
               stderr);
    return 1;
}

int32_t wall_clock()
{
    return static_cast<int32_t>(time(nullptr));
}

// Reads "a.b.c.d/len" (the prefix length is the configuration command's
// business; the advertisement carries the address only).
bool read_address(const char *word, uint32_t &addr)
{
    char text[INET_ADDRSTRLEN];
    size_t len = std::strcspn(word, "/");
    if (len >= sizeof text)
        return false;
    std::memcpy(text, word, len);
    text[len] = '\0';
    struct in_addr a;
    if (inet_pton(AF_INET, text, &a) != 1)
        return false;
    addr = a.s_addr;
    return true;
}

void send_advert(Daemon &d, const vrrpd::Actions &a)
{
    if (!a.send)
        return;
    uint8_t buf[vrrpd::kMaxLen];
    size_t len = vrrpd::build(buf, d.router->config(), a.priority);
    struct sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(vrrpd::kGroup);
    if (sendto(d.sock, buf, len, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) ==
        static_cast<ssize_t>(len))
        d.router->note_sent();
    else
        tarn::daemon::log(LOG_ERR, "cannot send an advertisement: %m");
}

void publish(Daemon &d)
{
    vrrp_shm_write2(nullptr, &d.router->record(), d.vaddrs, d.entry, VRRP_MODE_LOCK);
}

void log_state(int before, const vrrp_state_t &s)
{
    static const char *const names[] = {"none", "init", "backup", "master"};
    if (before != s.status && s.status >= 1 && s.status <= 3)
        tarn::daemon::log(LOG_INFO, "vrid %d: %s -> %s", s.vrid,
                          names[before >= 1 && before <= 3 ? before : 0], names[s.status]);
}

// Takes over the requests left in the entry, under the table's write lock,
// so no requester's bits are lost.
void take_requests(Daemon &d)
{
    if (vrrp_shm_lock(2) < 0)
        return;
    vrrp_shm_entry_t copy;
    vrrp_req_t req = {};
    bool pending = vrrp_shm_read(d.entry, &copy, 2) == 0 && copy.req.pending != 0;
    if (pending) {
        req = copy.req;
        vrrp_req_t done = {0, 0, req.priority, req.daemon};
        vrrp_shm_write2(&done, nullptr, nullptr, d.entry, 2);
    }
    vrrp_shm_unlock(2);
    if (!pending)
        return;
    if (req.bits & VRRP_REQ_CLEARSTAT)
        d.router->clear_statistics();
    if (req.bits & VRRP_REQ_CHANGEPRI) {
        tarn::daemon::log(LOG_INFO, "vrid %d: priority %d -> %d", d.router->record().vrid,
                          d.router->record().priority, req.priority);
        d.router->set_priority(req.priority);
    }
}

void on_tick(Loop &loop, void *ctx)
{
    Daemon &d = *static_cast<Daemon *>(ctx);
    take_requests(d);
    const int before = d.router->record().status;
    send_advert(d, d.router->tick(loop.now(), wall_clock()));
    log_state(before, d.router->record());
    publish(d);
    loop.add_timer(kTick, on_tick, ctx);
}

void on_packet(Loop &loop, int fd, short, void *ctx)
{
    Daemon &d = *static_cast<Daemon *>(ctx);
    uint8_t buf[2048];
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 20)
        return;
    const size_t ihl = static_cast<size_t>(buf[0] & 0x0f) * 4;
    if (ihl < 20 || static_cast<size_t>(n) < ihl || buf[9] != vrrpd::kProtocol)
        return;
    uint32_t src;
    std::memcpy(&src, buf + 12, 4);
    if (src == d.router->record().ipaddr)
        return;
    const int before = d.router->record().status;
    vrrpd::Actions a = d.router->receive(loop.now(), wall_clock(), src, buf[8], buf + ihl,
                                         static_cast<size_t>(n) - ihl);
    send_advert(d, a);
    log_state(before, d.router->record());
    publish(d);
}

void on_term(Loop &loop, int, void *ctx)
{
    Daemon &d = *static_cast<Daemon *>(ctx);
    send_advert(d, d.router->shutdown());
    loop.stop(0);
}

// The raw socket of the interface: bound to it, member of the VRRP group on
// it, sending there with TTL 255 and without hearing itself.
int open_socket(const char *ifname, unsigned ifindex)
{
    int s = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, vrrpd::kProtocol);
    if (s < 0)
        return -1;
    struct ip_mreqn mreq = {};
    mreq.imr_multiaddr.s_addr = htonl(vrrpd::kGroup);
    mreq.imr_ifindex = static_cast<int>(ifindex);
    const int ttl = vrrpd::kTtl;
    const int off = 0;
    if (setsockopt(s, SOL_SOCKET, SO_BINDTODEVICE, ifname, static_cast<socklen_t>(std::strlen(ifname))) != 0 ||
        setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0 ||
        setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, &mreq, sizeof mreq) != 0 ||
        setsockopt(s, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0 ||
        setsockopt(s, IPPROTO_IP, IP_MULTICAST_LOOP, &off, sizeof off) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// The interface's primary IPv4 address (0 when it has none) and hardware
// address.
void interface_addresses(const char *ifname, uint32_t &addr, uint8_t (&hw)[6])
{
    addr = 0;
    std::memset(hw, 0, sizeof hw);
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return;
    struct ifreq ifr = {};
    std::strncpy(ifr.ifr_name, ifname, IFNAMSIZ - 1);
    if (ioctl(s, SIOCGIFADDR, &ifr) == 0)
        addr = reinterpret_cast<sockaddr_in *>(&ifr.ifr_addr)->sin_addr.s_addr;
    if (ioctl(s, SIOCGIFHWADDR, &ifr) == 0)
        std::memcpy(hw, ifr.ifr_hwaddr.sa_data, sizeof hw);
    close(s);
}

}  // namespace

int main(int argc, char **argv)
{
    int config_no = 0, vrid = 0, priority = 100, interval = 1;
    const char *ifname = nullptr;
    const char *auth = nullptr;
    bool no_preempt = false, no_vmac = false, foreground = false;
    const tarn::daemon::Option options[] = {
        tarn::daemon::number('c', config_no), tarn::daemon::text('i', ifname),
        tarn::daemon::number('v', vrid),      tarn::daemon::number('p', priority),
        tarn::daemon::text('a', auth),        tarn::daemon::number('d', interval),
        tarn::daemon::flag('s', no_preempt),  tarn::daemon::flag('n', no_vmac),
        tarn::daemon::flag('f', foreground),
    };
    int first = tarn::daemon::parse_options(argc, argv, options);
    if (first < 0 || ifname == nullptr || std::strlen(ifname) >= IFNAMSIZ || config_no < 1 ||
        config_no > VRRP_SHM_MAX || vrid < 1 || vrid > 255 || priority < 1 || priority > 255 ||
        interval < 1 || interval > 255 || first >= argc || argc - first > vrrpd::kMaxAddrs)
        return usage();

    vrrpd::Config config;
    config.vrid = vrid;
    config.adver_int = interval;
    if (auth != nullptr) {
        if (std::strncmp(auth, "pw/", 3) != 0 || std::strlen(auth + 3) > vrrpd::kAuthLen)
            return usage();
        config.auth_type = VRRP_AUTH_PASS;
        std::memcpy(config.auth, auth + 3, std::strlen(auth + 3));
    }
    Daemon d;
    for (int i = first; i < argc; ++i) {
        if (!read_address(argv[i], config.addrs[config.naddr]))
            return usage();
        d.vaddrs[config.naddr].addr = config.addrs[config.naddr];
        config.naddr++;
    }

    const unsigned ifindex = if_nametoindex(ifname);
    if (ifindex == 0) {
        tarn::daemon::log(LOG_ERR, "no interface %s", ifname);
        return 1;
    }
    uint32_t own = 0;
    uint8_t hw[6];
    interface_addresses(ifname, own, hw);
    d.sock = open_socket(ifname, ifindex);
    if (d.sock < 0) {
        tarn::daemon::log(LOG_ERR, "cannot open the VRRP socket on %s: %m", ifname);
        return 1;
    }

    // The runtime table's creator makes its lock afresh when another user
    // made one first (vrrp_shm_init does the same for the table).
    vrrp_semid = gatelock_sem_create(VRRP_SEM_KEY);
    d.entry = vrrp_shm_init(config_no, ifname, vrid, 1);
    if (vrrp_semid < 0 || VRRP_SHM_FAILED(d.entry)) {
        tarn::daemon::log(LOG_ERR, "cannot take runtime entry %d (%d)", config_no,
                          VRRP_SHM_FAILED(d.entry) ? VRRP_SHM_CODE(d.entry) : 0);
        return 1;
    }

    char pid_path[64 + IFNAMSIZ];
    std::snprintf(pid_path, sizeof pid_path, "/var/run/vrrpd_%s_%d.pid", ifname, vrid);
    tarn::daemon::PidFile pid;
    if (foreground ? !pid.write(pid_path, getpid()) : !tarn::daemon::detach(pid, pid_path)) {
        vrrp_shm_delete(d.entry, VRRP_MODE_LOCK);
        return 1;
    }
    tarn::daemon::open_log("vrrpd", LOG_DAEMON);
    // The entry was taken before leaving the terminal: it names this process
    // from now on.
    if (vrrp_shm_lock(2) == 0) {
        d.entry->vrrpd_pid = static_cast<int32_t>(getpid());
        vrrp_shm_unlock(2);
    }

    vrrpd::Router router(config, priority, !no_preempt, own);
    d.router = &router;
    vrrp_state_t &rec = router.record();
    std::memcpy(rec.hwaddr, hw, sizeof rec.hwaddr);
    rec.no_vmac = no_vmac ? 1 : 0;
    rec.sockfd = d.sock;

    Loop loop;
    loop.on_signal(SIGTERM, on_term, &d);
    loop.watch(d.sock, POLLIN, on_packet, &d);
    send_advert(d, router.start(loop.now(), wall_clock()));
    log_state(VRRP_STATE_INIT, rec);
    publish(d);
    loop.add_timer(kTick, on_tick, &d);
    int status = loop.run();

    vrrp_shm_delete(d.entry, VRRP_MODE_LOCK);
    close(d.sock);
    return status;
}
