// The FDB family: entries keyed by (FID, MAC) in a chained hash over a fixed
// table of NPSIM_FDB_CAPACITY entries, with a free list; all links are entry
// indexes.

#include "sim.h"

// The add request as the database builds it (20 bytes).
static_assert(offsetof(npc_fdb_add_req_t, flag) == 0);
static_assert(offsetof(npc_fdb_add_req_t, one) == 1);
static_assert(offsetof(npc_fdb_add_req_t, fid) == 2);
static_assert(offsetof(npc_fdb_add_req_t, mac) == 4);
static_assert(offsetof(npc_fdb_add_req_t, npport) == 10);
static_assert(offsetof(npc_fdb_add_req_t, entry) == 12);
static_assert(offsetof(npc_fdb_add_req_t, zero) == 16);
static_assert(offsetof(npc_fdb_add_req_t, npport2) == 18);
static_assert(sizeof(npc_fdb_add_req_t) == 20);

namespace npsim {
namespace {

enum Row : uint16_t { kAddFdb, kRemoveFdb, kFindFdb, kRows };
constexpr uint16_t kind(Row r) { return kind_of(kFdb, r); }

struct KeyArgs {
    uint16_t fid;
    uint8_t mac[6];
};

// The bucket of (FID, MAC): a hash of the FID and the first five bytes picks
// a run of sixteen buckets and the last byte's low half the bucket in it, so
// addresses that differ only there (a block of group addresses, a vendor's
// consecutive stations) sit side by side instead of on as many pages.
uint32_t bucket_of(uint16_t fid, const uint8_t mac[6])
{
    static_assert(NPSIM_FDB_BUCKETS % 16 == 0);
    uint32_t h = 2166136261u;
    auto mix = [&h](uint8_t b) { h = (h ^ b) * 16777619u; };
    mix(static_cast<uint8_t>(fid >> 8));
    mix(static_cast<uint8_t>(fid));
    for (int i = 0; i < 5; ++i)
        mix(mac[i]);
    h ^= h >> 15; // fold the high bits in: the low ones of FNV mix little
    return (h % (NPSIM_FDB_BUCKETS / 16)) * 16 + (mac[5] & 0x0fu);
}

int32_t apply_add(npsim_state_t &st, npc_cmd &c)
{
    auto r = cmd_args<npc_fdb_add_req_t>(c);
    npsim_fdb_t &fdb = st.fdb;
    int i = fdb_lookup(fdb, r.fid, r.mac);
    if (i < 0) {
        if (fdb.free_head < 0)
            return NPC_ERR_FULL;
        i = fdb.free_head;
        npsim_fdb_entry_t &e = fdb.entries[i];
        fdb.free_head = e.next;
        int32_t &head = fdb.buckets[bucket_of(r.fid, r.mac)];
        e = npsim_fdb_entry_t{};
        e.in_use = 1;
        e.fid = r.fid;
        memcpy(e.mac, r.mac, 6);
        e.next = head;
        head = i;
        fdb.count++;
    }
    npsim_fdb_entry_t &e = fdb.entries[i];
    e.flag = r.flag;
    e.npport = r.npport;
    e.entry = r.entry;
    e.npport2 = r.npport2;
    e.last_hit = st.clock_ms;
    return 0;
}

void format_add(const npc_cmd &c, Text &t)
{
    auto r = cmd_args<npc_fdb_add_req_t>(c);
    t.add(" 0x%x %u 0x%x ", r.flag, r.one, r.fid);
    t.mac(r.mac);
    t.add(" %u %u %u %u", r.npport, r.entry, r.zero, r.npport2);
}

int32_t apply_remove(npsim_state_t &st, npc_cmd &c)
{
    auto k = cmd_args<KeyArgs>(c);
    npsim_fdb_t &fdb = st.fdb;
    int32_t *link = &fdb.buckets[bucket_of(k.fid, k.mac)];
    while (*link >= 0) {
        npsim_fdb_entry_t &e = fdb.entries[*link];
        if (e.fid == k.fid && memcmp(e.mac, k.mac, 6) == 0) {
            int32_t i = *link;
            *link = e.next;
            e = npsim_fdb_entry_t{};
            e.next = fdb.free_head;
            fdb.free_head = i;
            fdb.count--;
            return 0;
        }
        link = &e.next;
    }
    return NPC_ERR_NOENTRY;
}

// Reply: 0 or 1 (held or not), NP time, npport, entry, flag, last hit.
int32_t apply_find(npsim_state_t &st, npc_cmd &c)
{
    auto k = cmd_args<KeyArgs>(c);
    int i = fdb_lookup(st.fdb, k.fid, k.mac);
    c.reply[1] = st.clock_ms;
    if (i < 0) {
        c.reply[0] = 1;
        return 0;
    }
    const npsim_fdb_entry_t &e = st.fdb.entries[i];
    c.reply[0] = 0;
    c.reply[2] = e.npport;
    c.reply[3] = e.entry;
    c.reply[4] = e.flag;
    c.reply[5] = e.last_hit;
    return 0;
}

void format_key(const npc_cmd &c, Text &t)
{
    auto k = cmd_args<KeyArgs>(c);
    t.add(" 0x%x ", k.fid);
    t.mac(k.mac);
}

const KindRow rows[kRows] = {
    {"addFDB", apply_add, format_add},
    {"removeFDB", apply_remove, format_key},
    {"findFDB", apply_find, format_key},
};

npc_cmd *key_cmd(Row r, uint16_t fid, const uint8_t mac[6])
{
    if (!mac)
        return nullptr;
    KeyArgs k{fid, {}};
    memcpy(k.mac, mac, 6);
    return cmd_make(kind(r), k);
}

// A decoder's command: valid, of the kind, answered with success.
bool answered(const npc_cmd *c, Row r)
{
    return cmd_valid(c) && c->kind == kind(r) && c->status == 0;
}

}  // namespace

const FamilyTable fdb_family = {rows, kRows};

void fdb_reset(npsim_fdb_t &fdb)
{
    memset(&fdb, 0, sizeof fdb);
    for (int32_t &b : fdb.buckets)
        b = -1;
    for (int32_t i = 0; i < NPSIM_FDB_CAPACITY; ++i)
        fdb.entries[i].next = i + 1 < NPSIM_FDB_CAPACITY ? i + 1 : -1;
    fdb.free_head = 0;
}

int fdb_lookup(const npsim_fdb_t &fdb, uint16_t fid, const uint8_t mac[6])
{
    for (int32_t i = fdb.buckets[bucket_of(fid, mac)]; i >= 0; i = fdb.entries[i].next) {
        const npsim_fdb_entry_t &e = fdb.entries[i];
        if (e.fid == fid && memcmp(e.mac, mac, 6) == 0)
            return i;
    }
    return -1;
}

}  // namespace npsim

using namespace npsim;

npc_cmd_t *npc_mk_addFDB(const npc_fdb_add_req_t *req)
{
    return req ? cmd_make(kind(kAddFdb), *req) : nullptr;
}

int npc_rd_addFDB(const npc_cmd_t *cmd) { return answered(cmd, kAddFdb) ? 0 : -1; }

npc_cmd_t *npc_mk_removeFDB(uint16_t fid, const uint8_t mac[6]) { return key_cmd(kRemoveFdb, fid, mac); }

int npc_rd_removeFDB(const npc_cmd_t *cmd) { return answered(cmd, kRemoveFdb) ? 0 : -1; }

npc_cmd_t *npc_mk_findFDB(uint16_t fid, const uint8_t mac[6]) { return key_cmd(kFindFdb, fid, mac); }

int npc_rd_findFDB(const npc_cmd_t *cmd, uint32_t out[6])
{
    if (!out || !answered(cmd, kFindFdb))
        return -1;
    memcpy(out, cmd->reply, 6 * sizeof(uint32_t));
    return 0;
}
