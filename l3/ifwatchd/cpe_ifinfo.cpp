// The interface table and the handlers of link, address, route and
// neighbour messages: a vif's hardware address as a static entry of its
// bridge port's VLAN, its NP L3 interface enabled while it is up and
// running, the ARP and classify scripts told of its changes, and the
// connection-tracking flush after route changes.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <net/if.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ifwatchd.h"
#include "npc.h"
#include "tarnfdb.h"

namespace ifw {
namespace {

// Keeps a list of the interfaces the kernel reports and carries the changes of the vifs among them
// to the forwarding database, the NP and the scripts. The link and address handlers look up a
// record, compare it with the message, act, and store the new state for the next comparison.
// iftable_init must run before them, because the lookups walk a circular list that it sets up.
// After lost messages, reconcile_after_overrun feeds full dumps through the same link and classify
// functions.
constexpr const char *kUnit = "cpe_ifinfo";
// Both bits must be set for a vif to count as on. IFF_UP is 0x1 and IFF_RUNNING 0x40, so flags of
// 0x1003 masked with 0x41 leave 0x1, which is not equal to the mask and means off.
constexpr uint32_t kUpRunning = IFF_UP | IFF_RUNNING;
constexpr int kMaxNets = 16;
// A delete failing with this code does not stop link_deleted, which goes on to the ARP script.
constexpr uint32_t kErrEntryAbsent = 105;

// One interface seen being created.
struct IfRec {
    IfRec *next;
    IfRec *prev;
    int32_t index;
    char name[IFNAMSIZ];
    int32_t bridge_port; // -1 until resolved
    uint8_t hw[8];       // as last applied; zero when none
    uint32_t flags;
    uint32_t mtu;
    // The primary IPv4 networks whose classify action this daemon added.
    int nnets;
    uint32_t nets[kMaxNets]; // network order
    uint8_t lens[kMaxNets];
    bool seen; // reconcile: the kernel still holds it
};

// The list is circular with head as its sentinel, so inserting and unlinking need no null tests;
// an empty list is head linked to itself.
struct Table {
    IfRec head; // index 0, empty name
    tarnfdb_desc_t *desc;
} g_table;

// status and other are handled alike except that other runs the ARP script's "restore" before a
// changed hardware address is applied.
enum class Kind { created, deleted, status, other };

bool is_vif(const char *name) { return strncmp(name, "vif", 3) == 0; }

// The walk starts after the sentinel, so the head itself is never returned.
IfRec *find_index(int32_t index)
{
    for (IfRec *r = g_table.head.next; r != &g_table.head; r = r->next)
        if (r->index == index)
            return r;
    return nullptr;
}

IfRec *find_name(const char *name)
{
    for (IfRec *r = g_table.head.next; r != &g_table.head; r = r->next)
        if (strcmp(r->name, name) == 0)
            return r;
    return nullptr;
}

// Frees the record, so a caller walking the list must have read its next pointer beforehand.
void unlink_rec(IfRec *r)
{
    r->prev->next = r->next;
    r->next->prev = r->prev;
    free(r);
}

// An all-zero address stands for "no address", for which there is no static entry to delete.
bool hw_zero(const uint8_t *a)
{
    for (int i = 0; i < 8; ++i)
        if (a[i])
            return false;
    return true;
}

// Shows the first six of the eight stored bytes.
const char *mac_text(const uint8_t *a, char *buf, size_t len) { return hwaddr_text(a, 6, buf, len); }

// The name of a link message, copied bounded; false when it carries none.
bool link_name(const rtattr *a, char *name)
{
    if (!a)
        return false;
    const size_t n = RTA_PAYLOAD(a);
    const char *s = static_cast<const char *>(RTA_DATA(a));
    size_t i = 0;
    // Stops at the end of the payload, at a NUL or after 15 characters, so an unterminated
    // attribute is not overread and the terminator still fits.
    for (; i < n && i < IFNAMSIZ - 1 && s[i]; ++i)
        name[i] = s[i];
    name[i] = '\0';
    return true;
}

// The hardware address of a link message, at most 8 bytes, zero-padded.
bool link_hw(const rtattr *a, uint8_t *hw)
{
    // Cleared first so that a 6-byte address leaves the last two bytes zero; link_changed compares
    // all eight.
    memset(hw, 0, 8);
    if (!a)
        return false;
    const size_t n = RTA_PAYLOAD(a) < 8 ? RTA_PAYLOAD(a) : 8;
    memcpy(hw, RTA_DATA(a), n);
    return true;
}

// Blocks until the script has ended, so its work is done before the caller's next step. Its exit
// status is not used.
void arp_script(const char *name, const char *what)
{
    const char *argv[] = {l3::kArpScript, name, what, nullptr};
    l3::run(argv, false);
}

/* ---- the NP's L3 interfaces ------------------------------------------- */

// One command on a channel of its own; the call's result, or the reply's
// error code when the NP refused it. `ok` false when the channel or the
// command could not be made.
int np_l3if(npc_cmd_t *(*make)(int), int l3if, bool &made)
{
    made = false;
    npc_handle_t *h = npc_init();
    if (!h)
        return -1;
    h->channel = 1;
    h->seq = 0;
    npc_cmd_t *cmd = make(l3if);
    if (!cmd) {
        npc_release(h);
        return -1;
    }
    made = true;
    int r = npc_call(h, 0, cmd, nullptr, 0);
    // The reply is read only if the call itself returned 0, so a failed call keeps its own result.
    if (r == 0 && npc_status(cmd) != 0)
        r = npc_rd_err(cmd);
    // Freed only after the last read of the reply, which is held in the command.
    npc_cmdNFreeB(cmd);
    npc_release(h);
    return r;
}

// A refusal by the NP counts as a failure here, unlike in l3_disable_l3if. link_changed then keeps
// the old flags, so the next message of the running vif tries again.
int l3_enable_l3if(int l3if)
{
    bool made;
    const int r = np_l3if(npc_mk_enable_l3if, l3if, made);
    if (!made) {
        IFW_ERR(3, "l3_enable_l3if: init fail\n");
        return -1;
    }
    if (r != 0) {
        IFW_ERR(3, "l3_enable_l3if: send fail\n");
        return -1;
    }
    return 0;
}

// Fails only when the channel or the command could not be made; the NP's own answer does not
// affect the result.
int l3_disable_l3if(int l3if)
{
    bool made;
    np_l3if(npc_mk_disable_l3if, l3if, made);
    if (!made) {
        IFW_ERR(3, "l3_disable_l3if: init fail\n");
        return -1;
    }
    return 0;
}

/* ---- the static entry of a vif's hardware address ------------------- */

int apply_hwaddr(IfRec *r, const uint8_t *hw)
{
    l3::VifFail fail;
    int err;
    const int port = l3::vif_bridge_port(r->name, fail, err);
    if (fail == l3::VifFail::open)
        IFW_ERR(3, "Can't open %s, %s\n", "/dev/wren/0", strerror(err));
    else if (fail == l3::VifFail::request)
        IFW_ERR(3, "Can't get information of %s[%d]\n", r->name, l3::vif_number(r->name));
    // Covers the failures logged above as well as a bad name and an NP port without a bridge port,
    // which have no message of their own.
    if (port < 0) {
        IFW_ERR(3, "Can't find bridge port\n");
        return -1;
    }
    // Kept in the record because link_deleted needs it to find the VLAN again.
    r->bridge_port = port;
    unsigned int vid = 0;
    uint32_t code = 0;
    if (tarnfdb_get_port_vid2(g_table.desc, port, &vid, &code) != 0) {
        IFW_ERR(3, "tarnfdb_get_port_vid2() error, port = %d, errcode = %d\n", port, static_cast<int>(code));
        return -1;
    }
    char old_text[32], new_text[32];
    mac_text(r->hw, old_text, sizeof old_text);
    mac_text(hw, new_text, sizeof new_text);
    // The old entry goes before the new one is made. A failure here is only logged and the new
    // entry is still tried; a zero address has no old entry to remove.
    if (!hw_zero(r->hw) && tarnfdb_delete_sfil2(g_table.desc, static_cast<int>(vid), r->hw, 1, &code) != 0)
        IFW_ERR(3, "tarnfdb_delete_sfil2() error, vid = %d, mac = %s, errcode = %d\n", static_cast<int>(vid),
                old_text, static_cast<int>(code));
    if (tarnfdb_create_sfil2(g_table.desc, static_cast<int>(vid), hw, port, 1, 1, &code) != 0) {
        IFW_ERR(3, "tarnfdb_create_sfil2() error, macaddr = %s, errcode = %d\n", new_text, static_cast<int>(code));
        return -1;
    }
    if (debug_flag)
        printf("[[[Call libtarnfdb %s[%d:%d]: MacAddress %s -> %s]]]\n", r->name, port, static_cast<int>(vid),
               old_text, new_text);
    // Reached only once the new entry exists. After a failure the old address stays recorded, so
    // the next message carrying the new one differs again and is retried.
    memcpy(r->hw, hw, 8);
    return 0;
}

/* ---- link events ------------------------------------------------------ */

void link_created(const ifinfomsg *ifi, const char *name, const uint8_t *hw, const rtattr *mtu)
{
    // calloc leaves the record with no networks, an MTU of 0 and seen false.
    IfRec *r = static_cast<IfRec *>(calloc(1, sizeof(IfRec)));
    if (!r) {
        IFW_ERR(3, "Can't allocate memory %s\n", strerror(errno));
        return;
    }
    r->index = ifi->ifi_index;
    memcpy(r->name, name, IFNAMSIZ);
    r->bridge_port = -1;
    memcpy(r->hw, hw, 8);
    r->flags = ifi->ifi_flags;
    if (mtu && RTA_PAYLOAD(mtu) >= 4)
        memcpy(&r->mtu, RTA_DATA(mtu), 4);
    r->next = g_table.head.next;
    r->prev = &g_table.head;
    // head.next still names the old first record here, so this must come before head.next is
    // changed.
    g_table.head.next->prev = r;
    g_table.head.next = r;
}

void link_deleted(IfRec *r)
{
    // Other interfaces are only listed, so freeing the record is enough.
    if (!is_vif(r->name)) {
        unlink_rec(r);
        return;
    }
    unsigned int vid = 0;
    uint32_t code = 0;
    char text[32];
    mac_text(r->hw, text, sizeof text);
    // Without a VLAN the entry can't be deleted. With a real address that is an error, and the
    // record goes without the ARP script; with a zero address nothing had to be deleted and the
    // script still runs.
    if (tarnfdb_get_port_vid2(g_table.desc, r->bridge_port, &vid, &code) != 0) {
        if (!hw_zero(r->hw)) {
            IFW_ERR(3, "tarnfdb_get_port_vid2() error, errcode = %d\n", static_cast<int>(code));
            unlink_rec(r);
            return;
        }
    } else {
        // An absent entry or a zero address is passed over. Other failures drop the record without
        // running the ARP script.
        if (tarnfdb_delete_sfil2(g_table.desc, static_cast<int>(vid), r->hw, 1, &code) != 0 &&
            code != kErrEntryAbsent && !hw_zero(r->hw)) {
            IFW_ERR(3, "tarnfdb_delete_sfil2() error, macaddr = %s, errcode = %d\n", text, static_cast<int>(code));
            unlink_rec(r);
            return;
        }
        if (debug_flag)
            printf("[[[Call libtarnfdb %s[%d:%d]: MacAddress delete %s]]]\n", r->name, r->bridge_port,
                   static_cast<int>(vid), text);
    }
    arp_script(r->name, "delete");
    unlink_rec(r);
}

// Acts on the difference between the message and the record. A failed step returns before the
// flags are stored, so the next message is compared with the old state and the step is tried
// again. The address comes first, so a vif whose new address could not be applied is not enabled.
void link_changed(IfRec *r, Kind kind, uint32_t flags, const uint8_t *hw, bool has_hw)
{
    if (has_hw && memcmp(hw, r->hw, 8) != 0) {
        if (kind == Kind::other)
            arp_script(r->name, "restore");
        if (apply_hwaddr(r, hw) != 0) {
            IFW_ERR(3, "Can't set new ether address\n");
            return;
        }
    }
    const bool was_on = (r->flags & kUpRunning) == kUpRunning;
    const bool now_on = (flags & kUpRunning) == kUpRunning;
    const int l3if = l3::vif_number(r->name);
    if (now_on && !was_on) {
        if (l3_enable_l3if(l3if) != 0) {
            IFW_ERR(3, "Can't enable l3if\n");
            return;
        }
        my_log(4, "ip interface %s UP.\n", r->name);
    } else if (was_on && !now_on) {
        // Only leaving UP and RUNNING disables: a report of another change
        // of a running vif (its MTU, its address) leaves its traffic alone.
        if (l3_disable_l3if(l3if) != 0) {
            IFW_ERR(3, "Can't disable l3if\n");
            return;
        }
        arp_script(r->name, "restore");
        my_log(4, "ip interface %s DOWN.\n", r->name);
    }
    r->flags = flags;
}

// Creation and deletion are followed for interfaces of any name, so that the list mirrors the
// kernel's; changes are followed for vifs alone.
void link_event(const nlmsghdr *msg, Kind kind)
{
    const rtattr *tb[IFLA_MAX + 1];
    if (!parse_attrs(msg, sizeof(ifinfomsg), tb, IFLA_MAX))
        return;
    const ifinfomsg *ifi = static_cast<const ifinfomsg *>(NLMSG_DATA(msg));
    char name[IFNAMSIZ];
    if (!link_name(tb[IFLA_IFNAME], name)) {
        IFW_ERR(3, "BUG: nil ifname\n");
        return;
    }
    uint8_t hw[8];
    const bool has_hw = link_hw(tb[IFLA_ADDRESS], hw);
    if (kind == Kind::created) {
        link_created(ifi, name, hw, tb[IFLA_MTU]);
        return;
    }
    if (kind == Kind::deleted) {
        IfRec *r = find_index(ifi->ifi_index);
        if (!r) {
            IFW_ERR(3, "Can't find Interface data\n");
            return;
        }
        link_deleted(r);
        return;
    }
    if (!is_vif(name))
        return;
    IfRec *r = find_index(ifi->ifi_index);
    if (!r) {
        IFW_ERR(3, "Can't find interface data\n");
        return;
    }
    link_changed(r, kind, ifi->ifi_flags, hw, has_hw);
}

/* ---- addresses -------------------------------------------------------- */

bool remember(IfRec *r, uint32_t net, uint8_t len)
{
    // A network already listed succeeds without taking a second slot.
    for (int i = 0; i < r->nnets; ++i)
        if (r->nets[i] == net && r->lens[i] == len)
            return true;
    if (r->nnets == kMaxNets)
        return false;
    r->nets[r->nnets] = net;
    r->lens[r->nnets] = len;
    r->nnets++;
    return true;
}

// Fills the gap with the last entry, so the order changes: removing A from A, B, C leaves C, B. A
// loop that forgets entries as it goes must run from the end.
void forget(IfRec *r, uint32_t net, uint8_t len)
{
    for (int i = 0; i < r->nnets; ++i) {
        if (r->nets[i] == net && r->lens[i] == len) {
            r->nnets--;
            r->nets[i] = r->nets[r->nnets];
            r->lens[i] = r->lens[r->nnets];
            return;
        }
    }
}

// Lengths 0 and 32 are handled apart, since a shift by 32 bits is undefined. The mask is applied
// in host order: with length 26 it clears the low 6 bits, so a last byte of 77 becomes 64.
uint32_t network_of(uint32_t addr, int len)
{
    if (len <= 0)
        return 0;
    if (len >= 32)
        return addr;
    return htonl(ntohl(addr) & ~((1u << (32 - len)) - 1));
}

void network_text(uint32_t net, int len, char *buf, size_t size)
{
    char a[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &net, a, sizeof a);
    snprintf(buf, size, "%s/%d", a, len);
}

// Listed only if the script succeeded. A network that failed stays unlisted, so a later reconcile
// finds it missing and adds it again.
void classify_add(IfRec *r, uint32_t net, uint8_t len)
{
    char text[40];
    network_text(net, len, text, sizeof text);
    if (do_set_local_classify(1, r->name, text, 1, 1) == 0)
        remember(r, net, len);
}

// The network leaves the list whatever the script returned.
void classify_remove(IfRec *r, uint32_t net, uint8_t len)
{
    char text[40];
    network_text(net, len, text, sizeof text);
    do_set_local_classify(0, r->name, text, 1, 1);
    forget(r, net, len);
}

// A primary IPv4 address of a vif, read from an address message: false
// for any other message.
struct VifAddr {
    char label[IFNAMSIZ];
    uint32_t local;
    uint8_t len;
    bool primary;
};

bool vif_addr(const nlmsghdr *msg, VifAddr &out)
{
    const rtattr *tb[IFA_MAX + 1];
    if (!parse_attrs(msg, sizeof(ifaddrmsg), tb, IFA_MAX))
        return false;
    const ifaddrmsg *ifa = static_cast<const ifaddrmsg *>(NLMSG_DATA(msg));
    if (ifa->ifa_family != AF_INET)
        return false;
    // On a point-to-point link IFA_ADDRESS is the peer's address and IFA_LOCAL the interface's
    // own, so IFA_LOCAL is preferred.
    const rtattr *local = tb[IFA_LOCAL] ? tb[IFA_LOCAL] : tb[IFA_ADDRESS];
    if (!local || RTA_PAYLOAD(local) < 4 || !tb[IFA_LABEL])
        return false;
    // The label, not the interface index, names the vif; handle_addr looks it up by its exact
    // text.
    if (!link_name(tb[IFA_LABEL], out.label) || !is_vif(out.label))
        return false;
    memcpy(&out.local, RTA_DATA(local), 4);
    // Bounded to the width of an IPv4 address, so the network and its text stay within /32.
    out.len = ifa->ifa_prefixlen > 32 ? 32 : ifa->ifa_prefixlen;
    // A secondary address lies in a network that a primary one already covers, so callers act on
    // primary ones only.
    out.primary = !(ifa->ifa_flags & IFA_F_SECONDARY);
    return true;
}

} // namespace

bool iftable_init()
{
    // Must come before the first lookup, which would otherwise follow a null pointer instead of
    // ending at the head.
    g_table.head.next = g_table.head.prev = &g_table.head;
    g_table.desc = tarnfdb_open_descriptor();
    if (!g_table.desc) {
        IFW_ERR(0, "Can't open tarnfdb descriptor\n");
        return false;
    }
    return true;
}

void handle_link(const nlmsghdr *msg)
{
    if (debug_flag)
        print_link(msg);
    // ifi_change is read below, before parse_attrs has checked the length, so the fixed part must
    // be known to be there.
    if (msg->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
        return;
    const ifinfomsg *ifi = static_cast<const ifinfomsg *>(NLMSG_DATA(msg));
    Kind kind;
    // The type is tested before ifi_change, so a deletion is one whatever its change mask holds.
    // For the rest, all ones means created, zero other, and a partial mask a change of status.
    if (msg->nlmsg_type == RTM_DELLINK)
        kind = Kind::deleted;
    else if (ifi->ifi_change == 0xFFFFFFFFu)
        kind = Kind::created;
    else if (ifi->ifi_change == 0)
        kind = Kind::other;
    else
        kind = Kind::status;
    link_event(msg, kind);
}

void handle_addr(const nlmsghdr *msg)
{
    if (debug_flag)
        print_addr(msg);
    if (msg->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) {
        IFW_ERR(3, "BUG: wrong nlmsg len %d", static_cast<int>(msg->nlmsg_len));
        return;
    }
    VifAddr a;
    if (!vif_addr(msg, a))
        return;
    // dispatch passes only the two address types on, so anything but RTM_NEWADDR is a removal.
    const bool added = msg->nlmsg_type == RTM_NEWADDR;
    IfRec *r = find_name(a.label);
    if (!r) {
        // A removal for a vif that is no longer listed needs no work and no message; an addition
        // is logged.
        if (added) {
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &a.local, text, sizeof text);
            IFW_ERR(3, "Can't find interface data (mode=%d, %s/%d\n", msg->nlmsg_type, text, a.len);
        }
        return;
    }
    if (!a.primary)
        return;
    const uint32_t net = network_of(a.local, a.len);
    if (added) {
        arp_script(r->name, "restore");
        classify_add(r, net, a.len);
    } else {
        classify_remove(r, net, a.len);
    }
}

/* ---- routes: the connection-tracking flush ---------------------------- */

namespace {
// Pid of the running flush script; zero or less means that none is running, which is also the
// state after a failed spawn.
pid_t g_flush = -1;
bool g_flush_again;

// At most one flush runs at a time. Requests during a run collapse into one flag: five route
// changes meanwhile cause one further run, not five.
void start_flush()
{
    if (g_flush > 0) {
        g_flush_again = true; // one more run once this one is over
        return;
    }
    const char *argv[] = {l3::kFlushScript, nullptr};
    g_flush = l3::spawn(argv, false);
}
} // namespace

// Reaps the flush script without blocking, so it has to be called regularly; the main loop does so
// each round.
void flush_poll()
{
    if (g_flush <= 0)
        return;
    int status;
    const pid_t r = waitpid(g_flush, &status, WNOHANG);
    // Still running or interrupted: the pid is kept. Any other result, an error included, frees
    // the slot.
    if (r == 0 || (r < 0 && errno == EINTR))
        return;
    // Must be reset before start_flush, which would otherwise take the ended run for a live one
    // and only set the flag again.
    g_flush = -1;
    if (g_flush_again) {
        g_flush_again = false;
        start_flush();
    }
}

void handle_route(const nlmsghdr *msg)
{
    if (debug_flag)
        print_route(msg);
    // Only the existence of the two paths counts: the first turns the flush off, the second shows
    // that there is connection tracking to flush.
    if (access("/var/run/conntrack_sync_rt", F_OK) == 0) {
        my_log(7, "conntrack table auto flush off\n");
    } else if (access("/proc/sys/net/ipv4/netfilter/ip_conntrack_unreplied_flush", F_OK) == 0) {
        my_log(7, "flush conntrack table entry\n");
        // Reaps a run that has already ended, so that start_flush can start a new one at once.
        flush_poll();
        start_flush();
    } else {
        my_log(7, "NAT is not available\n");
    }
}

void handle_neigh(const nlmsghdr *msg)
{
    if (debug_flag)
        print_neigh(msg);
}

/* ---- after an overrun -------------------------------------------------- */

namespace {

// The vifs' primary networks from one address dump, gathered first and then compared with each
// record's list.
struct Held {
    int count;
    struct Net {
        char label[IFNAMSIZ];
        uint32_t net;
        uint8_t len;
    } nets[256];
};

// Dumped messages don't pass through dispatch, which brackets live ones, so the reconcile steps
// bracket their own work. A failure is logged and the work goes on.
void bracket_begin()
{
    if (!tcl_eval("l3_begin_critical"))
        IFW_ERR(3, "Lock l3config error\n");
}

void bracket_end()
{
    if (!tcl_eval("l3_end_critical"))
        IFW_ERR(3, "UnLock l3config error\n");
}

int reconcile_link(const nlmsghdr *msg, void *)
{
    if (msg->nlmsg_type != RTM_NEWLINK || msg->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
        return 0;
    const ifinfomsg *ifi = static_cast<const ifinfomsg *>(NLMSG_DATA(msg));
    // Whether a record exists, not ifi_change, decides between a change and a creation here.
    IfRec *r = find_index(ifi->ifi_index);
    bracket_begin();
    if (r) {
        r->seen = true;
        link_event(msg, Kind::other);
    } else {
        link_event(msg, Kind::created);
        // link_event returns nothing and the allocation can fail, so the record is looked up
        // again. Without the mark, the sweep after the dump would delete it.
        if (IfRec *added = find_index(ifi->ifi_index))
            added->seen = true;
    }
    bracket_end();
    return 0;
}

// Only gathers; the scripts run once the whole dump has been read. Returning 0 lets the dump go on
// past messages of no interest.
int reconcile_addr(const nlmsghdr *msg, void *ctx)
{
    Held &held = *static_cast<Held *>(ctx);
    VifAddr a;
    if (msg->nlmsg_type != RTM_NEWADDR || !vif_addr(msg, a) || !a.primary ||
        held.count == static_cast<int>(sizeof held.nets / sizeof held.nets[0]))
        return 0;
    Held::Net &n = held.nets[held.count++];
    memcpy(n.label, a.label, IFNAMSIZ);
    n.net = network_of(a.local, a.len);
    n.len = a.len;
    return 0;
}

bool held_by_kernel(const Held &held, const IfRec *r, uint32_t net, uint8_t len)
{
    // The label must match too, since two vifs can hold the same network.
    for (int i = 0; i < held.count; ++i)
        if (held.nets[i].net == net && held.nets[i].len == len && strcmp(held.nets[i].label, r->name) == 0)
            return true;
    return false;
}

} // namespace

void reconcile_after_overrun(Netlink &events)
{
    // What the socket still holds is older than the dumps below.
    netlink_drain(events);
    // A second socket, bound to no group, keeps the dump's answers apart from new events.
    Netlink nl;
    nl.name = "netlink-rt-dump";
    if (!netlink_socket(nl, 0))
        return;
    for (IfRec *r = g_table.head.next; r != &g_table.head; r = r->next)
        r->seen = false;
    // A failed dump returns before the sweep below, which would otherwise delete interfaces merely
    // not reported yet.
    if (!netlink_dump_request(nl, RTM_GETLINK, AF_UNSPEC) ||
        netlink_dump_read(nl, reconcile_link, nullptr) != 0) {
        IFW_ERR(3, "Dump terminated\n");
        netlink_close(nl);
        return;
    }
    for (IfRec *r = g_table.head.next, *next; r != &g_table.head; r = next) {
        // Read first because link_deleted frees r.
        next = r->next;
        if (!r->seen) {
            bracket_begin();
            link_deleted(r);
            bracket_end();
        }
    }
    // Static keeps several kilobytes off the stack; the contents outlive the call, hence the reset
    // of count.
    static Held held;
    held.count = 0;
    if (!netlink_dump_request(nl, RTM_GETADDR, AF_INET) || netlink_dump_read(nl, reconcile_addr, &held) != 0) {
        IFW_ERR(3, "Dump terminated\n");
        netlink_close(nl);
        return;
    }
    netlink_close(nl);
    for (IfRec *r = g_table.head.next; r != &g_table.head; r = r->next) {
        if (!is_vif(r->name))
            continue;
        bracket_begin();
        // Runs from the end because forget moves the last entry into the freed slot; going upwards
        // would skip that entry. Removing stale networks first also frees slots for the additions.
        for (int i = r->nnets - 1; i >= 0; --i)
            if (!held_by_kernel(held, r, r->nets[i], r->lens[i]))
                classify_remove(r, r->nets[i], r->lens[i]);
        for (int i = 0; i < held.count; ++i) {
            const Held::Net &n = held.nets[i];
            bool known = false;
            for (int k = 0; k < r->nnets; ++k)
                known = known || (r->nets[k] == n.net && r->lens[k] == n.len);
            if (strcmp(n.label, r->name) == 0 && !known) {
                // The same two steps, in the same order, as for a live address message.
                arp_script(r->name, "restore");
                classify_add(r, n.net, n.len);
            }
        }
        bracket_end();
    }
}

} // namespace ifw
