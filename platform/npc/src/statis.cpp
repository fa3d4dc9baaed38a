// The statistics family: the counter queries answered from the counter
// store (counters.h), and the clearing of counter families.
//
// A query's reply is the key's words copied into the command's extra bytes;
// its decoder points into them. A number that is not a key of the family
// is refused (NPC_ERR_ARG); a key never set answers zeros.

#include "counters.h"

namespace npsim {
namespace {

// Each query runs in three steps: an npc_mk function builds a command with its keys and enough
// room for the reply, the apply function of its row fills that room from the counter store, and
// the npc_rd function hands out a pointer into it. The pointer is therefore good only while the
// command lives. The position in this enum ties the steps together: it forms the command's kind
// and indexes both the reply sizes and the row table, so all three must keep one order.
enum Row : uint16_t {
    kGetPhStatis,
    kGetPhStatisOctet,
    kGetPortStatis,
    kGetPortStatisOctet,
    kGetPvStatis,
    kGetPvStatisOctet,
    kGetStreamStatis,
    kGetStreamStatisOctet,
    kGetL3Statis,
    kGetFbMeminfo,
    kClearStatis,
    kRows
};
constexpr uint16_t kind(Row r) { return kind_of(kStatis, r); }

// What the two numbers mean depends on the row: `a` is an ether, port, VLAN, stream or L3
// interface number, or the clear mask; `b` is the count for the ether octets and the port for the
// VLAN pairs.
struct Args {
    int32_t a;
    int32_t b;
};

// The reply's size of each query, in bytes.
constexpr size_t kReplyBytes[kRows] = {
    sizeof(npc_ph_statis_t),
    NPSIM_ETHERS * sizeof(npc_octet_pair_t),
    4 * NPSIM_PORT_WORDS,
    8 * sizeof(uint32_t),
    sizeof(npc_pv_statis_t),
    sizeof(npc_octet_pair_t),
    4 * NPSIM_STREAM_WORDS,
    8 * sizeof(uint32_t),
    sizeof(npc_l3_statis_t),
    4 * NPSIM_MEMINFO_WORDS,
    0,
};

uint32_t *reply_words(npc_cmd &c) { return reinterpret_cast<uint32_t *>(cmd_extra(c)); }

// Copies a whole key's words into the reply.
int32_t copy_reply(npc_cmd &c, const uint32_t *words, Row r)
{
    // The counter lookups answer null for a number outside their family, so the callers can pass
    // their result straight in without a check of their own.
    if (!words)
        return NPC_ERR_ARG;
    // make() reserved exactly this many bytes for the same row, so `r` must be the row of the
    // command being applied; a larger row's size would write past the buffer.
    memcpy(cmd_extra(c), words, kReplyBytes[r]);
    return 0;
}

int32_t apply_ph(npsim_state_t &st, npc_cmd &c)
{
    return copy_reply(c, ether_counters(st.counters, cmd_args<Args>(c).a), kGetPhStatis);
}

int32_t apply_ph_octet(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<Args>(c);
    // The whole run first..first+count-1 must lie within 1..NPSIM_ETHERS, because the loop below
    // uses each lookup's result without a null check. First 3 with count 2 covers ethers 3 and 4.
    if (a.a < 1 || a.b < 1 || a.b > NPSIM_ETHERS || a.a + a.b - 1 > NPSIM_ETHERS)
        return NPC_ERR_ARG;
    uint32_t *out = reply_words(c);
    for (int32_t i = 0; i < a.b; ++i) {
        const uint32_t *w = ether_counters(st.counters, a.a + i);
        // Pairs are interleaved to match npc_octet_pair_t: for first 3 and count 2, words 0 and 1
        // are ether 3's in and out, words 2 and 3 are ether 4's.
        out[2 * i] = w[kEtherInOctets];
        out[2 * i + 1] = w[kEtherOutOctets];
    }
    // The buffer has room for every ether, so the decoder needs this count to know how many pairs
    // were filled.
    c.reply[0] = static_cast<uint32_t>(a.b);
    return 0;
}

int32_t apply_port(npsim_state_t &st, npc_cmd &c)
{
    return copy_reply(c, port_counters(st.counters, cmd_args<Args>(c).a), kGetPortStatis);
}

int32_t apply_port_octet(npsim_state_t &st, npc_cmd &c)
{
    const uint32_t *w = port_counters(st.counters, cmd_args<Args>(c).a);
    if (!w)
        return NPC_ERR_ARG;
    // The first word of each class block is its octet count; class 2, for example, is read at
    // kPortClasses + 2 * kPortClassWords. The eight scattered words become one dense array.
    for (int k = 0; k < 8; ++k)
        reply_words(c)[k] = w[kPortClasses + k * kPortClassWords];
    return 0;
}

int32_t apply_pv(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<Args>(c);
    // The VLAN comes first and the port second, the order in which the npc_mk functions store
    // them.
    return copy_reply(c, pv_counters(st.counters, a.a, a.b), kGetPvStatis);
}

int32_t apply_pv_octet(npsim_state_t &st, npc_cmd &c)
{
    auto a = cmd_args<Args>(c);
    const uint32_t *w = pv_counters(st.counters, a.a, a.b);
    if (!w)
        return NPC_ERR_ARG;
    reply_words(c)[0] = w[kPvInOctets];
    reply_words(c)[1] = w[kPvOutOctets];
    return 0;
}

int32_t apply_stream(npsim_state_t &st, npc_cmd &c)
{
    return copy_reply(c, stream_counters(st.counters, cmd_args<Args>(c).a), kGetStreamStatis);
}

int32_t apply_stream_octet(npsim_state_t &st, npc_cmd &c)
{
    const uint32_t *w = stream_counters(st.counters, cmd_args<Args>(c).a);
    if (!w)
        return NPC_ERR_ARG;
    // A stream's words are class blocks from word 0 on, with no leading part as a port has, so the
    // octet word is found by its offset inside each block.
    for (int k = 0; k < 8; ++k)
        reply_words(c)[k] = w[k * kStreamClassWords + kStreamOutOctets];
    return 0;
}

int32_t apply_l3(npsim_state_t &st, npc_cmd &c)
{
    return copy_reply(c, l3_counters(st.counters, cmd_args<Args>(c).a), kGetL3Statis);
}

int32_t apply_meminfo(npsim_state_t &st, npc_cmd &c)
{
    // The argument of this query plays no part in the answer; it is carried for the trace text
    // alone.
    return copy_reply(c, meminfo_counters(st.counters), kGetFbMeminfo);
}

int32_t apply_clear(npsim_state_t &st, npc_cmd &c)
{
    // The mask travelled as a signed number; the cast brings back the same 32 bits, so the top bit
    // is usable too.
    counters_clear(st.counters, static_cast<uint32_t>(cmd_args<Args>(c).a));
    return 0;
}

void format_one(const npc_cmd &c, Text &t) { t.add(" %d", cmd_args<Args>(c).a); }
void format_two(const npc_cmd &c, Text &t)
{
    auto a = cmd_args<Args>(c);
    t.add(" %d %d", a.a, a.b);
}
void format_mask(const npc_cmd &c, Text &t) { t.add(" 0x%x", static_cast<uint32_t>(cmd_args<Args>(c).a)); }

// The array is sized by kRows, so a row left out still compiles and leaves null pointers at the
// end, while one out of place runs the wrong handler.
const KindRow rows[kRows] = {
    {"get_ph_statis", apply_ph, format_one},
    {"get_ph_statis_octet", apply_ph_octet, format_two},
    {"get_port_statis", apply_port, format_one},
    {"get_port_statis_octet", apply_port_octet, format_one},
    {"get_pv_statis", apply_pv, format_two},
    {"get_pv_statis_octet", apply_pv_octet, format_two},
    {"get_stream_statis", apply_stream, format_one},
    {"get_stream_statis_octet", apply_stream_octet, format_one},
    {"get_l3_statis", apply_l3, format_one},
    {"get_fb_meminfo", apply_meminfo, format_one},
    {"clear_statis", apply_clear, format_mask},
};

// Queries with a single key leave `b` zero. Null comes back when no command could be had, and the
// npc_mk functions pass that on to their caller.
npc_cmd *make(Row r, int32_t a, int32_t b = 0)
{
    // The reply's room is set aside now because the apply functions write in place; clearing has
    // no reply and asks for 0 bytes.
    npc_cmd *c = cmd_new(kind(r), kReplyBytes[r]);
    if (c) {
        const Args args{a, b};
        memcpy(c->args, &args, sizeof args);
    }
    return c;
}

// The reply of an answered query of kind `r`, or null.
template <class T>
const T *reply_of(const npc_cmd_t *cmd, Row r)
{
    // Validity is tested first since the other two tests read the command. The kind test keeps one
    // query's bytes from being read as another's type, and a non-zero status means there is no
    // reply to read.
    if (!cmd_valid(cmd) || cmd->kind != kind(r) || cmd->status != 0)
        return nullptr;
    return reinterpret_cast<const T *>(cmd_extra(*cmd));
}

// Points `out` at the reply; 0, or -1 with `out` null.
template <class T>
int read_reply(const npc_cmd_t *cmd, Row r, const T **out)
{
    const T *p = reply_of<T>(cmd, r);
    // Written on failure as well, so a caller's old pointer does not survive. A null `out` just
    // tests whether the command was answered.
    if (out)
        *out = p;
    return p ? 0 : -1;
}

}  // namespace

const FamilyTable statis_family = {rows, kRows};

}  // namespace npsim

using namespace npsim;

npc_cmd_t *npc_mk_get_ph_statis(int ether) { return make(kGetPhStatis, ether); }
npc_cmd_t *npc_mk_get_ph_statis_octet(int first, int count) { return make(kGetPhStatisOctet, first, count); }
npc_cmd_t *npc_mk_get_port_statis(int port) { return make(kGetPortStatis, port); }
npc_cmd_t *npc_mk_get_port_statis_octet(int port) { return make(kGetPortStatisOctet, port); }
npc_cmd_t *npc_mk_get_pv_statis(int vid, int port) { return make(kGetPvStatis, vid, port); }
npc_cmd_t *npc_mk_get_pv_statis_octet(int vid, int port) { return make(kGetPvStatisOctet, vid, port); }
npc_cmd_t *npc_mk_get_stream_statis(int stream) { return make(kGetStreamStatis, stream); }
npc_cmd_t *npc_mk_get_stream_statis_octet(int stream) { return make(kGetStreamStatisOctet, stream); }
npc_cmd_t *npc_mk_get_l3_statis(int l3if) { return make(kGetL3Statis, l3if); }
npc_cmd_t *npc_mk_get_fb_meminfo(int arg) { return make(kGetFbMeminfo, arg); }
npc_cmd_t *npc_mk_clear_statis(uint32_t mask) { return make(kClearStatis, static_cast<int32_t>(mask)); }

int npc_rd_get_ph_statis(const npc_cmd_t *cmd, const npc_ph_statis_t **out)
{
    return read_reply(cmd, kGetPhStatis, out);
}

int npc_rd_get_ph_statis_octet(const npc_cmd_t *cmd, const npc_octet_pair_t **pairs, int *count)
{
    int rc = read_reply(cmd, kGetPhStatisOctet, pairs);
    // reply[0] may be read only after read_reply succeeded, since `cmd` need not be a valid
    // command before that; otherwise the count is 0.
    if (count)
        *count = rc == 0 ? static_cast<int>(cmd->reply[0]) : 0;
    return rc;
}

int npc_rd_get_port_statis(const npc_cmd_t *cmd, const npc_port_statis_t **port, const npc_class_statis_t **classes)
{
    const npc_port_statis_t *p = reply_of<npc_port_statis_t>(cmd, kGetPortStatis);
    if (port)
        *port = p;
    // The class blocks follow the port's own part directly in the copied words, so this relies on
    // npc_port_statis_t being exactly as long as the words ahead of kPortClasses.
    if (classes)
        *classes = p ? reinterpret_cast<const npc_class_statis_t *>(p + 1) : nullptr;
    return p ? 0 : -1;
}

int npc_rd_get_port_statis_octet(const npc_cmd_t *cmd, const uint32_t **octets)
{
    return read_reply(cmd, kGetPortStatisOctet, octets);
}

int npc_rd_get_pv_statis(const npc_cmd_t *cmd, const npc_pv_statis_t **out)
{
    return read_reply(cmd, kGetPvStatis, out);
}

int npc_rd_get_pv_statis_octet(const npc_cmd_t *cmd, const npc_octet_pair_t **out)
{
    return read_reply(cmd, kGetPvStatisOctet, out);
}

int npc_rd_get_stream_statis(const npc_cmd_t *cmd, const npc_stream_class_statis_t **classes)
{
    return read_reply(cmd, kGetStreamStatis, classes);
}

int npc_rd_get_stream_statis_octet(const npc_cmd_t *cmd, const uint32_t **octets)
{
    return read_reply(cmd, kGetStreamStatisOctet, octets);
}

int npc_rd_get_l3_statis(const npc_cmd_t *cmd, const npc_l3_statis_t **out)
{
    return read_reply(cmd, kGetL3Statis, out);
}

int npc_rd_get_fb_meminfo(const npc_cmd_t *cmd, const npc_fb_pool_t **pools)
{
    const uint32_t *w = reply_of<uint32_t>(cmd, kGetFbMeminfo);
    if (pools)
        *pools = w ? reinterpret_cast<const npc_fb_pool_t *>(w + kMeminfoPools) : nullptr;
    // Success returns the stored status word rather than a plain 0, so a caller must not treat a
    // non-zero result as a failed read in the way it can with the other decoders.
    return w ? static_cast<int>(w[kMeminfoStatus]) : -1;
}
