/*
 * Sends ICMP echo requests and matches replies to hosts by the identifier alone: ident() packs
 * part of the process id and the host number into it, and receive() unpacks them. send() picks the
 * path: a raw socket per host, kept in tx_ until close() or a failed send, or, when the host has a
 * gateway, a complete Ethernet frame through the shared packet_ socket. The constructor opens rx_,
 * which takes the replies for both paths and also serves as the descriptor for interface and
 * neighbour queries, so the gateway path needs it open.
 */
#include "prober.h"

#include "tarn/inetsum.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <string_view>
#include <unistd.h>

namespace tarn::echomon {

namespace {

// The raw ICMP socket option that filters by message type (a set bit
// drops that type), as <linux/icmp.h> has it; that header cannot be included
// beside <net/if.h>.
constexpr int kIcmpFilter = 1;
struct IcmpFilter {
    uint32_t data;
};

constexpr size_t kIcmpHeader = 8;
constexpr size_t kPayload = 56;
constexpr size_t kEcho = kIcmpHeader + kPayload;

// Writes the high byte first, as network headers want it, whatever the byte order of the CPU:
// 0x1234 becomes 0x12, 0x34.
void put16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// An echo request with its checksum, identifier and sequence number.
void build_echo(uint8_t *p, uint16_t id, uint16_t seq)
{
    std::memset(p, 0, kEcho);
    p[0] = ICMP_ECHO;
    put16(p + 4, id);
    put16(p + 6, seq);
    for (size_t i = 0; i < kPayload; ++i)
        p[kIcmpHeader + i] = static_cast<uint8_t>(i);
    // Comes last because the checksum covers all 64 bytes: its own field must still hold the zeros
    // from memset, and a byte changed afterwards would make the message invalid to its receiver.
    put16(p + 2, tarn::inet_checksum(p, kEcho));
}

std::string_view ifname(const echomon_host_t &h)
{
    // strnlen stops at the end of the array, so a name that fills it without a terminator is not
    // read past.
    return {h.interface, strnlen(h.interface, sizeof h.interface)};
}

// The host's interface name as a C string.
struct IfName {
    char text[IFNAMSIZ];
    explicit IfName(const echomon_host_t &h)
    {
        std::string_view n = ifname(h);
        size_t len = std::min(n.size(), sizeof text - 1);
        std::memcpy(text, n.data(), len);
        text[len] = '\0';
    }
};

// Asks the interface something with an ioctl on `fd`.
bool ifreq_ask(int fd, const IfName &name, unsigned long request, struct ifreq &ifr)
{
    std::memset(&ifr, 0, sizeof ifr);
    std::memcpy(ifr.ifr_name, name.text, sizeof name.text);
    return ioctl(fd, request, &ifr) == 0;
}

// The gateway's hardware address from the neighbour table; when it is not
// known yet, a datagram to the gateway out of the interface makes the
// kernel resolve it for the next probe.
bool gateway_mac(int fd, const IfName &name, uint32_t gw, uint8_t mac[6])
{
    struct arpreq req;
    std::memset(&req, 0, sizeof req);
    auto *pa = reinterpret_cast<struct sockaddr_in *>(&req.arp_pa);
    pa->sin_family = AF_INET;
    pa->sin_addr.s_addr = gw;
    std::memcpy(req.arp_dev, name.text, sizeof name.text);
    // ATF_COM marks a completed entry; one still being resolved has no usable address and falls
    // through to the datagram.
    if (ioctl(fd, SIOCGARP, &req) == 0 && (req.arp_flags & ATF_COM) != 0) {
        std::memcpy(mac, req.arp_ha.sa_data, 6);
        return true;
    }
    int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (udp >= 0) {
        setsockopt(udp, SOL_SOCKET, SO_BINDTODEVICE, name.text, sizeof name.text);
        struct sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(9);
        to.sin_addr.s_addr = gw;
        // The datagram is empty and its result is not looked at: it only has to trigger the
        // resolution, and this probe fails either way.
        sendto(udp, "", 0, MSG_DONTWAIT, reinterpret_cast<struct sockaddr *>(&to), sizeof to);
        ::close(udp);
    }
    return false;
}

}  // namespace

// The low 10 bits of the process id become the upper 10 bits of the identifiers, which leaves 6
// bits for the host. Process 1234 gives 210 << 6 = 0x3480.
IcmpProber::IcmpProber() : pid_bits_(static_cast<uint16_t>((getpid() & 0x3FF) << 6))
{
    // The array has no initializer of its own and 0 is a valid descriptor, so the slots are marked
    // closed before the early return below: the destructor walks them even when rx_ could not be
    // opened.
    for (int &fd : tx_)
        fd = -1;
    rx_ = socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (rx_ < 0)
        return;
    // Only bit ICMP_ECHOREPLY (0) stays clear: the mask is 0xFFFFFFFE.
    IcmpFilter only_replies = {~(1u << ICMP_ECHOREPLY)};
    int on = 1;
    setsockopt(rx_, SOL_RAW, kIcmpFilter, &only_replies, sizeof only_replies);
    // Has the kernel attach the arrival interface to each message, where receive() finds it for
    // Reply::ifindex.
    setsockopt(rx_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
}

IcmpProber::~IcmpProber()
{
    for (int no = 1; no <= ECHOMON_MAX_HOSTS; ++no)
        close(no);
    if (rx_ >= 0)
        ::close(rx_);
    if (packet_ >= 0)
        ::close(packet_);
}

uint16_t IcmpProber::ident(int no) const
{
    // Host 3 of process 1234 gets 0x3480 | 2 = 0x3482. The mask keeps the host part inside its 6
    // bits, enough to tell hosts 1 to 64 apart.
    return static_cast<uint16_t>(pid_bits_ | ((no - 1) & 0x3F));
}

void IcmpProber::close(int no)
{
    // Numbers out of range and slots already closed are ignored, so the destructor can call this
    // for hosts that were never opened.
    if (no < 1 || no > ECHOMON_MAX_HOSTS || tx_[no] < 0)
        return;
    ::close(tx_[no]);
    tx_[no] = -1;
}

bool IcmpProber::open_direct(const echomon_host_t &h)
{
    const int no = h.number;
    // An open socket is reused without comparing `h` to what it was bound to, so a new interface
    // or source address takes effect only after close(). The index is not checked here; send() has
    // done that.
    if (tx_[no] >= 0)
        return true;
    int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
        return false;
    // This socket only sends: the receiving socket takes every reply.
    IcmpFilter nothing = {~0u};
    setsockopt(fd, SOL_RAW, kIcmpFilter, &nothing, sizeof nothing);
    IfName name(h);
    bool ok = setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name.text, sizeof name.text) == 0;
    if (ok && h.srcaddr != 0) {
        struct sockaddr_in src{};
        src.sin_family = AF_INET;
        src.sin_addr.s_addr = h.srcaddr;
        ok = bind(fd, reinterpret_cast<struct sockaddr *>(&src), sizeof src) == 0;
    }
    if (!ok) {
        ::close(fd);
        return false;
    }
    // Stored only once it is fully bound, so a failure above leaves the slot closed and the next
    // send tries again.
    tx_[no] = fd;
    return true;
}

bool IcmpProber::send(const echomon_host_t &h, uint16_t seq)
{
    if (h.number < 1 || h.number > ECHOMON_MAX_HOSTS)
        return false;
    if (h.gwaddr != 0)
        return send_via_gateway(h, seq);
    if (!open_direct(h))
        return false;
    // The kernel puts the IPv4 header in front on this socket, so only the ICMP message is built.
    uint8_t echo[kEcho];
    build_echo(echo, ident(h.number), seq);
    struct sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = h.dstaddr;
    ssize_t n = sendto(tx_[h.number], echo, sizeof echo, MSG_DONTWAIT,
                       reinterpret_cast<struct sockaddr *>(&to), sizeof to);
    if (n != static_cast<ssize_t>(sizeof echo)) {
        // A socket whose interface went away is opened again next time.
        close(h.number);
        return false;
    }
    return true;
}

bool IcmpProber::send_via_gateway(const echomon_host_t &h, uint16_t seq)
{
    // Opened at first use and shared by the hosts behind gateways, since each send names its
    // interface. Protocol 0 keeps the socket from receiving frames.
    if (packet_ < 0)
        packet_ = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (packet_ < 0)
        return false;
    IfName name(h);
    struct ifreq ifr;
    if (!ifreq_ask(rx_, name, SIOCGIFINDEX, ifr))
        return false;
    // Copied out now, because the next query clears and refills the same structure.
    const int ifindex = ifr.ifr_ifindex;
    if (!ifreq_ask(rx_, name, SIOCGIFHWADDR, ifr))
        return false;
    uint8_t own_mac[6];
    std::memcpy(own_mac, ifr.ifr_hwaddr.sa_data, 6);
    uint32_t src = h.srcaddr;
    if (src == 0) {
        if (!ifreq_ask(rx_, name, SIOCGIFADDR, ifr))
            return false;
        src = reinterpret_cast<struct sockaddr_in *>(&ifr.ifr_addr)->sin_addr.s_addr;
    }
    uint8_t gw_mac[6];
    // While the gateway is unresolved the probe counts as not sent; a later one can find the
    // address in the table.
    if (!gateway_mac(rx_, name, h.gwaddr, gw_mac))
        return false;

    // Ethernet header, IPv4 header, echo request.
    uint8_t frame[14 + 20 + kEcho];
    std::memcpy(frame, gw_mac, 6);
    std::memcpy(frame + 6, own_mac, 6);
    put16(frame + 12, ETHERTYPE_IP);
    uint8_t *ip = frame + 14;
    std::memset(ip, 0, 20);
    // Version 4 and a header of five 4-byte words, so 20 bytes without options. The total length
    // on the next line comes to 20 + 64 = 84.
    ip[0] = 0x45;
    put16(ip + 2, 20 + kEcho);
    put16(ip + 4, seq);
    ip[8] = 64;
    ip[9] = IPPROTO_ICMP;
    std::memcpy(ip + 12, &src, 4);
    std::memcpy(ip + 16, &h.dstaddr, 4);
    // Computed after the other header fields are filled in and while its own is still zero. It
    // covers the 20 header bytes only; the echo request carries its own checksum.
    put16(ip + 10, tarn::inet_checksum(ip, 20));
    build_echo(ip + 20, ident(h.number), seq);

    struct sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_protocol = htons(ETH_P_IP);
    to.sll_ifindex = ifindex;
    to.sll_halen = 6;
    std::memcpy(to.sll_addr, gw_mac, 6);
    ssize_t n = sendto(packet_, frame, sizeof frame, MSG_DONTWAIT,
                       reinterpret_cast<struct sockaddr *>(&to), sizeof to);
    return n == static_cast<ssize_t>(sizeof frame);
}

// Loops past messages that are not replies to this process, so false means that the socket is
// empty or failed. `r` is written only when a reply is found.
bool IcmpProber::receive(Reply &r)
{
    for (;;) {
        uint8_t buf[1500];
        alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(struct in_pktinfo))];
        struct sockaddr_in from{};
        struct iovec iov = {buf, sizeof buf};
        struct msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        ssize_t n = recvmsg(rx_, &msg, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A raw ICMP socket delivers the IPv4 header too. The low 4 bits of its first byte give
        // its length in 4-byte words: 0x45 means 20, so the ICMP header starts at buf + 20. Each
        // length check comes before the reads that depend on it.
        if (n < 20)
            continue;
        size_t ihl = static_cast<size_t>(buf[0] & 0x0F) * 4;
        if (static_cast<size_t>(n) < ihl + kIcmpHeader)
            continue;
        const uint8_t *icmp = buf + ihl;
        uint16_t id = static_cast<uint16_t>(icmp[4] << 8 | icmp[5]);
        // Raw sockets also see replies meant for other processes, such as a running ping. 0x3482 &
        // 0xFFC0 is 0x3480, which matches process 1234, and the low bits 2 + 1 name host 3.
        if (icmp[0] != ICMP_ECHOREPLY || (id & 0xFFC0) != pid_bits_)
            continue;
        r.host = (id & 0x3F) + 1;
        r.seq = static_cast<uint16_t>(icmp[6] << 8 | icmp[7]);
        r.from = from.sin_addr.s_addr;
        r.ifindex = 0;
        for (struct cmsghdr *c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c))
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
                r.ifindex = reinterpret_cast<struct in_pktinfo *>(CMSG_DATA(c))->ipi_ifindex;
        return true;
    }
}

}  // namespace tarn::echomon
