// The integrity walker: checks every list, index slot, hash chain and
// counter of both segments and reports the first broken invariant.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "blocks/fil.h"
#include "blocks/pv.h"
#include "check/check.h"
#include "tarnfdb.h"

namespace tarn::db {
namespace {

// Short names of the invariants listed in tarnfdb_test.h, by number.
constexpr const char *kInvariants[] = {
    "one list per record", "lists in order", "links mirrored", "index slots",
    "counters",            "per-PVID lists", "name hash",      "MAC hash",
    "pv pools",            "secondary lists", "phport marks",   "untagged counts",
    "protocol groups",
};

// Where one table's records lie and which of them the walk has seen.
struct Region {
    // Byte offset of record 0 from the start of the segment, the same base the links in the
    // records count from.
    uint32_t first;
    // Stride in bytes from one record to the next. It may exceed the record itself: VLAN records
    // lie sizeof(VlanBlock) apart, with their pv records in between.
    uint32_t size;
    uint32_t count;
    // One byte per record, set by walk() on reaching it. Several walks share one Region, which is
    // how a record on two different lists is caught and how one on no list is found afterwards.
    uint8_t *seen = nullptr;

    Region(uint32_t f, uint32_t s, uint32_t n) : first(f), size(s), count(n)
    {
        // Zeroed bytes mean "not seen yet". A table of no records still gets one byte, because
        // calloc may return null for a size of 0.
        seen = static_cast<uint8_t *>(calloc(n ? n : 1, 1));
    }
    ~Region() { free(seen); }
    // The destructor frees `seen`, so a copy would free the same array twice.
    Region(const Region &) = delete;
    Region &operator=(const Region &) = delete;

    // Index of the record at `off`, or -1 when `off` is no record boundary.
    int64_t index(uint32_t off) const
    {
        // Offsets below `first` are turned down before the unsigned subtraction can wrap. With
        // first 100, size 40 and count 3, offset 180 gives index 2, 190 is no multiple of the
        // stride, and 220 gives 3, which the count test below rejects.
        if (off < first || (off - first) % size)
            return -1;
        const uint32_t i = (off - first) / size;
        return i < count ? int64_t(i) : -1;
    }
};

// Runs the checks one after another over a database. Each check returns true when its rules hold
// and otherwise returns what fail() returns, so the first failure ends the whole chain in run().
// The marks of seen records live in a Region local to each check, so nothing but the failure
// itself is carried from one check to the next.
class Checker {
public:
    Checker(Db &db, char *msg, int len) : db_(db), msg_(msg), len_(len) {}

    bool failed() const { return failed_; }

    // Records the first failure as "invariant N (name): what broke".
    bool fail(int invariant, const char *fmt, ...) __attribute__((format(printf, 3, 4)))
    {
        // Only the first failure is written, and a null or empty buffer still lets the check fail
        // without a text. Invariants count from 1 while the name table counts from 0, so
        // `invariant` must lie between 1 and the number of names.
        if (!failed_ && msg_ && len_ > 0) {
            const int n = snprintf(msg_, len_, "invariant %d (%s): ", invariant,
                                   kInvariants[invariant - 1]);
            // snprintf returns the length it wanted, so n >= len_ means the prefix already filled
            // the buffer. Writing at msg_ + n would then run past its end.
            if (n >= 0 && n < len_) {
                va_list ap;
                va_start(ap, fmt);
                vsnprintf(msg_ + n, len_ - n, fmt, ap);
                va_end(ap);
            }
        }
        failed_ = true;
        // The constant false lets a check report and leave in one statement, `return fail(...)`.
        return false;
    }

    // Walks one list of records in `r` (its stride may be larger than the
    // record, as for pv records inside VLAN blocks), marking each record
    // seen. Fails on a link off the table, a record seen twice, a broken
    // backward link, or a key out of order when `sorted`. Counts into *n.
    template <class Rec, uint32_t Rec::*Next, uint32_t Rec::*Prev, class Key>
    bool walk(const char *what, uint8_t *base, Region &r, uint32_t head, bool sorted,
              Key key, uint32_t *n = nullptr)
    {
        uint32_t count = 0;
        int64_t last_key = INT64_MIN;
        uint32_t prev_off = NIL;
        // The loop ends even on a damaged list: each pass marks a new record of `r`, so it can run
        // at most r.count times before a cycle meets a marked record.
        for (uint32_t off = head; off != NIL;) {
            // The offset must prove to be a record boundary before it is turned into a pointer,
            // since a broken link could point anywhere.
            const int64_t i = r.index(off);
            if (i < 0)
                return fail(3, "%s: link 0x%x is not a record", what, off);
            if (r.seen[i])
                return fail(1, "%s: record 0x%x is on a list twice", what, off);
            r.seen[i] = 1;
            auto *rec = reinterpret_cast<Rec *>(base + off);
            // The head has no predecessor on this list, so the comparison starts with the second
            // record.
            if (prev_off != NIL && rec->*Prev != prev_off)
                return fail(3, "%s: backward link of 0x%x is 0x%x, not 0x%x", what, off,
                            rec->*Prev, prev_off);
            if (sorted) {
                const int64_t k = key(*rec);
                // Equal keys pass here. In a numbered table a repeated number is caught later,
                // because both records would need the same index slot and it holds only one
                // offset.
                if (k < last_key)
                    return fail(2, "%s: record 0x%x (number %lld) out of order", what, off,
                                static_cast<long long>(k));
                last_key = k;
            }
            count++;
            prev_off = off;
            off = rec->*Next;
        }
        if (n)
            *n = count;
        return true;
    }

    // A numbered table: free and in-use lists partition it, in-use sorted,
    // index slots and counter agree.
    template <class T, uint32_t T::Rec::*Next, uint32_t T::Rec::*Prev>
    bool numbered(const char *what, uint32_t first, uint32_t count, uint32_t stride = 0)
    {
        using R = typename T::Rec;
        // Both walks below share this Region. A record that is both free and in use fails in the
        // second walk as seen twice, and what neither walk marks is lost. A stride of 0 means the
        // records lie side by side.
        Region r(first, stride ? stride : sizeof(R), count);
        Header &h = db_.hdr();
        auto key = [](const R &x) { return T::key(x); };
        char label[64];
        snprintf(label, sizeof label, "%s free list", what);
        if (!walk<R, Next, Prev>(label, db_.cfg, r, T::free_head(h), false, key))
            return false;
        snprintf(label, sizeof label, "%s list", what);
        uint32_t n = 0;
        if (!walk<R, Next, Prev>(label, db_.cfg, r, T::use_head(h), true, key, &n))
            return false;
        for (uint32_t i = 0; i < count; i++)
            if (!r.seen[i])
                return fail(1, "%s: record 0x%x is on no list", what, first + i * r.size);
        // A table without a counter of its own hands back null, and the comparison is skipped.
        if (uint32_t *c = T::counter(h); c && *c != n)
            return fail(5, "%s: counter %u, list holds %u", what, *c, n);
        // Every in-use record in its slot.
        uint32_t indexed = 0;
        // This loop and the later ones over in-use lists follow links without bounds or marks.
        // They may do so because walk() has just shown the list to be finite and all its links to
        // be records.
        for (R *p = T::List::at(db_.cfg, T::use_head(h)); p; p = T::List::at(db_.cfg, p->*Next)) {
            uint32_t *s = T::slot(h, T::key(*p));
            if (!s)
                return fail(4, "%s: number %lld has no index slot", what,
                            static_cast<long long>(T::key(*p)));
            if (*s != db_.off(p))
                return fail(4, "%s: slot of number %lld holds 0x%x, not 0x%x", what,
                            static_cast<long long>(T::key(*p)), *s, db_.off(p));
            indexed++;
        }
        // And no slot pointing anywhere else.
        uint32_t filled = 0;
        // Tries every key from -1 to 8192 and passes over those without a slot. Each record is
        // already known to fill its own slot, so an equal count proves there is no stray one: 5
        // records and 6 filled slots mean that one slot names a number not in use.
        for (int64_t k = -1; k <= 8192; k++)
            if (uint32_t *s = T::slot(h, k); s && *s != NIL)
                filled++;
        if (filled != indexed)
            return fail(4, "%s: %u index slots filled for %u records", what, filled, indexed);
        return true;
    }

    // Walks a secondary list of records in use: no more than `max` records,
    // backward links mirror forward links, keys ascend, and `belongs` holds
    // for each record. Counts into *n.
    template <class Rec, uint32_t Rec::*Next, uint32_t Rec::*Prev, class Key, class Belongs>
    bool walk_secondary(const char *what, uint32_t head, uint32_t max, Key key, Belongs belongs,
                        uint32_t *n)
    {
        using L = OffList<Rec, Next, Prev>;
        // Unlike walk(), this has no Region: the records are marked by the walk of their own
        // table, and here only their membership of a second list is in question.
        uint32_t count = 0, prev_off = NIL;
        int64_t last = INT64_MIN;
        for (Rec *r = L::at(db_.cfg, head); r; r = L::at(db_.cfg, r->*Next)) {
            // `max` takes the place of the seen marks. A list cannot hold more records than exist,
            // so passing that number means the links run in a circle.
            if (++count > max)
                return fail(10, "%s: longer than %u records (a cycle?)", what, max);
            const uint32_t off = db_.off(r);
            // This comes before the first read through r. Computing the offset does not touch the
            // record, but the backward link and the key below do.
            if (off >= layout(db_.cfg).end)
                return fail(3, "%s: link 0x%x beyond the segment", what, off);
            if (prev_off != NIL && r->*Prev != prev_off)
                return fail(3, "%s: backward link of 0x%x is 0x%x, not 0x%x", what, off, r->*Prev,
                            prev_off);
            if (key(*r) < last)
                return fail(10, "%s: record 0x%x out of order", what, off);
            last = key(*r);
            // `belongs` is also what ties the record to its own table: for ports, streams and
            // queues the callers look the number up and demand this very address, so a look-alike
            // at another offset fails.
            if (!belongs(*r))
                return fail(10, "%s: record 0x%x does not belong there", what, off);
            prev_off = off;
        }
        *n = count;
        return true;
    }

    // Memberships seen from both sides, streams per port, queues per class
    // and memberships per profile.
    bool secondary_lists()
    {
        Header &h = db_.hdr();
        uint8_t *cfg = db_.cfg;
        const uint32_t max_pv = h.cap_vlan * kPvPerVlan;
        // Membership records hang on two lists, the VLAN's and the port's. This loop starts from
        // the VLAN and demands that the port's list yields the same record; the port loop below
        // goes the other way. Together they rule out a membership linked on one side only.
        for (VlanRec *v = VlanT::List::at(cfg, h.vlan_head); v; v = VlanT::List::at(cfg, v->next))
            for (PvRec *pv = PvVlanList::at(cfg, v->pv_head); pv; pv = PvVlanList::at(cfg, pv->next)) {
                PortRec *p = lookup_port(cfg, pv->port);
                if (pv->vid != v->vid || !p || lookup_pv_by_vlan_in_a_port(cfg, p, v->vid) != pv)
                    return fail(10, "VLAN %u: membership of port %d is not on the port's list", v->vid,
                                pv->port);
            }
        for (PortRec *p = PortT::List::at(cfg, h.port_head); p; p = PortT::List::at(cfg, p->next)) {
            uint32_t n = 0;
            // The lambda captures the port, so a record naming another port fails although its
            // links are sound. The bound max_pv is every pv record of every VLAN block, the most
            // that could ever be linked.
            if (!walk_secondary<PvRec, &PvRec::port_next, &PvRec::port_prev>(
                    "port membership list", p->pv_head, max_pv,
                    [](const PvRec &r) { return int64_t(r.vid); },
                    [&](const PvRec &r) {
                        VlanRec *v = lookup_vlan(cfg, r.vid);
                        return r.port == p->port_id && v &&
                               lookup_pv_by_port_in_a_vlan(cfg, v, p->port_id) == &r;
                    },
                    &n))
                return false;
            if (n != p->npv)
                return fail(5, "port %d: npv %u, list holds %u", p->port_id, p->npv, n);
            if (!walk_secondary<StreamRec, &StreamRec::port_next, &StreamRec::port_prev>(
                    "port stream list", p->stream_head, kStreams,
                    [](const StreamRec &r) { return int64_t(r.streamno); },
                    [&](const StreamRec &r) {
                        return lookup_stream(cfg, r.streamno) == &r && r.portno == p->port_id;
                    },
                    &n))
                return false;
        }
        // Each stream has eight class lists. A queue must name both this stream and this class, so
        // one linked under class 3 while its record says 5 is reported.
        for (StreamRec *s = StreamT::List::at(cfg, h.stream_head); s;
             s = StreamT::List::at(cfg, s->next))
            for (uint8_t c = 0; c < 8; c++) {
                uint32_t n = 0;
                if (!walk_secondary<QueueRec, &QueueRec::cls_next, &QueueRec::cls_prev>(
                        "stream class queue list", s->cls[c].queue_head, kQueues,
                        [](const QueueRec &r) { return int64_t(r.queueno); },
                        [&](const QueueRec &r) {
                            return lookup_queue(cfg, r.queueno) == &r && r.stream == s->streamno &&
                                   r.cls == c;
                        },
                        &n))
                    return false;
            }
        for (ClassifyRec *c = ClassifyT::List::at(cfg, h.classify_head); c;
             c = ClassifyT::List::at(cfg, c->next)) {
            uint32_t n = 0;
            // A membership refers to its profile by the record's offset in the segment and not by
            // the profile's number, hence the comparison with db_.off(c).
            if (!walk_secondary<PvRec, &PvRec::cls_next, &PvRec::cls_prev>(
                    "profile membership list", c->pv_head, max_pv,
                    [](const PvRec &r) { return int64_t(r.vid); },
                    [&](const PvRec &r) { return r.profile == db_.off(c); }, &n))
                return false;
        }
        return true;
    }

    // Ports are chained by their PVID, one list per VID. One Region serves all the lists, so a
    // port found under two PVIDs fails in walk() as seen twice, and the second loop checks that
    // each port's own PVID is the one it is listed under.
    bool pvid_lists()
    {
        Header &h = db_.hdr();
        const Layout l = layout(db_.cfg);
        Region r(l.ports, sizeof(PortRec), h.cap_port);
        uint32_t total = 0;
        for (uint32_t v = 0; v < kVids; v++) {
            if (h.pvid_head[v] == NIL)
                continue;
            uint32_t n = 0;
            if (!walk<PortRec, &PortRec::pvid_next, &PortRec::pvid_prev>(
                    "per-PVID list", db_.cfg, r, h.pvid_head[v], true,
                    [](const PortRec &p) { return int64_t(p.port_id); }, &n))
                return false;
            for (PortRec *p = PvidList::at(db_.cfg, h.pvid_head[v]); p;
                 p = PvidList::at(db_.cfg, p->pvid_next))
                if (p->part.pvid != v)
                    return fail(6, "per-PVID list %u holds port %d with PVID %u", v, p->port_id,
                                p->part.pvid);
            total += n;
        }
        // No port is counted twice, so a total equal to the port count means that each port is on
        // a list. With 12 ports and a total of 11, one port is missing from the list of its PVID.
        if (total != h.nport)
            return fail(6, "per-PVID lists hold %u ports, %u exist", total, h.nport);
        return true;
    }

    // Checks the name hash first, then the pv records inside each block. The first Region strides
    // over whole blocks, while the second is built anew for each block and covers only its own pv
    // records, so a link into another VLAN's block fails as no record.
    bool vlans()
    {
        Header &h = db_.hdr();
        const Layout l = layout(db_.cfg);
        Region r(l.vlans, sizeof(VlanBlock), h.cap_vlan);
        uint32_t hashed = 0;
        for (uint32_t b = 0; b < kNameBuckets; b++) {
            uint32_t n = 0;
            if (!walk<VlanRec, &VlanRec::hash_next, &VlanRec::hash_prev>(
                    "name hash", db_.cfg, r, h.name_hash[b], false,
                    [](const VlanRec &) { return int64_t(0); }, &n))
                return false;
            // A second pass over the bucket just walked. A VLAN whose name was changed without
            // moving it to its new bucket shows up here, since lookups by name would miss it.
            for (VlanRec *v = VlanHashList::at(db_.cfg, h.name_hash[b]); v;
                 v = VlanHashList::at(db_.cfg, v->hash_next))
                if (name_hash(v->name, kNameBuckets) != b)
                    return fail(7, "VLAN \"%.32s\" in name bucket %u", v->name, b);
            hashed += n;
        }
        if (hashed != h.nvlan)
            return fail(7, "name hash holds %u VLANs, %u exist", hashed, h.nvlan);
        // Each VLAN's pv pool and membership list partition its 8 pv records.
        for (uint32_t i = 0; i < h.cap_vlan; i++) {
            const uint32_t at = l.vlans + i * sizeof(VlanBlock);
            auto *b = reinterpret_cast<VlanBlock *>(db_.cfg + at);
            Region pr(at + sizeof(VlanRec), sizeof(PvRec), kPvPerVlan);
            auto k = [](const PvRec &p) { return int64_t(p.port); };
            if (!walk<PvRec, &PvRec::next, &PvRec::prev>("pv pool", db_.cfg, pr,
                                                         b->vlan.pv_free, false, k))
                return false;
            // A block counts as in use when the index slot of its VID points back at it. A free
            // block may carry any old VID, but that slot is then empty or names another block.
            const bool in_use = h.vid_index[b->vlan.vid] == at;
            if (in_use) {
                uint32_t n = 0;
                if (!walk<PvRec, &PvRec::next, &PvRec::prev>("VLAN membership list", db_.cfg,
                                                             pr, b->vlan.pv_head, true, k, &n))
                    return false;
                if (n != b->vlan.npv)
                    return fail(5, "VLAN %u: npv %u, list holds %u", b->vlan.vid, b->vlan.npv, n);
            }
            // For a block not in use only the pool has been walked, so all its pv records must be
            // there. In a block with 3 members the pool must hold the other 5.
            for (uint32_t j = 0; j < kPvPerVlan; j++)
                if (!pr.seen[j])
                    return fail(9, "VLAN block 0x%x: pv %u is on no list", at, j);
        }
        return true;
    }

    // One fdb table's buckets: entries hash to their bucket, belong to the
    // table, and the table's counters add up.
    bool fdb_table(Region &r, FdbTable &t, uint32_t *usr, uint32_t *sys)
    {
        uint32_t nfil = 0, nd = 0, nu = 0, ns = 0;
        // Entries lie in the fdb segment but name their table by its offset in the configuration
        // segment, so the owner is worked out once for the whole table.
        const uint32_t owner = db_.off(&t);
        for (uint32_t b = 0; b < kFdbBuckets; b++) {
            if (!walk<FilRec, &FilRec::next, &FilRec::prev>(
                    "fdb bucket", db_.fdb, r, t.bucket[b], false,
                    [](const FilRec &) { return int64_t(0); }))
                return false;
            // walk() has only checked the links. This second pass compares what each entry says of
            // itself with the bucket and table it was found in, and counts it by kind.
            for (FilRec *f = db_.fil(t.bucket[b]); f; f = db_.fil(f->next)) {
                if (mac_bucket(f->mac) != b)
                    return fail(8, "fdb 0x%x: entry in bucket %u hashes to %u", t.fid, b,
                                mac_bucket(f->mac));
                if (f->owner != owner)
                    return fail(8, "fdb 0x%x: entry owned by 0x%x, table at 0x%x", t.fid,
                                f->owner, owner);
                nfil++;
                nd += f->fil_type == kFilDynamic;
                (f->fil_permit == 1 ? ns : nu)++;
            }
        }
        // An entry is either a system one (fil_permit 1) or a user one, so those two add up to the
        // total. The dynamic count cuts across both: 4 user and 2 system entries may include 3
        // dynamic ones.
        if (nfil != t.nfil || nd != t.nfil_d || nu != t.nfil_usr || ns != t.nfil_sys)
            return fail(5, "fdb 0x%x: counters %u/%u/%u/%u, entries %u/%u/%u/%u", t.fid, t.nfil,
                        t.nfil_d, t.nfil_usr, t.nfil_sys, nfil, nd, nu, ns);
        *usr += nu;
        *sys += ns;
        return true;
    }

    // One Region spans all forwarding records and passes through the free list, the tables of all
    // ports and those of all VLANs. Only after all three can an unmarked record be called lost.
    // The per-table counts gathered on the way must add up to the totals in the header.
    bool fils()
    {
        Header &h = db_.hdr();
        Region r(0, sizeof(FilRec), h.cap_fil);
        if (!walk<FilRec, &FilRec::next, &FilRec::prev>("fil free list", db_.fdb, r,
                                                        h.fil_free, false,
                                                        [](const FilRec &) { return int64_t(0); }))
            return false;
        uint32_t usr = 0, sys = 0;
        for (PortRec *p = PortT::List::at(db_.cfg, h.port_head); p;
             p = PortT::List::at(db_.cfg, p->next))
            if (!fdb_table(r, p->fdb, &usr, &sys))
                return false;
        for (VlanRec *v = VlanT::List::at(db_.cfg, h.vlan_head); v;
             v = VlanT::List::at(db_.cfg, v->next))
            if (!fdb_table(r, v->fdb, &usr, &sys))
                return false;
        for (uint32_t i = 0; i < h.cap_fil; i++)
            if (!r.seen[i])
                return fail(1, "fil record 0x%zx is on no list", i * sizeof(FilRec));
        if (usr != h.nfil_usr || sys != h.nfil_sys)
            return fail(5, "header counts %u user and %u system entries, tables hold %u and %u",
                        h.nfil_usr, h.nfil_sys, usr, sys);
        return true;
    }

    // Works like fils(): the free list and the line lists of all profiles share one Region and
    // must use up the table between them. Only the profiles' lists are sorted by line.
    bool actions()
    {
        Header &h = db_.hdr();
        const Layout l = layout(db_.cfg);
        Region r(l.actions, sizeof(ActionRec), kActions);
        auto k = [](const ActionRec &a) { return int64_t(a.line); };
        if (!walk<ActionRec, &ActionRec::next, &ActionRec::prev>("action free list", db_.cfg, r,
                                                                 h.action_free, false, k))
            return false;
        for (ClassifyRec *c = ClassifyT::List::at(db_.cfg, h.classify_head); c;
             c = ClassifyT::List::at(db_.cfg, c->next)) {
            uint32_t n = 0;
            if (!walk<ActionRec, &ActionRec::next, &ActionRec::prev>(
                    "classify line list", db_.cfg, r, c->action_head, true, k, &n))
                return false;
            if (n != c->nlines)
                return fail(5, "profile %u: %u lines counted, %u listed", c->number, c->nlines, n);
        }
        for (uint32_t i = 0; i < kActions; i++)
            if (!r.seen[i])
                return fail(1, "action record %u is on no list", i);
        return true;
    }

    // Every phport is marked in use exactly while one ether port is bound
    // to it.
    bool phport_marks()
    {
        uint8_t *cfg = db_.cfg;
        // Phports are numbered from 1, so slot 0 stays unused. The range test below keeps a bad
        // binding from writing outside the array.
        uint32_t holders[kPhports + 1] = {};
        for (PortRec *p = PortT::List::at(cfg, db_.hdr().port_head); p;
             p = PortT::List::at(cfg, p->next)) {
            if (p->part.p_type != TARNFDB_PT_ETHER)
                continue;
            if (p->part.phport < 1 || p->part.phport > kPhports)
                return fail(11, "ether port %d is bound to phport %u, which does not exist",
                            p->port_id, p->part.phport);
            holders[p->part.phport]++;
        }
        for (uint32_t n = 1; n <= kPhports; n++) {
            PhportRec *ph = lookup_phport(cfg, n);
            if (!ph)
                continue; // the phport table's own checks report it
            if (holders[n] > 1)
                return fail(11, "phport %u is bound to %u ether ports", n, holders[n]);
            // With more than one holder ruled out, holders[n] is 0 or 1 and `inuse` must equal it
            // exactly. Both a mark left behind by a port and a bound but unmarked phport fail
            // here.
            if (ph->inuse != holders[n])
                return fail(11, "phport %u is marked %u, %u ether port%s bound to it", n,
                            ph->inuse, holders[n], holders[n] == 1 ? " is" : "s are");
        }
        return true;
    }

    // Membership counters, protocol-group bindings and the protocol-group
    // table.
    bool memberships()
    {
        Header &h = db_.hdr();
        uint8_t *cfg = db_.cfg;
        for (VlanRec *v = VlanT::List::at(cfg, h.vlan_head); v; v = VlanT::List::at(cfg, v->next)) {
            uint32_t untagged = 0;
            // The counter is recomputed from the VLAN's own list. The port loop further down does
            // the same over the port's list, so the two counters are checked independently.
            for (PvRec *pv = PvVlanList::at(cfg, v->pv_head); pv; pv = PvVlanList::at(cfg, pv->next))
                untagged += pv_untagged(*pv);
            if (untagged != v->upv)
                return fail(12, "VLAN %u: upv %u, %u untagged members", v->vid, v->upv, untagged);
        }
        if (h.nprotgroup > kProtGroups)
            return fail(13, "%u protocol groups", h.nprotgroup);
        for (uint32_t i = 0; i < h.nprotgroup; i++) {
            const ProtGroupRec &g = h.protgroup[i];
            if (g.nprot > 8)
                return fail(13, "protocol group %u holds %u types", g.number, g.nprot);
            // Every type is compared with every type of every group, its own included, and (j != i
            // || t != s) leaves out only the type itself. An EtherType may thus stand once in the
            // whole table, as one frame type cannot choose between two groups.
            for (uint32_t j = 0; j < h.nprotgroup; j++)
                for (uint32_t s = 0; s < g.nprot; s++)
                    for (uint32_t t = 0; t < h.protgroup[j].nprot; t++)
                        if ((j != i || t != s) && h.protgroup[j].etype[t] == g.etype[s])
                            return fail(13, "EtherType 0x%04x twice in the protocol groups", g.etype[s]);
            for (uint32_t j = 0; j < i; j++)
                if (h.protgroup[j].number == g.number)
                    return fail(13, "protocol group %u twice", g.number);
        }
        for (PortRec *p = PortT::List::at(cfg, h.port_head); p; p = PortT::List::at(cfg, p->next)) {
            uint32_t untagged = 0;
            for (PvRec *pv = PvPortList::at(cfg, p->pv_head); pv; pv = PvPortList::at(cfg, pv->port_next))
                untagged += pv_untagged(*pv);
            if (untagged != p->nuntagged)
                return fail(12, "port %d: %u untagged memberships counted, %u listed", p->port_id,
                            p->nuntagged, untagged);
            // Must come before the loop, which uses npg as the bound for reading pg[].
            if (p->part.npg > 8)
                return fail(13, "port %d: %u protocol-group bindings", p->port_id, p->part.npg);
            for (uint32_t b = 0; b < p->part.npg; b++) {
                const tarnfdb_pgbind_t &pg = p->part.pg[b];
                const PvRec *pv = lookup_pv_by_vlan_in_a_port(cfg, p, pg.vid);
                // Flag 0x02 marks a protocol membership. A binding needs one on this port for its
                // VID; a plain membership of the same VLAN is not enough.
                if (!pv || !(pv->pv_flag & 0x02))
                    return fail(13, "port %d: group %u bound to VID %u without a protocol membership",
                                p->port_id, pg.group, pg.vid);
                bool known = false;
                for (uint32_t i = 0; i < h.nprotgroup; i++)
                    known = known || h.protgroup[i].number == pg.group;
                if (!known)
                    return fail(13, "port %d binds protocol group %u, which does not exist", p->port_id,
                                pg.group);
            }
        }
        return true;
    }

    // The order matters. numbered() proves the main lists and indexes first, because the later
    // checks loop over them and look records up without guarding against bad links. vlans() must
    // also precede secondary_lists(), which follows the VLANs' membership lists, and that in turn
    // precedes memberships(), which follows the ports' lists. A new check belongs after those that
    // prove the lists it follows.
    bool run()
    {
        const Layout l = layout(db_.cfg);
        Header &h = db_.hdr();
        return numbered<PortT, &PortRec::next, &PortRec::prev>("port", l.ports, h.cap_port) &&
               numbered<PhportT, &PhportRec::next, &PhportRec::prev>("phport", l.phports,
                                                                     kPhports) &&
               numbered<StreamT, &StreamRec::next, &StreamRec::prev>("stream", l.streams,
                                                                     kStreams) &&
               numbered<QueueT, &QueueRec::next, &QueueRec::prev>("queue", l.queues, kQueues) &&
               numbered<VlanT, &VlanRec::next, &VlanRec::prev>("VLAN", l.vlans, h.cap_vlan,
                                                               sizeof(VlanBlock)) &&
               numbered<ClassifyT, &ClassifyRec::next, &ClassifyRec::prev>(
                   "classify", l.classify, kClassify) &&
               pvid_lists() && vlans() && secondary_lists() && memberships() && actions() &&
               fils() && phport_marks();
    }

private:
    Db &db_;
    char *msg_;
    int len_;
    bool failed_ = false;
};

} // namespace

// Returns true when every check passes. Only then is `msg` left untouched, so a caller should read
// it after a false result only.
bool check_integrity(Db &db, char *msg, int len)
{
    Checker c(db, msg, len);
    return c.run();
}

} // namespace tarn::db
