// The debug printout of every message, in the manner of the iproute2
// monitor, and the link map it takes names and types from.
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <net/if_arp.h>
#include <linux/neighbour.h>
#include <net/if.h>

#include "ifwatchd.h"

namespace ifw {
namespace {

// An interface of the link map: its index, type, flags, hardware address
// and name, in a 16-bucket hash by index.
struct LinkEntry {
    // Next entry of the same bucket; null at the end of the chain.
    LinkEntry *next;
    int index;
    unsigned short type;
    unsigned flags;
    uint8_t hw[128];
    size_t hwlen;
    // The text is terminated at every moment: the entry starts zeroed, and linkmap_update copies
    // at most IFNAMSIZ - 1 characters before it writes the terminator.
    char name[IFNAMSIZ];
};

// The low four bits of the index choose the chain, so interfaces 2 and 18 share bucket 2.
// linkmap_update owns the entries: it allocates, links in and frees them.
LinkEntry *g_buckets[16];

// Walks one chain and returns null for an unknown index. The pointer holds only until
// linkmap_update takes a delete message for that index, which frees the entry.
LinkEntry *linkmap_find(int index)
{
    for (LinkEntry *e = g_buckets[index & 15]; e; e = e->next)
        if (e->index == index)
            return e;
    return nullptr;
}

// The answer is either the entry's own name or text written to `buf`, so use it before the map
// changes or `buf` is used again. An index the map lacks still prints: 7 becomes "if7".
const char *index_name(int index, char *buf, size_t len)
{
    if (const LinkEntry *e = linkmap_find(index))
        return e->name;
    snprintf(buf, len, "if%d", index);
    return buf;
}

// The known types return constants and leave `buf` alone. Any other number is written there in
// brackets, so 801 gives "[801]"; `buf` must outlive the use of the result.
const char *type_name(unsigned short type, char *buf, size_t len)
{
    switch (type) {
    case ARPHRD_ETHER: return "ether";
    case ARPHRD_LOOPBACK: return "loopback";
    case ARPHRD_PPP: return "ppp";
    case ARPHRD_TUNNEL: return "ipip";
    case ARPHRD_SIT: return "sit";
    case ARPHRD_IPGRE: return "gre";
    case ARPHRD_NONE: return "none";
    case ARPHRD_VOID: return "void";
    default:
        snprintf(buf, len, "[%u]", type);
        return buf;
    }
}

const char *scope_name(unsigned scope, char *buf, size_t len)
{
    switch (scope) {
    case RT_SCOPE_UNIVERSE: return "global";
    case RT_SCOPE_SITE: return "site";
    case RT_SCOPE_LINK: return "link";
    case RT_SCOPE_HOST: return "host";
    case RT_SCOPE_NOWHERE: return "nowhere";
    default:
        snprintf(buf, len, "%u", scope);
        return buf;
    }
}

const char *proto_name(unsigned proto, char *buf, size_t len)
{
    switch (proto) {
    case RTPROT_UNSPEC: return "none";
    case RTPROT_REDIRECT: return "redirect";
    case RTPROT_KERNEL: return "kernel";
    case RTPROT_BOOT: return "boot";
    case RTPROT_STATIC: return "static";
    default:
        snprintf(buf, len, "%u", proto);
        return buf;
    }
}

// An address attribute as text; "?" when its length fits no family.
const char *addr_text(int family, const rtattr *a, char *buf, size_t len)
{
    const size_t n = RTA_PAYLOAD(a);
    if ((family == AF_INET && n >= 4) || (family == AF_INET6 && n >= 16))
        return inet_ntop(family, RTA_DATA(a), buf, static_cast<socklen_t>(len));
    return "?";
}

// Names follow the order of the table, not of the bits: up, broadcast and multicast together print
// "<BROADCAST,MULTICAST,UP> ". Bits without a row are left out, and no match at all prints "<> ".
void print_flags(unsigned flags)
{
    static const struct {
        unsigned bit;
        const char *name;
    } names[] = {{IFF_LOOPBACK, "LOOPBACK"}, {IFF_BROADCAST, "BROADCAST"}, {IFF_POINTOPOINT, "POINTOPOINT"},
                 {IFF_MULTICAST, "MULTICAST"}, {IFF_NOARP, "NOARP"}, {IFF_ALLMULTI, "ALLMULTI"},
                 {IFF_PROMISC, "PROMISC"}, {IFF_UP, "UP"}, {IFF_RUNNING, "RUNNING"}};
    printf("<");
    bool first = true;
    for (const auto &n : names) {
        if (flags & n.bit) {
            printf(first ? "%s" : ",%s", n.name);
            first = false;
        }
    }
    printf("> ");
}

} // namespace

// Each octet after the first takes three characters, and snprintf needs one more for the
// terminator, hence the test for four free bytes. Six octets make 17 characters; 128 make 383,
// which fits the callers' 400-byte buffers. With `len` 8 the text stops after two octets. `len`
// must be at least 1, and no octets give an empty string.
const char *hwaddr_text(const uint8_t *a, size_t n, char *buf, size_t len)
{
    size_t at = 0;
    buf[0] = '\0';
    for (size_t i = 0; i < n && at + 4 <= len; ++i)
        at += static_cast<size_t>(snprintf(buf + at, len - at, i ? ":%02x" : "%02x", a[i]));
    return buf;
}

// Adds, refreshes or removes the entry of the message's interface. A message that parse_attrs
// refuses leaves the map as it was. An attribute that is absent keeps the value stored earlier, so
// a partial message does not wipe the name.
void linkmap_update(const nlmsghdr *msg)
{
    const rtattr *tb[IFLA_MAX + 1];
    if (!parse_attrs(msg, sizeof(ifinfomsg), tb, IFLA_MAX))
        return;
    const ifinfomsg *ifi = static_cast<const ifinfomsg *>(NLMSG_DATA(msg));
    LinkEntry *e = linkmap_find(ifi->ifi_index);
    if (msg->nlmsg_type == RTM_DELLINK) {
        // The walk holds the address of the link that points at the entry, so the head of a bucket
        // and a later entry are unlinked by the same assignment. For an unknown index `e` is null
        // and matches nothing, and the loop just runs out.
        for (LinkEntry **p = &g_buckets[ifi->ifi_index & 15]; *p; p = &(*p)->next) {
            if (*p == e) {
                *p = e->next;
                free(e);
                break;
            }
        }
        return;
    }
    if (!e) {
        // calloc matters here: an entry made from a message without a name or address then has an
        // empty string and a zero length. If memory runs out the interface stays unmapped, and
        // index_name falls back to its number.
        e = static_cast<LinkEntry *>(calloc(1, sizeof *e));
        if (!e)
            return;
        e->index = ifi->ifi_index;
        e->next = g_buckets[e->index & 15];
        g_buckets[e->index & 15] = e;
    }
    e->type = ifi->ifi_type;
    e->flags = ifi->ifi_flags;
    if (tb[IFLA_ADDRESS]) {
        // Cut to the size of the array before the copy, since the length comes from the message.
        e->hwlen = RTA_PAYLOAD(tb[IFLA_ADDRESS]) < sizeof e->hw ? RTA_PAYLOAD(tb[IFLA_ADDRESS]) : sizeof e->hw;
        memcpy(e->hw, RTA_DATA(tb[IFLA_ADDRESS]), e->hwlen);
    }
    if (tb[IFLA_IFNAME]) {
        const size_t n = RTA_PAYLOAD(tb[IFLA_IFNAME]);
        const char *s = static_cast<const char *>(RTA_DATA(tb[IFLA_IFNAME]));
        size_t i = 0;
        // Stops at the end of the payload, at a terminator or at the last usable place, so a name
        // sent without its terminator is handled too.
        for (; i < n && i < IFNAMSIZ - 1 && s[i]; ++i)
            e->name[i] = s[i];
        e->name[i] = '\0';
    }
}

// Has the shape netlink_dump_read wants for its callback. It returns 0 in every case because a
// negative answer would end the dump; messages of other types are passed over.
int linkmap_from_dump(const nlmsghdr *msg, void *)
{
    if (msg->nlmsg_type == RTM_NEWLINK)
        linkmap_update(msg);
    return 0;
}

// Prints one link on two lines. The name comes from the link map, so the map should have taken
// this message first for a new interface to show by name and not as "if7".
void print_link(const nlmsghdr *msg)
{
    const rtattr *tb[IFLA_MAX + 1];
    if (!parse_attrs(msg, sizeof(ifinfomsg), tb, IFLA_MAX))
        return;
    const ifinfomsg *ifi = static_cast<const ifinfomsg *>(NLMSG_DATA(msg));
    char buf[400], name[IFNAMSIZ + 8];
    // The change mask tells the cases apart once a delete is ruled out: all ones is reported as
    // created, zero as some other change, and a mask with only some bits set as a status change.
    if (msg->nlmsg_type == RTM_DELLINK)
        printf("Deleted ");
    else if (ifi->ifi_change == 0xFFFFFFFFu)
        printf("Created ");
    else if (ifi->ifi_change == 0)
        printf("Other Changed ");
    else
        printf("Status Changed ");
    printf("%d: %s", ifi->ifi_index,
           tb[IFLA_IFNAME] ? index_name(ifi->ifi_index, name, sizeof name) : "<nil>");
    if (tb[IFLA_LINK] && RTA_PAYLOAD(tb[IFLA_LINK]) >= 4) {
        int link;
        // Copied out rather than read through a cast pointer, which keeps clear of alignment and
        // aliasing trouble. The length test before it keeps the copy inside the payload.
        memcpy(&link, RTA_DATA(tb[IFLA_LINK]), 4);
        // Index 0 means no lower interface and prints "@NONE: ". `name` can be used again because
        // the earlier printf is done with it.
        printf("@%s: ", link ? index_name(link, name, sizeof name) : "NONE");
    } else {
        printf(": ");
    }
    print_flags(ifi->ifi_flags);
    if (tb[IFLA_MTU] && RTA_PAYLOAD(tb[IFLA_MTU]) >= 4) {
        unsigned mtu;
        memcpy(&mtu, RTA_DATA(tb[IFLA_MTU]), 4);
        printf("mtu %u ", mtu);
    }
    printf("\n    link/%s ", type_name(ifi->ifi_type, buf, sizeof buf));
    if (tb[IFLA_ADDRESS]) {
        const size_t n = RTA_PAYLOAD(tb[IFLA_ADDRESS]) < 128 ? RTA_PAYLOAD(tb[IFLA_ADDRESS]) : 128;
        // `buf` held the type text a moment ago. The two calls must stay separate, or the address
        // would overwrite the type before it is printed.
        printf("%s", hwaddr_text(static_cast<const uint8_t *>(RTA_DATA(tb[IFLA_ADDRESS])), n, buf, sizeof buf));
    }
    printf("\n");
    fflush(stdout);
}

void print_addr(const nlmsghdr *msg)
{
    const rtattr *tb[IFA_MAX + 1];
    if (!parse_attrs(msg, sizeof(ifaddrmsg), tb, IFA_MAX))
        return;
    const ifaddrmsg *ifa = static_cast<const ifaddrmsg *>(NLMSG_DATA(msg));
    char a[64], p[64], name[IFNAMSIZ + 8], buf[32];
    if (msg->nlmsg_type == RTM_DELADDR)
        printf("Deleted ");
    printf("%d: %s", ifa->ifa_index, index_name(static_cast<int>(ifa->ifa_index), name, sizeof name));
    // The chosen format may have no conversion for the family number; C evaluates and ignores
    // surplus printf arguments, so one call serves the three cases.
    printf(ifa->ifa_family == AF_INET ? "    inet " : ifa->ifa_family == AF_INET6 ? "    inet6 " : "    family %d ",
           ifa->ifa_family);
    const rtattr *local = tb[IFA_LOCAL] ? tb[IFA_LOCAL] : tb[IFA_ADDRESS];
    const rtattr *peer = tb[IFA_ADDRESS] ? tb[IFA_ADDRESS] : tb[IFA_LOCAL];
    if (local) {
        printf("%s", addr_text(ifa->ifa_family, local, a, sizeof a));
        if (peer && local != peer && RTA_PAYLOAD(peer) == RTA_PAYLOAD(local) &&
            memcmp(RTA_DATA(peer), RTA_DATA(local), RTA_PAYLOAD(local)) != 0)
            printf(" peer %s/%d ", addr_text(ifa->ifa_family, peer, p, sizeof p), ifa->ifa_prefixlen);
        else
            printf("/%d ", ifa->ifa_prefixlen);
    }
    if (tb[IFA_BROADCAST])
        printf("brd %s ", addr_text(ifa->ifa_family, tb[IFA_BROADCAST], a, sizeof a));
    if (tb[IFA_ANYCAST])
        printf("any %s ", addr_text(ifa->ifa_family, tb[IFA_ANYCAST], a, sizeof a));
    printf("scope %s ", scope_name(ifa->ifa_scope, buf, sizeof buf));
    // A working copy: each flag that gets a word is cleared, and what remains is printed in hex.
    // An IPv4 address with flags 0x82 prints "primary", then "flags 02", since 0x80 is the
    // permanent bit.
    unsigned flags = ifa->ifa_flags;
    if (flags & IFA_F_SECONDARY) {
        flags &= ~IFA_F_SECONDARY;
        printf(ifa->ifa_family == AF_INET6 ? "temporary " : "secondary ");
    } else if (ifa->ifa_family == AF_INET) {
        printf("primary ");
    }
    if (flags & IFA_F_TENTATIVE) {
        flags &= ~IFA_F_TENTATIVE;
        printf("tentative ");
    }
    if (flags & IFA_F_DEPRECATED) {
        flags &= ~IFA_F_DEPRECATED;
        printf("deprecated ");
    }
    // The word belongs to the missing bit: an address that is not permanent is called dynamic, and
    // a permanent one prints nothing here.
    if (!(flags & IFA_F_PERMANENT))
        printf("dynamic ");
    else
        flags &= ~IFA_F_PERMANENT;
    if (flags)
        printf("flags %02x ", flags);
    if (tb[IFA_LABEL]) {
        char label[IFNAMSIZ];
        const size_t n = RTA_PAYLOAD(tb[IFA_LABEL]);
        const char *s = static_cast<const char *>(RTA_DATA(tb[IFA_LABEL]));
        size_t i = 0;
        for (; i < n && i < IFNAMSIZ - 1 && s[i]; ++i)
            label[i] = s[i];
        label[i] = '\0';
        printf("%s", label);
    }
    if (tb[IFA_CACHEINFO] && RTA_PAYLOAD(tb[IFA_CACHEINFO]) >= sizeof(ifa_cacheinfo)) {
        ifa_cacheinfo ci;
        memcpy(&ci, RTA_DATA(tb[IFA_CACHEINFO]), sizeof ci);
        printf("\n       ");
        // All ones is the kernel's mark for an unlimited lifetime and must be caught before the
        // cast, which would show it as -1.
        if (ci.ifa_valid == 0xFFFFFFFFu)
            printf("valid_lft forever");
        else
            printf("valid_lft %dsec", static_cast<int>(ci.ifa_valid));
        if (ci.ifa_prefered == 0xFFFFFFFFu)
            printf(" preferred_lft forever");
        else
            printf(" preferred_lft %dsec", static_cast<int>(ci.ifa_prefered));
    }
    printf("\n");
    fflush(stdout);
}

void print_route(const nlmsghdr *msg)
{
    const rtattr *tb[RTA_MAX + 1];
    if (!parse_attrs(msg, sizeof(rtmsg), tb, RTA_MAX))
        return;
    const rtmsg *rt = static_cast<const rtmsg *>(NLMSG_DATA(msg));
    char a[64], name[IFNAMSIZ + 8], buf[32];
    if (msg->nlmsg_type == RTM_DELROUTE)
        printf("Deleted ");
    // A default route carries no destination attribute, so its absence selects the word.
    if (tb[RTA_DST])
        printf("%s/%d ", addr_text(rt->rtm_family, tb[RTA_DST], a, sizeof a), rt->rtm_dst_len);
    else
        printf("default ");
    if (tb[RTA_GATEWAY])
        printf("via %s ", addr_text(rt->rtm_family, tb[RTA_GATEWAY], a, sizeof a));
    if (tb[RTA_OIF] && RTA_PAYLOAD(tb[RTA_OIF]) >= 4) {
        int oif;
        memcpy(&oif, RTA_DATA(tb[RTA_OIF]), 4);
        printf("dev %s ", index_name(oif, name, sizeof name));
    }
    printf("proto %s ", proto_name(rt->rtm_protocol, buf, sizeof buf));
    // Shares `buf` with the protocol text above, so the two names need a printf each.
    printf("scope %s ", scope_name(rt->rtm_scope, buf, sizeof buf));
    printf("\n");
    fflush(stdout);
}

void print_neigh(const nlmsghdr *msg)
{
    const rtattr *tb[NDA_MAX + 1];
    if (!parse_attrs(msg, sizeof(ndmsg), tb, NDA_MAX))
        return;
    const ndmsg *nd = static_cast<const ndmsg *>(NLMSG_DATA(msg));
    char a[64], name[IFNAMSIZ + 8], hw[400];
    if (msg->nlmsg_type == RTM_DELNEIGH)
        printf("Deleted ");
    if (tb[NDA_DST])
        printf("%s ", addr_text(nd->ndm_family, tb[NDA_DST], a, sizeof a));
    printf("dev %s ", index_name(nd->ndm_ifindex, name, sizeof name));
    if (tb[NDA_LLADDR]) {
        const size_t n = RTA_PAYLOAD(tb[NDA_LLADDR]) < 128 ? RTA_PAYLOAD(tb[NDA_LLADDR]) : 128;
        printf("lladdr %s", hwaddr_text(static_cast<const uint8_t *>(RTA_DATA(tb[NDA_LLADDR])), n, hw, sizeof hw));
    }
    // From here each word brings its own leading blank, because the hardware address is printed
    // without a trailing one.
    if (nd->ndm_flags & NTF_ROUTER)
        printf(" router");
    static const struct {
        unsigned bit;
        const char *name;
    } states[] = {{NUD_INCOMPLETE, "INCOMPLETE"}, {NUD_REACHABLE, "REACHABLE"}, {NUD_STALE, "STALE"},
                  {NUD_DELAY, "DELAY"},           {NUD_PROBE, "PROBE"},         {NUD_FAILED, "FAILED"},
                  {NUD_NOARP, "NOARP"},           {NUD_PERMANENT, "PERMANENT"}};
    bool first = true;
    // The state is a bit mask; with no known bit set the line ends without a state.
    for (const auto &s : states) {
        if (nd->ndm_state & s.bit) {
            printf(first ? " %s" : ",%s", s.name);
            first = false;
        }
    }
    printf("\n");
    fflush(stdout);
}

} // namespace ifw
