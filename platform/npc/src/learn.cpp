// The learning path: the NP's ingress of a frame, the learn indication it
// makes, and the datagram channel that carries indications to the learner.

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "sim.h"

#pragma GCC visibility push(default)
#include "nplearn.h"
#pragma GCC visibility pop

// Runs a frame through the simulated NP's ingress and tells the learner of a source address not
// known on that port. npsim_frame looks up the port, the VLAN and the FDB entry under the NP's
// lock, fills a message, and sends it once the lock is released. Each message is one datagram on a
// local socket, which the learner binds with npc_learn_open, drains with npc_learn_read and ends
// with npc_learn_close. Nothing is kept for a learner that is not listening.
static_assert(offsetof(npc_learn_ind_t, port) == 2);
static_assert(offsetof(npc_learn_ind_t, npport) == 4);
// The time and the entry start at 6 and 10, which are not multiples of four, so they are moved
// with memcpy and not read as whole integers in place.
static_assert(offsetof(npc_learn_ind_t, time) == 6);
static_assert(offsetof(npc_learn_ind_t, entry) == 10);
static_assert(sizeof(npc_learn_ind_t) == 16);
static_assert(offsetof(npc_learn_msg_t, head) == 16);
static_assert(sizeof(npc_learn_msg_t) == 32);

namespace {

sockaddr_un channel_address()
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    static_assert(sizeof NPC_LEARN_PATH <= sizeof a.sun_path);
    memcpy(a.sun_path, NPC_LEARN_PATH, sizeof NPC_LEARN_PATH);
    return a;
}

// Bridge port of an NP port: 1-10 keep their number, 11-74 are 101-164.
int bridge_port(int npport) { return npport <= 10 ? npport : npport + 90; }

// Undoes bridge_port: 101 gives 11 and 164 gives 74. Port 0 and the gap from 11 to 100 belong to
// no NP port here and give -1.
int np_port_of(int port)
{
    if (port >= 1 && port <= 10)
        return port;
    if (port >= 101 && port <= 164)
        return port - 90;
    return -1;
}

// Frame fields are big-endian: the bytes 0x81 and 0x00 give 0x8100.
uint16_t word_at(const uint8_t *b, int at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

// The VID the NP gives a frame on a port, 0 for none.
uint16_t frame_vid(const npsim_port_t &p, const uint8_t head[16])
{
    constexpr uint32_t kTagged = 0x0040, kUntagged = 0x0010;
    if ((p.p_flag & kTagged) && word_at(head, 12) == p.tagtype) {
        // The low 12 bits of the tag are the VID. A tag with VID 0 carries only a priority, so
        // such a frame is treated as untagged below.
        const uint16_t vid = word_at(head, 14) & 0x0FFF;
        if (vid)
            return vid;
    }
    return (p.p_flag & kUntagged) ? p.pvid : 0;
}

// Sends the message to the learner; false when none listens.
bool deliver(const npc_learn_msg_t &msg)
{
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const sockaddr_un a = channel_address();
    // Without waiting, a full queue makes the send fail, so a slow learner costs messages but does
    // not stall the sender.
    const bool sent = sendto(fd, &msg, sizeof msg, MSG_DONTWAIT, reinterpret_cast<const sockaddr *>(&a),
                             sizeof a) == static_cast<ssize_t>(sizeof msg);
    close(fd);
    return sent;
}

}  // namespace

uint32_t npc_learn_time(const npc_learn_ind_t *ind)
{
    uint32_t v;
    memcpy(&v, ind->time, 4);
    return v;
}

int32_t npc_learn_entry(const npc_learn_ind_t *ind)
{
    int32_t v;
    memcpy(&v, ind->entry, 4);
    return v;
}

void npc_learn_fill(npc_learn_ind_t *ind, int port, int npport, uint32_t time, int32_t entry)
{
    // Cleared first so that the trailing bytes 14 and 15, which no assignment below sets, do not
    // carry stray memory to the learner.
    memset(ind, 0, sizeof *ind);
    ind->code = NPC_LEARN_CODE;
    ind->port = static_cast<uint16_t>(port);
    ind->npport = static_cast<uint16_t>(npport);
    memcpy(ind->time, &time, 4);
    memcpy(ind->entry, &entry, 4);
}

int npc_learn_open(void)
{
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const sockaddr_un a = channel_address();
    // A socket file left behind would make bind fail. This also means that a second open takes the
    // path away from the first.
    unlink(NPC_LEARN_PATH);
    if (bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int npc_learn_read(int fd, npc_learn_msg_t *msg)
{
    for (;;) {
        // MSG_TRUNC returns the datagram's real length, so one that is too long fails the size
        // test and does not pass for a whole message.
        const ssize_t n = recv(fd, msg, sizeof *msg, MSG_TRUNC);
        if (n == static_cast<ssize_t>(sizeof *msg))
            return 1;
        if (n >= 0)
            continue;  // not one of ours
        if (errno == EINTR)
            continue;
        // The socket does not block, so 0 tells the caller that the queue is empty for now.
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

void npc_learn_close(int fd)
{
    if (fd < 0)
        return;
    close(fd);
    unlink(NPC_LEARN_PATH);
}

using namespace npsim;

int npsim_frame(int port, const uint8_t head[16], npc_learn_msg_t *out)
{
    const int npport = np_port_of(port);
    if (npport < 0 || !head)
        return -1;
    npc_learn_msg_t msg;
    {
        Lock lock;
        if (!lock.ok())
            return -1;
        npsim_state_t &st = lock.state();
        const npsim_port_t &p = st.ports[npport];
        if (!p.exists)
            return -1;
        const int v = vlan_lookup(st, frame_vid(p, head));
        if (v < 0)
            return NPSIM_FRAME_NOVLAN;
        const npsim_vlan_t &vlan = st.vlans[v];
        const uint8_t *src = head + 6;
        const int i = fdb_lookup(st.fdb, vlan.fid, src);
        // Only a hit on the same port refreshes the entry. An address held on another port has
        // moved, and goes on to the learner with its old entry number.
        if (i >= 0 && st.fdb.entries[i].npport == npport) {
            st.fdb.entries[i].last_hit = st.clock_ms;
            return NPSIM_FRAME_KNOWN;
        }
        // This comes after the lookup, so known addresses are still refreshed in a VLAN with
        // learning off.
        if (vlan.flag & NPC_VL_LEARNING_OFF)
            return NPSIM_FRAME_NOLEARN;
        const int32_t entry = i >= 0 ? static_cast<int32_t>(st.fdb.entries[i].entry) : -1;
        npc_learn_fill(&msg.ind, bridge_port(npport), npport, st.clock_ms, entry);
        memcpy(msg.head, head, sizeof msg.head);
    }
    // Copied before the send, so the caller has the message even when it is dropped; other results
    // leave out untouched.
    if (out)
        *out = msg;
    return deliver(msg) ? NPSIM_FRAME_LEARN : NPSIM_FRAME_DROPPED;
}
