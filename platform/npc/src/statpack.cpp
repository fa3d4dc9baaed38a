// The statistics pack: the octet words of many objects of one kind in one
// command, read from the counter store (counters.h), and the test
// interface that sets and advances just those words.
//
// A pack's buffer carries, after the command, its items (4 bytes each),
// then room for two values an item, then one failure byte an item. An item
// that names no object of its kind answers a non-zero failure byte and
// zeros; the others answer their words.

#include "counters.h"

namespace npsim {
namespace {

constexpr uint16_t kPack = kind_of(kStatpack, 0);

struct Args {
    int32_t kind;
    int32_t type;
    int32_t count;
};

// A target's numbers: ether {port}, portvlan {port, vid}, classify {port,
// class}, class {stream, port, class}.
struct Keys {
    int32_t k[3];
};

bool class_ok(int32_t cls) { return cls >= 0 && cls <= 7; }

// The stream identifier of (port 1-4, stream 1-256), or -1.
int32_t stream_id(int32_t stream, int32_t port)
{
    if (port < 1 || port > 4 || stream < 1 || stream > 256)
        return -1;
    return 256 * (port - 1) + (stream - 1);
}

// The width mask of a target's words: the Ethernet ports 1 and 2 count 31
// bits.
uint32_t width_mask(int kind, const Keys &k)
{
    return kind == NPC_PACK_ETHER && (k.k[0] == 1 || k.k[0] == 2) ? 0x7FFFFFFFu : 0xFFFFFFFFu;
}

// Where a target's octet words are; `in` or `out` null for the side it
// lacks. False when the target names no object (or, writing, no room).
bool words_of(npsim_counters_t &c, int kind, const Keys &k, bool write, uint32_t *&in, uint32_t *&out)
{
    in = out = nullptr;
    switch (kind) {
    case NPC_PACK_ETHER: {
        uint32_t *w = ether_counters(c, k.k[0]);
        if (!w)
            return false;
        in = w + kEtherInOctets;
        out = w + kEtherOutOctets;
        return true;
    }
    case NPC_PACK_PORTVLAN: {
        // Reading a pair never set must not take a slot for it.
        uint32_t *w = write ? pv_counters_take(c, k.k[1], k.k[0])
                            : const_cast<uint32_t *>(pv_counters(c, k.k[1], k.k[0]));
        if (!w)
            return false;
        in = w + kPvInOctets;
        out = w + kPvOutOctets;
        return true;
    }
    case NPC_PACK_CLASSIFY: {
        uint32_t *w = port_counters(c, k.k[0]);
        if (!w || !class_ok(k.k[1]))
            return false;
        in = w + kPortClasses + kPortClassWords * k.k[1];
        return true;
    }
    case NPC_PACK_CLASS: {
        const int32_t id = stream_id(k.k[0], k.k[1]);
        uint32_t *w = id < 0 ? nullptr : stream_counters(c, id);
        if (!w || !class_ok(k.k[2]))
            return false;
        out = w + kStreamClassWords * k.k[2] + kStreamOutOctets;
        return true;
    }
    }
    return false;
}

// The target an item names.
Keys keys_of(int kind, const unsigned char *item)
{
    uint16_t w01;
    memcpy(&w01, item, 2);
    switch (kind) {
    case NPC_PACK_ETHER: return {{item[0], 0, 0}};
    case NPC_PACK_PORTVLAN: return {{item[2], w01, 0}};
    case NPC_PACK_CLASSIFY: return {{item[0], item[1], 0}};
    default: return {{w01, item[2], item[3]}};
    }
}

int32_t apply_pack(npsim_state_t &st, npc_cmd &c)
{
    const Args a = cmd_args<Args>(c);
    if (a.kind < NPC_PACK_ETHER || a.kind > NPC_PACK_CLASS || a.type < NPC_PACK_IN ||
        a.type > NPC_PACK_INOUT)
        return NPC_ERR_ARG;
    unsigned char *items = cmd_extra(c);
    unsigned char *values = items + 4 * a.count;
    uint8_t *failures = values + 8 * a.count;
    for (int32_t i = 0; i < a.count; ++i) {
        const Keys k = keys_of(a.kind, items + 4 * i);
        uint32_t *in, *out;
        const bool ok = words_of(st.counters, a.kind, k, false, in, out);
        const uint32_t mask = width_mask(a.kind, k);
        const uint32_t vin = ok && in ? *in & mask : 0, vout = ok && out ? *out & mask : 0;
        uint32_t v[2] = {vin, vout};
        if (a.type == NPC_PACK_IN)
            v[0] = a.kind == NPC_PACK_CLASS ? vout : vin;
        else if (a.type == NPC_PACK_OUT)
            v[0] = a.kind == NPC_PACK_CLASSIFY ? vin : vout;
        if (a.type == NPC_PACK_INOUT)
            memcpy(values + 8 * i, v, 8);
        else
            memcpy(values + 4 * i, v, 4);
        failures[i] = ok ? 0 : 1;
    }
    c.reply[0] = static_cast<uint32_t>(a.count);
    return 0;
}

void format_pack(const npc_cmd &c, Text &t)
{
    const Args a = cmd_args<Args>(c);
    t.add(" %d %d %d", a.kind, a.type, a.count);
}

const KindRow rows[] = {
    {"get_statis_pack", apply_pack, format_pack},
};

}  // namespace

const FamilyTable statpack_family = {rows, 1};

}  // namespace npsim

using namespace npsim;

npc_cmd_t *npc_mk_get_statis_pack(int kind, int type, const void *items, int count)
{
    if (!items || count < 1 || count > NPC_PACK_MAX_ITEMS)
        return nullptr;
    npc_cmd *c = cmd_new(kPack, 13u * static_cast<size_t>(count));
    if (!c)
        return nullptr;
    const Args a = {kind, type, count};
    memcpy(c->args, &a, sizeof a);
    memcpy(cmd_extra(*c), items, 4u * static_cast<size_t>(count));
    return c;
}

int npc_rd_get_statis_pack(const npc_cmd_t *cmd, int type, int *count, const uint32_t **values,
                           const uint8_t **failures)
{
    *count = 0;
    *values = nullptr;
    *failures = nullptr;
    if (!cmd_valid(cmd) || cmd->kind != kPack || cmd->status != 0)
        return -1;
    const Args a = cmd_args<Args>(*cmd);
    if (a.type != type)
        return -1;
    const unsigned char *base = cmd_extra(*cmd) + 4 * a.count;
    *count = static_cast<int>(cmd->reply[0]);
    *values = reinterpret_cast<const uint32_t *>(base);
    *failures = base + 8 * a.count;
    return 0;
}

int npsim_octets_kind(const char *word, int *nkeys)
{
    static constexpr struct {
        const char *word;
        int kind;
        int keys;
    } kTargets[] = {
        {"ether", NPC_PACK_ETHER, 1},
        {"portvlan", NPC_PACK_PORTVLAN, 2},
        {"classify", NPC_PACK_CLASSIFY, 2},
        {"class", NPC_PACK_CLASS, 3},
    };
    for (const auto &t : kTargets) {
        if (word && strcmp(word, t.word) == 0) {
            *nkeys = t.keys;
            return t.kind;
        }
    }
    return -1;
}

int npsim_octets_set(int kind, const int32_t *keys, uint32_t in, uint32_t out, int add)
{
    Lock lock;
    if (!lock.ok())
        return -1;
    Keys k = {{keys[0], kind > NPC_PACK_ETHER ? keys[1] : 0, kind == NPC_PACK_CLASS ? keys[2] : 0}};
    uint32_t *win, *wout;
    if (!words_of(lock.state().counters, kind, k, true, win, wout))
        return -1;
    const uint32_t mask = width_mask(kind, k);
    if (win)
        *win = ((add ? *win : 0) + in) & mask;
    if (wout)
        *wout = ((add ? *wout : 0) + out) & mask;
    return 0;
}

int npsim_octets_get(int kind, const int32_t *keys, uint32_t *in, uint32_t *out)
{
    Lock lock;
    if (!lock.ok())
        return -1;
    Keys k = {{keys[0], kind > NPC_PACK_ETHER ? keys[1] : 0, kind == NPC_PACK_CLASS ? keys[2] : 0}};
    uint32_t *win, *wout;
    if (!words_of(lock.state().counters, kind, k, false, win, wout))
        return -1;
    const uint32_t mask = width_mask(kind, k);
    *in = win ? *win & mask : 0;
    *out = wout ? *wout & mask : 0;
    return 0;
}

int npsim_octets_list(FILE *f)
{
    Lock lock;
    if (!lock.ok())
        return -1;
    npsim_counters_t &c = lock.state().counters;
    for (int32_t p = 1; p <= NPSIM_ETHERS; ++p) {
        const uint32_t *w = c.ether[p - 1];
        const uint32_t mask = p <= 2 ? 0x7FFFFFFFu : 0xFFFFFFFFu;
        if ((w[kEtherInOctets] | w[kEtherOutOctets]) & mask)
            fprintf(f, "ether %d %u %u\n", p, w[kEtherInOctets] & mask, w[kEtherOutOctets] & mask);
    }
    for (uint32_t i = 0; i < c.npairs && i < NPSIM_PV_PAIRS; ++i) {
        const npsim_pv_counters_t &pv = c.pv[i];
        if (pv.words[kPvInOctets] | pv.words[kPvOutOctets])
            fprintf(f, "portvlan %u %u %u %u\n", pv.port, pv.vid, pv.words[kPvInOctets], pv.words[kPvOutOctets]);
    }
    for (int32_t slot = 0; slot < NPSIM_BPORTS; ++slot) {
        const int32_t port = slot < 10 ? slot + 1 : slot + 91;
        for (int cls = 0; cls < 8; ++cls) {
            const uint32_t v = c.port[slot][kPortClasses + kPortClassWords * cls];
            if (v)
                fprintf(f, "classify %d %d %u 0\n", port, cls, v);
        }
    }
    for (int32_t id = 0; id < NPSIM_STREAMS; ++id) {
        for (int cls = 0; cls < 8; ++cls) {
            const uint32_t v = c.stream[id][kStreamClassWords * cls + kStreamOutOctets];
            if (v)
                fprintf(f, "class %d %d %d 0 %u\n", id % 256 + 1, id / 256 + 1, cls, v);
        }
    }
    return 0;
}
