// Forwarding entries: the fil free list, the MAC hash chains, local entries,
// single and bulk deletion, and the NP steps of the entries.
#include <cstring>

#include "fdb.h"
#include "port.h"

namespace tarn::db {

namespace {

constexpr int kJoinedRemovals = 40;   // NP removals joined into one command
constexpr int kSetsPerPause = 10;     // sets of removals between pauses

// Keeps the table's and the header's counters in step for one record, with delta +1 after linking
// and -1 after unlinking. It reads fil_type and fil_permit from the record, so both must still
// hold the values the entry was counted with.
void count(Db &db, FdbTable &t, const FilRec &f, int delta)
{
    t.nfil += delta;
    if (f.fil_type == kFilDynamic)
        t.nfil_d += delta;
    Header &h = db.hdr();
    // A fil_permit of 1 counts as system, and other values count as user. The header's totals run
    // across tables, and add_fdbentry_local compares h.nfil_usr with the user-area limit, so a
    // missed count here would shift that limit.
    if (f.fil_permit == 1) {
        t.nfil_sys += delta;
        h.nfil_sys += delta;
    } else {
        t.nfil_usr += delta;
        h.nfil_usr += delta;
    }
}

// Evicts one dynamic entry to make room: from `t` when it holds dynamic
// entries, else from the first VLAN, in VID order, that does.
void make_room(Db &db, FdbTable &t)
{
    FdbTable *victim = t.nfil_d ? &t : nullptr;
    // The !victim test ends the walk at the first VLAN with dynamic entries, and skips it
    // altogether when t already qualified.
    for (VlanRec *v = VlanT::List::at(db.cfg, db.hdr().vlan_head); v && !victim;
         v = VlanT::List::at(db.cfg, v->next))
        if (v->fdb.nfil_d)
            victim = &v->fdb;
    // Without a dynamic entry nothing is freed, and the caller's second alloc_fil fails as the
    // first did.
    if (!victim)
        return;
    // The first dynamic entry in bucket order goes, whatever its age, since stamp is not
    // consulted.
    for (uint32_t b = 0; b < kFdbBuckets; b++)
        for (FilRec *f = db.fil(victim->bucket[b]); f; f = db.fil(f->next))
            if (f->fil_type == kFilDynamic) {
                // Return at once after the removal: f is now on the free list, so its next link no
                // longer leads along the bucket.
                rem_fdbentry_at(db, *victim, f);
                return;
            }
}

// Sends one joined command removing the given entries, unchecked, then
// unlinks, uncounts and frees them.
void remove_set(Db &db, FdbTable &t, FilRec **set, int n)
{
    npc_cmd_t *joint = nullptr;
    // The command takes the MACs from the records, so it is built and sent before the second loop
    // gives them back.
    for (int i = 0; i < n; i++)
        joint = npc_Joint(joint, npc_mk_removeFDB(uint16_t(t.fid), set[i]->mac));
    if (joint) {
        // The result is ignored, and with no NP handle the command is just freed, so the records
        // go either way.
        if (db.np)
            npc_call(db.np, 0, joint, nullptr, 0);
        npc_cmdNFreeB(joint);
    }
    // Unlinking finds the bucket from the MAC and counting reads the type and permit, so freeing
    // the record comes last.
    for (int i = 0; i < n; i++) {
        hRem_fil_by_mac(db, t, set[i]);
        count(db, t, *set[i], -1);
        free_fil(db, set[i]);
    }
}

template <class Fn>
void for_each_vlan_with_entries(Db &db, Fn fn)
{
    VlanT::List::for_each(db.cfg, db.hdr().vlan_head, [&](VlanRec &v) {
        if (v.fdb.nfil)
            fn(v.fdb);
    });
}

// Walks the VLANs' tables, not the ports' own tables, which hold the local entries.
void delete_select_port(Db &db, int port, uint32_t type)
{
    for_each_vlan_with_entries(db, [&](FdbTable &t) {
        for (uint32_t b = 0; b < kFdbBuckets; b++)
            FilList::for_each(db.fdb, t.bucket[b], [&](FilRec &f) {
                // The callback frees the record it is handed, so this relies on for_each having
                // read the next link before the call.
                if (f.fil_type == type && f.port == uint32_t(port))
                    rem_fdbentry_at(db, t, &f);
            });
    });
}

} // namespace

void init_fdb(FdbTable &t, uint32_t fid, uint32_t kind)
{
    t.fid = fid;
    t.kind = kind;
    t.nfil = t.nfil_d = t.nfil_usr = t.nfil_sys = 0;
    t.learnlimit = 0;
    // NIL is the end mark that the chain walks and list_fil test for, so a table must pass through
    // here before its first lookup.
    for (auto &b : t.bucket)
        b = NIL;
}

FilRec *alloc_fil(Db &db)
{
    // Returns null once the free list is empty. A record that is returned has its links cut from
    // the free list, but its other fields are leftovers that the caller must fill in.
    FilRec *f = FilList::pop_head(db.fdb, db.hdr().fil_free);
    if (f)
        f->next = f->prev = NIL;
    return f;
}

// The record must already be off its bucket chain, because the free list uses the same links.
void free_fil(Db &db, FilRec *f) { FilList::push_head(db.fdb, db.hdr().fil_free, f); }

void hAdd_fil_by_mac(Db &db, FdbTable &t, FilRec *f)
{
    // The bucket comes from f->mac, so the address must be set before linking and must not change
    // while linked; otherwise hRem_fil_by_mac would work on the wrong chain.
    FilList::push_head(db.fdb, t.bucket[mac_bucket(f->mac)], f);
}

void hAdd_fil_by_mac_tail(Db &db, FdbTable &t, FilRec *f)
{
    FilList::push_tail(db.fdb, t.bucket[mac_bucket(f->mac)], f);
}

void hRem_fil_by_mac(Db &db, FdbTable &t, FilRec *f)
{
    FilList::unlink(db.fdb, t.bucket[mac_bucket(f->mac)], f);
}

FilRec *lookup_fil_by_mac(Db &db, FdbTable &t, const uint8_t *mac)
{
    // Addresses share a bucket when their byte sums agree modulo 256, hence the full six-byte
    // comparison. For example, 01:80:C2:00:00:00 sums to 0x143 and lands in bucket 0x43, as does
    // the same address with its bytes reordered.
    return FilList::find(db.fdb, t.bucket[mac_bucket(mac)],
                         [&](const FilRec &f) { return memcmp(f.mac, mac, 6) == 0; });
}

int add_fil_to_NP(Db &db, const FdbTable &t, const FilRec &f)
{
    npc_fdb_add_req_t req{};
    const int npport = np_port(int(f.port));
    req.flag = uint8_t(f.fil_flag);
    req.one = 1;
    req.fid = uint16_t(t.fid);
    memcpy(req.mac, f.mac, 6);
    // A port without an NP port, reported as a negative number, is sent as 0xFFFF.
    req.npport = npport < 0 ? 0xFFFF : uint16_t(npport);
    // The NP is given the record's offset, so the record must already be allocated when this runs.
    req.entry = db.fil_off(&f);
    req.zero = 0;
    req.npport2 = req.npport;
    return np_query(db.np, npc_mk_addFDB(&req), [](npc_cmd_t *c) {
        return npc_rd_addFDB(c) == 0 ? 0 : -1;
    });
}

int rem_fil_from_NP(Db &db, const FdbTable &t, const uint8_t *mac)
{
    return np_query(db.np, npc_mk_removeFDB(uint16_t(t.fid), mac), [](npc_cmd_t *c) {
        return npc_rd_removeFDB(c) == 0 ? 0 : -1;
    });
}

uint32_t add_fdbentry_local(Db &db, PortRec &port, const uint8_t *mac, uint32_t fil_flag,
                            uint32_t fil_permit)
{
    FdbTable &t = port.fdb;
    if (lookup_fil_by_mac(db, t, mac))
        return TARNFDB_E_FIL_EXISTS;
    Header &h = db.hdr();
    // The limit binds entries whose fil_permit is not 1, and a zero fdb_userarea turns it off.
    // With a limit of 100 and 100 user entries, the next user entry is refused while a system
    // entry still passes.
    if (fil_permit != 1 && h.fdb_userarea && h.nfil_usr >= h.fdb_userarea)
        return TARNFDB_E_FIL_FULL;
    FilRec *f = alloc_fil(db);
    if (!f) {
        // Eviction is tried just once; the second alloc_fil finds the freed record, or fails if
        // there was no dynamic entry to evict.
        make_room(db, t);
        f = alloc_fil(db);
    }
    if (!f)
        return TARNFDB_E_FIL_FULL;
    memcpy(f->mac, mac, 6);
    f->reserved = 0;
    f->owner = db.off(&t);
    f->port = 0;
    f->fil_flag = fil_flag;
    f->fil_type = kFilLocal;
    f->fil_permit = fil_permit;
    f->last_validate = 0;
    f->stamp = 0;
    // The NP is asked before the entry is linked or counted, so a refusal needs no more than
    // handing the record back. An entry evicted by make_room stays gone.
    if (add_fil_to_NP(db, t, *f) != 0) {
        free_fil(db, f);
        return TARNFDB_E_FIL_FULL;
    }
    hAdd_fil_by_mac_tail(db, t, f);
    count(db, t, *f, +1);
    return 0;
}

void rem_fdbentry_at(Db &db, FdbTable &t, FilRec *f)
{
    // The NP step needs the MAC and count() needs the type and permit, so the record is freed
    // last. Callers walking a chain must have fetched the next link beforehand.
    rem_fil_from_NP(db, t, f->mac);
    hRem_fil_by_mac(db, t, f);
    count(db, t, *f, -1);
    free_fil(db, f);
}

uint32_t rem_fdbentry(Db &db, uint32_t type, FdbTable &t, const uint8_t *mac,
                      uint32_t fil_permit)
{
    FilRec *f = lookup_fil_by_mac(db, t, mac);
    if (!f)
        return TARNFDB_E_NO_FIL;
    // The permit is checked before the type, so an entry that differs in both is reported as
    // TARNFDB_E_FIL_OWNER.
    if (f->fil_permit != fil_permit)
        return TARNFDB_E_FIL_OWNER;
    if (type != kAnyType && f->fil_type != type)
        return TARNFDB_E_FIL_TYPE;
    rem_fdbentry_at(db, t, f);
    return 0;
}

void clear_fdb(Db &db, FdbTable &t, uint32_t type)
{
    FilRec *set[kJoinedRemovals];
    int n = 0, sets = 0;
    for (uint32_t b = 0; b < kFdbBuckets; b++) {
        for (FilRec *f = db.fil(t.bucket[b]); f;) {
            // Read the next link first: remove_set may put f on the free list and overwrite its
            // links. The next record is not yet in the set, so it remains linked.
            FilRec *next = db.fil(f->next);
            if (type == kAnyType || f->fil_type == type) {
                set[n++] = f;
                if (n == kJoinedRemovals) {
                    remove_set(db, t, set, n);
                    n = 0;
                    // Pauses one second after every 10 full sets, which is 400 entries. With 1010
                    // matching entries there are 25 full sets and two pauses, and the last 10
                    // entries go in the final call below.
                    if (++sets % kSetsPerPause == 0)
                        pause_seconds(1);
                }
            }
            f = next;
        }
    }
    if (n)
        remove_set(db, t, set, n);
}

void delete_dfil_select_port(Db &db, int port) { delete_select_port(db, port, kFilDynamic); }
void delete_sfil_select_port(Db &db, int port) { delete_select_port(db, port, kFilStatic); }

// Fills the listing of one table's entries of `type` (see tarnfdb_get_all_lfil).
int list_fil(Db &db, FdbTable &t, uint32_t type, bool vlan_table, tarnfdb_filcursor_t *cur,
             tarnfdb_ropebuf_t *rb)
{
    uint32_t b = 0;
    FilRec *f = nullptr;
    // A zero count marks the first call, which starts at the lowest non-empty bucket. Later calls
    // look up the MAC saved in the cursor and go on behind it; if that entry has been deleted in
    // between, the listing ends with -1.
    if (cur->count == 0) {
        while (b < kFdbBuckets && t.bucket[b] == NIL)
            b++;
        f = b < kFdbBuckets ? db.fil(t.bucket[b]) : nullptr;
    } else {
        FilRec *last = lookup_fil_by_mac(db, t, cur->mac);
        if (!last)
            return -1;
        b = mac_bucket(last->mac);
        f = db.fil(last->next);
    }
    // The total counts entries of every type in the table, so it can exceed the number listed.
    rb->total = t.nfil;
    rb->filled = 0;
    cur->count++;
    const uint32_t now = wall_seconds();
    auto *out = static_cast<uint8_t *>(rb->first);
    for (;;) {
        // The current bucket is used up when f is null, so b advances before the next one is read.
        // For an empty table b is already kFdbBuckets, and the call returns 0 with nothing filled.
        while (!f && ++b < kFdbBuckets)
            f = db.fil(t.bucket[b]);
        if (!f)
            return 0;
        if (f->fil_type == type) {
            // Fullness is tested only when a further match turns up, so 1 means that more entries
            // follow. Two matches with a capacity of two return 0. Stepping back to the last
            // element needs a capacity above zero, which the entry point checks.
            if (rb->filled == rb->capacity) {
                auto *prev = reinterpret_cast<tarnfdb_filinfo_t *>(
                    out + size_t(rb->filled - 1) * rb->elem_size);
                memcpy(cur->mac, prev->mac, 6);
                return 1;
            }
            auto *e = reinterpret_cast<tarnfdb_filinfo_t *>(out + size_t(rb->filled) * rb->elem_size);
            memset(e, 0, sizeof *e);
            e->bucket = b;
            memcpy(e->mac, f->mac, 6);
            e->fil_flag = uint8_t(f->fil_flag);
            e->fil_permit = uint8_t(f->fil_permit);
            if (vlan_table)
                e->port = (f->fil_flag & kFilDiscard) ? 0 : f->port;
            if (type == kFilDynamic) {
                // The subtraction is done in 64 bits and clamped, so a stamp ahead of the clock,
                // such as 105 against 100, gives age 0 and not a huge unsigned value.
                const int64_t age = int64_t(now) - int64_t(f->stamp);
                e->age = age < 0 ? 0 : uint32_t(age);
            }
            rb->filled++;
        }
        f = db.fil(f->next);
    }
}

} // namespace tarn::db

using namespace tarn::db;

TARN_EXPORT int tarnfdb_create_lfil(int port, const uint8_t *mac, uint32_t fil_flag,
                                    uint32_t fil_permit, uint32_t *err)
{
    if (!mac)
        return report(TARNFDB_E_GENERAL, err);
    return report(port_op(port, Sections::Both, true,
                          [&](Db &db, PortRec &p) {
                              return add_fdbentry_local(db, p, mac, fil_flag, fil_permit);
                          }),
                  err);
}

TARN_EXPORT int tarnfdb_delete_lfil(int port, const uint8_t *mac, uint32_t fil_permit,
                                    uint32_t *err)
{
    if (!mac)
        return report(TARNFDB_E_GENERAL, err);
    return report(port_op(port, Sections::Both, true,
                          [&](Db &db, PortRec &p) {
                              return rem_fdbentry(db, kFilLocal, p.fdb, mac, fil_permit);
                          }),
                  err);
}

TARN_EXPORT int tarnfdb_get_all_lfil(int port, tarnfdb_filcursor_t *cur, tarnfdb_ropebuf_t *rb)
{
    // Elements may be larger than tarnfdb_filinfo_t, since list_fil steps by elem_size, but not
    // smaller.
    if (!cur || !rb || rb->elem_size < sizeof(tarnfdb_filinfo_t) || rb->capacity == 0)
        return -1;
    // Stays -1 when port_op does not reach the callback, because its own code is dropped here.
    int rc = -1;
    port_op(port, Sections::Both, false, [&](Db &db, PortRec &p) {
        rc = list_fil(db, p.fdb, kFilLocal, false, cur, rb);
        return 0u;
    });
    return rc;
}
