// The fdb family (see fdb.h).
#include "families/fdb.h"

#include <cstring>

#include "blocks/clock.h"
#include "blocks/np.h"

namespace tarn::db {

namespace {

constexpr int kJoinedRemovals = 40;   // NP removals joined into one command
// With 40 removals in a set, clear_fdb pauses after every 400 entries it removes.
constexpr int kSetsPerPause = 10;     // sets of removals between pauses

// Adds delta to the table's counters and to the header's system or user total. The type and permit
// must be the same when an entry is counted and when it is uncounted, so neither may change while
// the entry is linked.
void count(Db &db, FdbTable &t, const FilRec &f, int delta)
{
    touch(t.nfil) += delta;
    if (f.fil_type == kFilDynamic)
        touch(t.nfil_d) += delta;
    Header &h = db.hdr();
    if (f.fil_permit == 1) {
        touch(t.nfil_sys) += delta;
        touch(h.nfil_sys) += delta;
    } else {
        touch(t.nfil_usr) += delta;
        touch(h.nfil_usr) += delta;
    }
}

// Evicts one dynamic entry to make room: from `t` when it holds dynamic
// entries, else from the first VLAN, in VID order, that does.
void make_room(Db &db, FdbTable &t)
{
    // The table that needs the room pays first; another VLAN loses an entry only when this table
    // has no dynamic one.
    FdbTable *victim = t.nfil_d ? &t : nullptr;
    for (VlanRec *v = VlanT::List::at(db.cfg, db.hdr().vlan_head); v && !victim;
         v = VlanT::List::at(db.cfg, v->next))
        if (v->fdb.nfil_d)
            victim = &v->fdb;
    if (!victim)
        return;
    for (uint32_t b = 0; b < kFdbBuckets; b++)
        for (FilRec *f = db.fil(victim->bucket[b]); f; f = db.fil(f->next))
            if (f->fil_type == kFilDynamic) {
                // The function must return right after this call, because the entry is freed and
                // the loop's step would read its next offset.
                rem_fdbentry_at(db, *victim, f);
                return;
            }
}

// Sends one joined command removing the given entries, unchecked, then
// unlinks, uncounts and frees them.
void remove_set(Db &db, FdbTable &t, FilRec **set, int n)
{
    // The command is built while the records still hold their addresses. The NP's answer is not
    // looked at, so the entries leave the table in either case.
    NpJoint joint;
    for (int i = 0; i < n; i++)
        joint.add(npc_mk_removeFDB(uint16_t(t.fid), set[i]->mac));
    (void)np_exchange(db.np, joint.take(), kNpUnchecked);
    for (int i = 0; i < n; i++) {
        hRem_fil_by_mac(db, t, set[i]);
        // Uncounting reads the entry's type and permit, so it has to come before the record is
        // freed.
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

void delete_select_port(Db &db, int port, uint32_t type)
{
    for_each_vlan_with_entries(db, [&](FdbTable &t) {
        for (uint32_t b = 0; b < kFdbBuckets; b++)
            FilList::for_each(db.fdb, t.bucket[b], [&](FilRec &f) {
                // The entry may be freed inside the callback, so this walk needs FilList::for_each
                // to have fetched the next entry beforehand.
                if (f.fil_type == type && f.port == uint32_t(port))
                    rem_fdbentry_at(db, t, &f);
            });
    });
}

} // namespace

int add_fil_to_NP(Db &db, const FdbTable &t, const FilRec &f)
{
    npc_fdb_add_req_t req{};
    const int npport = np_port(int(f.port));
    req.flag = uint8_t(f.fil_flag);
    req.one = 1;
    req.fid = uint16_t(t.fid);
    memcpy(req.mac, f.mac, 6);
    // A port without an NP number is sent as 0xFFFF, because the negative result does not fit the
    // unsigned field.
    req.npport = npport < 0 ? 0xFFFF : uint16_t(npport);
    // The NP is given the record's offset. Learn indications carry an entry offset too, and
    // add_dfil_by_learn_ind compares it with the record it finds.
    req.entry = db.fil_off(&f);
    req.zero = 0;
    req.npport2 = req.npport;
    return np_exchange(db.np, npc_mk_addFDB(&req), kNpOnce, [](const npc_cmd_t *c) {
        return npc_rd_addFDB(c) == 0 ? 0 : -1;
    });
}

int rem_fil_from_NP(Db &db, uint16_t fid, const uint8_t *mac)
{
    return np_exchange(db.np, npc_mk_removeFDB(fid, mac), kNpOnce,
                       [](const npc_cmd_t *c) { return npc_rd_removeFDB(c) == 0 ? 0 : -1; });
}

int rem_fil_from_NP(Db &db, const FdbTable &t, const uint8_t *mac) { return rem_fil_from_NP(db, uint16_t(t.fid), mac); }

namespace {

// The user area stops user entries (fil_permit other than 1) once the
// header's user count has reached it.
bool user_area_full(Db &db, uint32_t fil_permit)
{
    const Header &h = db.hdr();
    // A limit of 0 switches the check off. With a limit of 100, an entry is still let in at a
    // count of 99 and refused at 100.
    return fil_permit != 1 && h.fdb_userarea && h.nfil_usr >= h.fdb_userarea;
}

// Takes a free record, evicting one learned entry when there is none.
FilRec *alloc_making_room(Db &db, FdbTable &t)
{
    FilRec *f = alloc_fil(db);
    if (!f) {
        make_room(db, t);
        // This can fail again when no VLAN held a dynamic entry to evict, so callers must check
        // for null.
        f = alloc_fil(db);
    }
    return f;
}

} // namespace

bool place_fdbentry(Db &db, FdbTable &t, FilRec *f, const FilFields &e, bool at_head)
{
    memcpy(f->mac, e.mac, 6);
    f->reserved = 0;
    // The owning table is stored as an offset into the database, not as a pointer.
    f->owner = db.off(&t);
    f->port = e.port;
    f->fil_flag = e.fil_flag;
    f->fil_type = e.fil_type;
    f->fil_permit = e.fil_permit;
    f->last_validate = e.last_validate;
    f->stamp = e.stamp;
    // The NP is asked after the record is filled, since the request is built from it, and before
    // it is linked or counted, so a refusal only has to return the record to the free list.
    if (add_fil_to_NP(db, t, *f) != 0) {
        free_fil(db, f);
        return false;
    }
    if (at_head)
        hAdd_fil_by_mac(db, t, f);
    else
        hAdd_fil_by_mac_tail(db, t, f);
    count(db, t, *f, +1);
    return true;
}

Err add_fdbentry_local(Db &db, PortRec &port, const uint8_t *mac, uint32_t fil_flag,
                       uint32_t fil_permit)
{
    FdbTable &t = port.fdb;
    // The duplicate check comes before the space checks, so a known address is reported as
    // existing even when the user area is full.
    if (lookup_fil_by_mac(db, t, mac))
        return TARNFDB_E_FIL_EXISTS;
    if (user_area_full(db, fil_permit))
        return TARNFDB_E_FIL_FULL;
    FilRec *f = alloc_making_room(db, t);
    if (!f || !place_fdbentry(db, t, f, {mac, 0, fil_flag, kFilLocal, fil_permit, 0, 0}, false))
        return TARNFDB_E_FIL_FULL;
    return kOk;
}

Err create_sfil(Db &db, VlanRec &v, const uint8_t *mac, int port, uint32_t fil_flag,
                uint32_t fil_permit)
{
    // A discard entry forwards to no port, so its port number is not checked.
    if (!(fil_flag & kFilDiscard) && !lookup_port(db.cfg, port))
        return TARNFDB_E_NO_PORT;
    FdbTable &t = v.fdb;
    if (FilRec *old = lookup_fil_by_mac(db, t, mac)) {
        if (old->fil_type == kFilStatic)
            return TARNFDB_E_FIL_EXISTS;
        // Removing the learned entry before the area check can make the room needed. Learned
        // entries have permit 0 and count as user entries, so with a limit and a count of 100 the
        // count drops to 99 and the static entry fits.
        rem_fdbentry_at(db, t, old);
    }
    if (user_area_full(db, fil_permit))
        return TARNFDB_E_FIL_FULL;
    FilRec *f = alloc_making_room(db, t);
    if (!f || !place_fdbentry(db, t, f,
                              {mac, uint32_t(port), fil_flag, kFilStatic, fil_permit, 0, 0}, false))
        return TARNFDB_E_FIL_FULL;
    return kOk;
}

Err set_fdb_userarea(Db &db, uint32_t limit)
{
    // Only later additions are measured against the new limit; entries already above it stay.
    touch(db.hdr().fdb_userarea) = limit;
    return kOk;
}

void clear_fdb_all(Db &db)
{
    for_each_vlan_with_entries(db, [&](FdbTable &t) { clear_fdb(db, t, kFilDynamic); });
}

int search_fil_to_NP(Db &db, const FdbTable &t, const uint8_t *mac, uint32_t out[6])
{
    return np_exchange(db.np, npc_mk_findFDB(uint16_t(t.fid), mac), kNpOnce,
                       [&](const npc_cmd_t *c) {
                           // The entry counts as found only when the reply could be read and its
                           // first word is 0.
                           return npc_rd_findFDB(c, out) == 0 && out[0] == 0 ? 0 : -1;
                       });
}

void rem_fdbentry_at(Db &db, FdbTable &t, FilRec *f)
{
    // The NP removal needs the address from the record, and count needs its type and permit, so
    // freeing must come last.
    rem_fil_from_NP(db, t, f->mac);
    hRem_fil_by_mac(db, t, f);
    count(db, t, *f, -1);
    free_fil(db, f);
}

Err rem_fdbentry(Db &db, uint32_t type, FdbTable &t, const uint8_t *mac, uint32_t fil_permit)
{
    FilRec *f = lookup_fil_by_mac(db, t, mac);
    if (!f)
        return TARNFDB_E_NO_FIL;
    // The permit is compared before the type, so a caller with the wrong permit gets the owner
    // error even if the type is wrong too.
    if (f->fil_permit != fil_permit)
        return TARNFDB_E_FIL_OWNER;
    if (type != kAnyType && f->fil_type != type)
        return TARNFDB_E_FIL_TYPE;
    rem_fdbentry_at(db, t, f);
    return kOk;
}

void clear_fdb(Db &db, FdbTable &t, uint32_t type)
{
    FilRec *set[kJoinedRemovals];
    int n = 0, sets = 0;
    for (uint32_t b = 0; b < kFdbBuckets; b++) {
        for (FilRec *f = db.fil(t.bucket[b]); f;) {
            // The next entry is fetched first because remove_set may free f before the loop moves
            // on. Entries waiting in the set stay linked until their set is sent.
            FilRec *next = db.fil(f->next);
            if (type == kAnyType || f->fil_type == type) {
                set[n++] = f;
                if (n == kJoinedRemovals) {
                    remove_set(db, t, set, n);
                    n = 0;
                    // For 1000 matching entries this makes 25 sets, with a pause after the 10th
                    // and the 20th.
                    if (++sets % kSetsPerPause == 0)
                        pause_seconds(1);
                }
            }
            f = next;
        }
    }
    // Sends the last set when it holds fewer than 40 entries.
    if (n)
        remove_set(db, t, set, n);
}

void delete_dfil_select_port(Db &db, int port) { delete_select_port(db, port, kFilDynamic); }
void delete_sfil_select_port(Db &db, int port) { delete_select_port(db, port, kFilStatic); }

// The clock is read once, so all ages in one listing call refer to the same moment.
FilListing::FilListing(Db &db, FdbTable &t, uint32_t type, bool vlan_table)
    : db_(db), t_(t), type_(type), vlan_table_(vlan_table), now_(wall_seconds())
{
}

FilListing::Item FilListing::settle(Item it) const
{
    // An item that already has an entry is returned as it is. Otherwise empty buckets are skipped,
    // and past the last one the entry stays null, which end() takes as the end.
    while (!it.f && ++it.bucket < kFdbBuckets)
        it.f = db_.fil(t_.bucket[it.bucket]);
    return it;
}

FilListing::Item FilListing::first() const { return settle({0, db_.fil(t_.bucket[0])}); }

bool FilListing::resume(const Cursor &cur, Item &it) const
{
    FilRec *last = lookup_fil_by_mac(db_, t_, cur.mac);
    // If the entry named by the cursor has been deleted between two calls, its place in the chain
    // is lost and the listing cannot go on from it.
    if (!last)
        return false;
    it = settle({mac_bucket(last->mac), db_.fil(last->next)});
    return true;
}

FilListing::Item FilListing::next(const Item &it) const
{
    return settle({it.bucket, db_.fil(it.f->next)});
}

void FilListing::fill(const Item &it, void *element) const
{
    const FilRec &f = *it.f;
    auto *e = static_cast<tarnfdb_filinfo_t *>(element);
    memset(e, 0, sizeof *e);
    e->bucket = it.bucket;
    memcpy(e->mac, f.mac, 6);
    e->fil_flag = uint8_t(f.fil_flag);
    e->fil_permit = uint8_t(f.fil_permit);
    if (vlan_table_)
        e->port = (f.fil_flag & kFilDiscard) ? 0 : f.port;
    if (type_ == kFilDynamic) {
        // The subtraction is signed and 64 bits wide, so a stamp ahead of the clock gives a
        // negative age, which is shown as 0. With now at 100 and a stamp of 105, the age is -5 and
        // becomes 0.
        const int64_t age = int64_t(now_) - int64_t(f.stamp);
        e->age = age < 0 ? 0 : uint32_t(age);
    }
}

void FilListing::remember(const Item &it, Cursor &cur) const { memcpy(cur.mac, it.f->mac, 6); }

} // namespace tarn::db
