// The routing netlink socket: opening and binding it, the dump requests and
// their answers, the receive round on the event groups and the dispatcher.
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ifwatchd.h"

namespace ifw {
namespace {

// Opens nonblocking routing netlink sockets and reads them in two ways: netlink_dump_read waits
// for the answers to the last netlink_dump_request and gives them to a callback, while
// netlink_selected_recv takes the pending events and gives them to dispatch. netlink_socket must
// come first, as it sets the local address and sequence number by which answers are matched. The
// readers share one static buffer, so a message is valid only until the next receive, and a
// handler called during a read must not start another.
constexpr const char *kUnit = "cpe_netlink";

// Receive buffers: 4-byte aligned for the message headers.
alignas(nlmsghdr) uint8_t g_buf[kRecvBuffer];

} // namespace

bool netlink_socket(Netlink &nl, uint32_t groups)
{
    nl.fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, nl.protocol);
    if (nl.fd < 0) {
        IFW_ERR(3, "Can't open %s socket: %s", nl.name, strerror(errno));
        return false;
    }
    const int flags = fcntl(nl.fd, F_GETFL);
    // Nonblocking mode lets netlink_selected_recv end its round with EAGAIN once the socket is
    // empty.
    if (flags < 0 || fcntl(nl.fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        IFW_ERR(3, "Can't set %s socket flags: %s", nl.name, strerror(errno));
        netlink_close(nl);
        return false;
    }
    sockaddr_nl addr = {};
    addr.nl_family = AF_NETLINK;
    addr.nl_groups = groups;
    if (bind(nl.fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0) {
        IFW_ERR(3, "Can't bind %s socket to group 0x%x: %s", nl.name, groups, strerror(errno));
        netlink_close(nl);
        return false;
    }
    socklen_t len = sizeof nl.local;
    // Reads back the port id the kernel assigned at bind; dump answers carry it. A sockaddr_nl is
    // 12 bytes long.
    if (getsockname(nl.fd, reinterpret_cast<sockaddr *>(&nl.local), &len) < 0 || len != 12) {
        IFW_ERR(3, "Can't get %s socket name: %s", nl.name, len != 12 ? "wrong length" : strerror(errno));
        netlink_close(nl);
        return false;
    }
    nl.seq = static_cast<uint32_t>(time(nullptr));
    return true;
}

void netlink_close(Netlink &nl)
{
    if (nl.fd >= 0)
        close(nl.fd);
    nl.fd = -1;
}

bool netlink_dump_request(Netlink &nl, int type, int family)
{
    struct {
        nlmsghdr h;
        rtgenmsg g;
        uint8_t pad[3];
    } req = {};
    // The length is 17, the 16-byte header and one family byte; pad fills the structure up to the
    // 4-byte alignment.
    req.h.nlmsg_len = NLMSG_LENGTH(sizeof(rtgenmsg));
    req.h.nlmsg_type = static_cast<uint16_t>(type);
    req.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_ROOT | NLM_F_MATCH;
    // A new number for each request, so that late answers to an earlier one don't match.
    req.h.nlmsg_seq = ++nl.seq;
    req.g.rtgen_family = static_cast<uint8_t>(family);
    sockaddr_nl to = {};
    to.nl_family = AF_NETLINK;
    for (;;) {
        if (sendto(nl.fd, &req, req.h.nlmsg_len, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) >= 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Returns 0 only at NLMSG_DONE. An error answer, a malformed batch or a negative result of fn ends
// the read with -1, when part of the dump may already have gone through fn.
int netlink_dump_read(Netlink &nl, int (*fn)(const nlmsghdr *, void *), void *ctx)
{
    for (;;) {
        sockaddr_nl from = {};
        iovec iov = {g_buf, sizeof g_buf};
        msghdr m = {};
        m.msg_name = &from;
        m.msg_namelen = sizeof from;
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        const ssize_t n = recvmsg(nl.fd, &m, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd p = {nl.fd, POLLIN, 0};
                // Waits at most a second; the result is not needed, as recvmsg is tried again
                // either way.
                poll(&p, 1, 1000);
                continue;
            }
            IFW_ERR(3, "OverRun\n");
            continue;
        }
        if (n == 0) {
            IFW_ERR(3, "EOF on netlink\n");
            return -1;
        }
        if (m.msg_namelen != 12) {
            IFW_ERR(3, "sender address length == %d\n", static_cast<int>(m.msg_namelen));
            return -1;
        }
        if (m.msg_flags & MSG_TRUNC) {
            IFW_ERR(3, "Message truncated\n");
            continue;
        }
        size_t left = static_cast<size_t>(n);
        const nlmsghdr *h = reinterpret_cast<const nlmsghdr *>(g_buf);
        while (left >= sizeof(nlmsghdr) && h->nlmsg_len >= sizeof(nlmsghdr) && h->nlmsg_len <= left) {
            // Messages for another port or request are stepped over without reaching fn.
            if (h->nlmsg_pid == nl.local.nl_pid && h->nlmsg_seq == nl.seq) {
                if (h->nlmsg_type == NLMSG_DONE)
                    return 0;
                if (h->nlmsg_type == NLMSG_ERROR) {
                    if (h->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
                        IFW_ERR(3, "ERROR truncated\n");
                    else
                        IFW_ERR(3, "RTNETLINK answers\n");
                    return -1;
                }
                if (fn(h, ctx) < 0)
                    return -1;
            }
            // Messages start on 4-byte boundaries, so one of 61 bytes takes 64. The last may lack
            // its padding, so a step at or past left means the batch is used up.
            const size_t step = NLMSG_ALIGN(h->nlmsg_len);
            if (step >= left) {
                left = 0;
                break;
            }
            left -= step;
            h = reinterpret_cast<const nlmsghdr *>(reinterpret_cast<const uint8_t *>(h) + step);
        }
        // Bytes remain only if the loop stopped at a header whose length doesn't fit the data.
        if (left) {
            IFW_ERR(3, "!!!Remnant of size %d\n", static_cast<int>(left));
            return -1;
        }
    }
}

// Returns 0 once the socket is empty and -1 on an error, on which the main loop exits. overrun is
// set but never cleared here, so the caller must start it at false.
int netlink_selected_recv(Netlink &nl, bool &overrun)
{
    for (;;) {
        sockaddr_nl from = {};
        iovec iov = {g_buf, sizeof g_buf};
        msghdr m = {};
        m.msg_name = &from;
        m.msg_namelen = sizeof from;
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        const ssize_t n = recvmsg(nl.fd, &m, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return 0;
            if (errno == ENOBUFS) {
                // The kernel dropped messages: what the socket still holds
                // is dropped too and the whole state read again
                // (reconcile_after_overrun), so the round ends here.
                IFW_ERR(3, "%s recvmsg overrun", nl.name);
                overrun = true;
                return 0;
            }
            IFW_ERR(3, "%s recvmsg error: %s", nl.name, strerror(errno));
            return -1;
        }
        if (n == 0) {
            IFW_ERR(3, "%s EOF", nl.name);
            return -1;
        }
        if (m.msg_namelen != 12) {
            IFW_ERR(3, "%s sender address length error: length %d", nl.name, static_cast<int>(m.msg_namelen));
            return -1;
        }
        // The kernel sends with port id 0; messages from other processes are skipped.
        if (from.nl_pid != 0) {
            IFW_ERR(3, "Ignoring non kernel message from pid %u", from.nl_pid);
            continue;
        }
        size_t left = static_cast<size_t>(n);
        // The messages that arrived whole are still handled; the length test of the loop stops at
        // the one cut short.
        if (m.msg_flags & MSG_TRUNC)
            IFW_ERR(3, "Message truncated\n");
        const nlmsghdr *h = reinterpret_cast<const nlmsghdr *>(g_buf);
        while (left >= sizeof(nlmsghdr) && h->nlmsg_len >= sizeof(nlmsghdr) && h->nlmsg_len <= left) {
            if (h->nlmsg_type == NLMSG_DONE)
                return 0;
            if (h->nlmsg_type == NLMSG_ERROR) {
                if (h->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) {
                    IFW_ERR(3, "ERROR truncated\n");
                    return -1;
                }
                const nlmsgerr *e = static_cast<const nlmsgerr *>(NLMSG_DATA(h));
                // An answer that something already exists ends the round without counting as a
                // failure.
                if (e->error == -EEXIST)
                    return 0;
                IFW_ERR(3, "RTNETLINK answers\n");
                return -1;
            }
            dispatch(h);
            const size_t step = NLMSG_ALIGN(h->nlmsg_len);
            if (step >= left)
                break;
            left -= step;
            h = reinterpret_cast<const nlmsghdr *>(reinterpret_cast<const uint8_t *>(h) + step);
        }
    }
}

void netlink_drain(Netlink &nl)
{
    for (;;) {
        const ssize_t n = recv(nl.fd, g_buf, sizeof g_buf, MSG_DONTWAIT);
        // ENOBUFS only reports another loss, which the coming dumps make good, so reading goes on
        // until the socket is empty.
        if (n < 0 && (errno == EINTR || errno == ENOBUFS))
            continue;
        if (n <= 0)
            return;
    }
}

// Brackets the handling of each message, of unhandled types too. A failed lock is logged, but the
// message is still handled and the unlock still tried.
void dispatch(const nlmsghdr *msg)
{
    if (!tcl_eval("l3_begin_critical"))
        IFW_ERR(3, "Lock l3config error\n");
    switch (msg->nlmsg_type) {
    case RTM_NEWLINK:
    case RTM_DELLINK:
        // Done before handle_link, which prints the message in debug mode.
        if (debug_flag)
            linkmap_update(msg);
        handle_link(msg);
        break;
    case RTM_NEWADDR:
    case RTM_DELADDR:
        handle_addr(msg);
        break;
    case RTM_NEWROUTE:
    case RTM_DELROUTE:
        handle_route(msg);
        break;
    case RTM_NEWNEIGH:
    case RTM_DELNEIGH:
        handle_neigh(msg);
        break;
    default:
        break;
    }
    if (!tcl_eval("l3_end_critical"))
        IFW_ERR(3, "UnLock l3config error\n");
}

// tb must have max + 1 slots. They are cleared first, so an absent attribute reads as null, even
// when the message is too short and false is returned. The pointers lead into the message and live
// no longer than it.
bool parse_attrs(const nlmsghdr *msg, size_t hdrlen, const rtattr **tb, int max)
{
    for (int i = 0; i <= max; ++i)
        tb[i] = nullptr;
    if (msg->nlmsg_len < NLMSG_LENGTH(hdrlen))
        return false;
    int len = static_cast<int>(msg->nlmsg_len - NLMSG_LENGTH(hdrlen));
    const rtattr *a = reinterpret_cast<const rtattr *>(static_cast<const uint8_t *>(NLMSG_DATA(msg)) +
                                                         NLMSG_ALIGN(hdrlen));
    // RTA_NEXT also lowers len, which ends the loop. Types above max, as a newer kernel may send,
    // are skipped to stay within tb; of a repeated type the last one is kept.
    for (; RTA_OK(a, len); a = RTA_NEXT(a, len))
        if (a->rta_type <= max)
            tb[a->rta_type] = a;
    return true;
}

} // namespace ifw
