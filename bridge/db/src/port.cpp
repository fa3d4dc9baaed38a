// Bridge ports: creation and deletion, parameters, policing, CoS map,
// enabling, the loop breaker, link frames, information and listing.
#include <cstring>

#include "fdb.h"
#include "port.h"

namespace tarn::db {
namespace {

constexpr uint16_t kEtherFlags = 0x0173;
constexpr uint16_t kVifFlags = 0x0232;
constexpr uint16_t kTagType = 0x8100;
constexpr uint32_t kAging = 300;
// A port's own table gets this base plus the port number as its FID, so port 5 uses 0xC005.
constexpr uint32_t kPortFidBase = 0xC000;

// Mode bits a parameter change may set or clear.
constexpr uint16_t kModeBits[] = {0x0001, 0x0002, 0x0004, 0x0010, 0x0020,
                                  0x0040, 0x0100, 0x0200, 0x1000, 0x2000};
// Bits that set_param_to_port turns on only while the port is enabled; clearing them is always
// allowed.
constexpr uint16_t kLearnForward = TARNFDB_PF_LEARN | TARNFDB_PF_FORWARD;
constexpr uint16_t kRunBits = TARNFDB_PF_LEARN | TARNFDB_PF_FORWARD | TARNFDB_PF_LINKUP;

// ---- NP steps -------------------------------------------------------------

int create_port_to_NP(Db &db, const PortRec &p)
{
    // Sends the whole parameter set from the record, so the record must be filled in before the
    // call. With TwiceAfterPause, np_send waits a second before its second attempt.
    return np_send(db.np,
                   npc_mk_set_port_param(np_port(p.port_id), 0x800000FFu, p.part.p_flag,
                                         p.part.p_type, p.part.pri, p.part.phport,
                                         p.part.tagtype, p.part.pvid, uint16_t(p.fdb.fid)),
                   Retry::TwiceAfterPause);
}

int set_port_pvid_to_NP(Db &db, const PortRec &p)
{
    // Names the PVID alone as the parameter to set; the zeros fill the argument positions of the
    // others.
    return np_send(db.np, npc_mk_set_port_param(np_port(p.port_id), NPC_PP_PVID, 0, 0, 0, 0,
                                                 0, p.part.pvid, 0));
}

int set_port_tagType_to_NP(Db &db, const PortRec &p)
{
    return np_send(db.np, npc_mk_set_port_param(np_port(p.port_id), NPC_PP_TAGTYPE, 0, 0, 0,
                                                 0, p.part.tagtype, 0, 0));
}

int set_port_flag_to_NP(Db &db, const PortRec &p, uint32_t changed)
{
    // Sends the full flag word along with the complement of `changed`, so a caller names the bits
    // it altered and not the bits to keep.
    return np_send(db.np, npc_mk_set_port_flags(np_port(p.port_id), p.part.p_flag, ~changed));
}

int delete_port_to_NP(Db &db, int port) { return np_send(db.np, npc_mk_delete_port(np_port(port))); }

int enable_port_to_NP(Db &db, int port) { return np_send(db.np, npc_mk_enable_port(np_port(port))); }

int disable_port_to_NP(Db &db, int port)
{
    return np_send(db.np, npc_mk_disable_port(np_port(port)));
}

int set_port_class_policing_to_NP(Db &db, int port, int cls, const tarnfdb_policing_t &pol)
{
    return np_send(db.np, npc_mk_set_class_policing(np_port(port), cls, pol.rate, pol.burst,
                                                    pol.color));
}

int set_cosmap_in_port_to_NP(Db &db, const PortRec &p)
{
    return np_send(db.np, npc_mk_set_cosmap(np_port(p.port_id), p.valbit, p.cosmap));
}

int set_bandwidth_calc_mode_in_port_to_NP(Db &db, const PortRec &p)
{
    return np_send(db.np, npc_mk_set_bandwidth_calc_mode(np_port(p.port_id), p.bw_mode));
}

int set_default_class_in_port_to_NP(Db &db, const PortRec &p)
{
    return np_send(db.np, npc_mk_set_def_class(np_port(p.port_id), p.def_spno, p.def_pri,
                                               p.def_color));
}

void local_mac(uint8_t mac[6], int frame)
{
    // Only the low eight bits of frame reach the address: frame 2 gives 01:80:C2:00:00:02, and so
    // does frame 0x102.
    const uint8_t m[6] = {0x01, 0x80, 0xC2, 0x00, 0x00, uint8_t(frame)};
    memcpy(mac, m, 6);
}

void fill_portinfo(const Db &db, const PortRec &p, tarnfdb_portinfo_t &info, bool whole)
{
    info.port = uint32_t(p.port_id);
    info.part = p.part;
    memcpy(info.policing, p.policing, sizeof info.policing);
    memcpy(info.cosmap, p.cosmap, sizeof info.cosmap);
    info.valbit = p.valbit;
    info.optate = p.optate;
    info.aging = p.aging;
    info.sldbkr_on = p.sldbkr_on;
    info.sldbkr_state = p.sldbkr_state;
    // The listing passes false, which leaves these five fields as they were in the caller's
    // element.
    if (whole) {
        info.def_spno = p.def_spno;
        info.def_pri = p.def_pri;
        info.def_color = p.def_color;
        info.bw_mode = p.bw_mode;
        info.link_frames = p.link_frames;
    }
    uint32_t n = 0;
    PvPortList::for_each(db.cfg, p.pv_head, [&](PvRec &pv) {
        // The array holds 64 memberships. A port with 70 reports the first 64 on its list, and npv
        // is the number copied, not the port's own count.
        if (n < 64) {
            info.pv[n].vid = pv.vid;
            info.pv[n].pv_flag = pv.pv_flag;
            info.pv[n].tagtype = pv.tagtype;
            n++;
        }
    });
    info.npv = n;
}

} // namespace

// Clears the run bits of a port that is disabled or blocked by the loop
// breaker, drops its learned entries when learning went off, and tells the
// NP when the bits changed. Nothing sets the bits again here.
void port_update_npflag(Db &db, PortRec &p)
{
    // The old flags are kept so that the two steps below act on a change and not on the state.
    // Calling this again on a port that is already blocked neither flushes entries nor sends a
    // command.
    const uint16_t old = p.part.p_flag;
    if (p.optate == 0 || p.sldbkr_state == 2)
        p.part.p_flag &= uint16_t(~kRunBits);
    if ((old & TARNFDB_PF_LEARN) && !(p.part.p_flag & TARNFDB_PF_LEARN))
        delete_dfil_select_port(db, p.port_id);
    if (p.part.p_flag != old)
        set_port_flag_to_NP(db, p, kRunBits);
}

// ---- operations -------------------------------------------------------

uint32_t create_port(Db &db, int port, int phport, int type)
{
    // Tests that the number has a slot at all, before lookup_port is asked whether it is taken.
    if (!PortT::slot(db.hdr(), port))
        return TARNFDB_E_NO_PORT;
    if (lookup_port(db.cfg, port))
        return TARNFDB_E_PORT_EXISTS;
    // Stays null for types other than TARNFDB_PT_ETHER, which therefore neither need nor claim a
    // physical port.
    PhportRec *ph = nullptr;
    if (type == TARNFDB_PT_ETHER) {
        ph = lookup_phport(db.cfg, phport);
        if (!ph)
            return TARNFDB_E_PHPORT_MISSING;
        if (ph->inuse)
            return TARNFDB_E_PHPORT_USED;
    }
    // Allocation follows the refusals above, and the physical port is claimed only once a record
    // is in hand, so no failure path has anything to undo.
    PortRec *p = alloc_port(db.cfg);
    if (!p)
        return TARNFDB_E_PORT_FULL;
    if (ph)
        ph->inuse = 1;

    // The memset must come before reset, since it would wipe out whatever reset puts in the
    // record. It also leaves optate at 0, so a new port counts as disabled until
    // tarnfdb_enable_port is called.
    memset(p, 0, sizeof *p);
    PortT::reset(*p);
    p->port_id = port;
    p->part.p_flag = type == TARNFDB_PT_ETHER ? kEtherFlags : type == TARNFDB_PT_VIF ? kVifFlags : 0;
    p->part.p_type = uint8_t(type);
    p->part.phport = uint8_t(phport);
    p->part.tagtype = kTagType;
    p->aging = kAging;
    p->link_mode = 1;
    p->link_depend = 1;
    init_fdb(p->fdb, kPortFidBase + uint32_t(port), kFdbKindPort);

    // The result is ignored, so the port exists in the database even if the NP step fails.
    create_port_to_NP(db, *p);
    enQ_port(db.cfg, p);
    // The PVID is still 0 from the memset, so the port starts on the list for PVID 0;
    // set_param_to_port moves it later.
    enQ_port_by_pvid(db.cfg, p);
    db.hdr().nport++;
    index_port(db.cfg, p);
    db.hdr().hist[kHistPortsCreated]++;
    return 0;
}

uint32_t delete_port(Db &db, int port)
{
    PortRec *p = lookup_port(db.cfg, port);
    if (!p)
        return TARNFDB_E_NO_PORT;
    // Memberships hang off the port record, so the port must leave its VLANs before the record can
    // be freed. Both refusals come before the first change.
    if (p->pv_head != NIL)
        return TARNFDB_E_PORT_IN_VLAN;
    if (p->uplink == 1)
        return TARNFDB_E_PORT_UPLINK;
    // Only ether ports claimed a physical port at creation, so only they release one.
    if (p->part.p_type == TARNFDB_PT_ETHER)
        if (PhportRec *ph = lookup_phport(db.cfg, p->part.phport))
            ph->inuse = 0;
    // These entries name the port but live in the VLANs' tables; the port's own table is emptied
    // by clear_fdb below.
    delete_sfil_select_port(db, port);
    delete_port_to_NP(db, port);
    unindex_port(db.cfg, p);
    deQ_port(db.cfg, p);
    // Must run while the record still carries the PVID whose list it is on.
    deQ_port_by_pvid(db.cfg, p);
    db.hdr().nport--;
    // The table is part of the port record, so its entries must return to the free list before
    // free_port. Otherwise they would be left on chains that nothing can reach.
    clear_fdb(db, p->fdb, kFilLocal);
    free_port(db.cfg, p);
    db.hdr().hist[kHistPortsDeleted]++;
    return 0;
}

uint32_t set_param_to_port(Db &db, int port, const tarnfdb_portpart_t &param, uint32_t aging,
                           uint32_t sldbreaker, uint32_t what, uint32_t modemask)
{
    PortRec *p = lookup_port(db.cfg, port);
    if (!p)
        return TARNFDB_E_NO_PORT;
    // Both refusals come before the first change, so a rejected call leaves the record as it was,
    // including parts of `what` that would have been acceptable.
    if (p->part.p_type == TARNFDB_PT_VIF && (what & TARNFDB_SP_SLDBKR))
        return TARNFDB_E_SLDBKR_VIF;
    // A PVID beyond the per-PVID lists would write outside the header.
    if ((what & TARNFDB_SP_PVID) && param.pvid >= kVids)
        return TARNFDB_E_VID_RANGE;

    if (what & TARNFDB_SP_MODE) {
        const uint16_t old = p->part.p_flag;
        // Bits outside modemask or kModeBits keep their value. On an enabled port with flags
        // 0x0011, a modemask of 0x0030 and a p_flag of 0x0020 clear 0x0010, set 0x0020 and keep
        // 0x0001, giving 0x0021.
        for (uint16_t bit : kModeBits) {
            if (!(modemask & bit))
                continue;
            const bool set = param.p_flag & bit;
            // A request to turn learning or forwarding on is passed over without an error while
            // the port is not enabled.
            if (set && (bit & kLearnForward) && p->optate != 1)
                continue;
            p->part.p_flag = set ? uint16_t(p->part.p_flag | bit) : uint16_t(p->part.p_flag & ~bit);
        }
        // Entries are dropped only when learning goes from on to off, as in port_update_npflag.
        if ((old & TARNFDB_PF_LEARN) && !(p->part.p_flag & TARNFDB_PF_LEARN))
            delete_dfil_select_port(db, port);
    }
    if (what & TARNFDB_SP_PRI)
        p->part.pri = param.pri;
    if (what & TARNFDB_SP_PHPORT)
        p->part.phport = param.phport;
    // The order matters: the list is chosen by the PVID in the record, so the port leaves with the
    // old value and joins with the new one. An unchanged PVID skips the requeue and the NP step.
    if ((what & TARNFDB_SP_PVID) && param.pvid != p->part.pvid) {
        deQ_port_by_pvid(db.cfg, p);
        p->part.pvid = param.pvid;
        enQ_port_by_pvid(db.cfg, p);
        set_port_pvid_to_NP(db, *p);
    }
    // Unlike the PVID, the tag type is sent even when it has not changed.
    if (what & TARNFDB_SP_TAGTYPE) {
        p->part.tagtype = param.tagtype;
        set_port_tagType_to_NP(db, *p);
    }
    if (what & TARNFDB_SP_AGING)
        p->aging = aging;
    if (what & TARNFDB_SP_SLDBKR) {
        p->sldbkr_on = sldbreaker;
        // Switching the loop breaker moves the state between 0 and 1 only. A blocked port, in
        // state 2, stays blocked even when the breaker is turned off, until
        // tarnfdb_recover_port_sldbkr is called.
        if (sldbreaker && p->sldbkr_state == 0)
            p->sldbkr_state = 1;
        else if (!sldbreaker && p->sldbkr_state == 1)
            p->sldbkr_state = 0;
        // Runs on each loop breaker change, and clears the run bits if the port is disabled or
        // still blocked.
        port_update_npflag(db, *p);
    }
    // The mode step above sends nothing itself; this flag passes the bits named by modemask to the
    // NP. It comes last, so the flags sent include what port_update_npflag cleared.
    if (what & TARNFDB_SP_FLAGS_TO_NP)
        set_port_flag_to_NP(db, *p, modemask);
    return 0;
}

uint32_t set_port_link_frames(Db &db, int port, int frame, int mode)
{
    PortRec *p = lookup_port(db.cfg, port);
    if (!p)
        return TARNFDB_E_NO_PORT;
    uint8_t mac[6];
    local_mac(mac, frame);
    // link_frames has 32 bits, and shifting by a frame number outside 0 to 31 would be undefined.
    // Such a frame gets no bit, though its entry is still added or removed.
    const uint32_t bit = frame >= 0 && frame < 32 ? 1u << frame : 0;
    // Mode 1 removes the frame's local discard entry and sets its bit; mode 0 adds the entry and
    // clears the bit.
    if (mode == 1) {
        const uint32_t code = rem_fdbentry(db, kFilLocal, p->fdb, mac, 1);
        // A missing entry is accepted, so repeating mode 1 succeeds. Other codes return before the
        // bit changes, which keeps link_frames in line with the table.
        if (code != 0 && code != TARNFDB_E_NO_FIL)
            return code;
        p->link_frames |= bit;
        return 0;
    }
    if (mode == 0) {
        // Permit 1 makes this a system entry, exempt from the user-area limit, and matches the
        // permit that mode 1 removes with. An existing entry counts as success here.
        const uint32_t code = add_fdbentry_local(db, *p, mac, kFilDiscard, 1);
        if (code != 0 && code != TARNFDB_E_FIL_EXISTS)
            return code;
        p->link_frames &= ~bit;
        return 0;
    }
    return TARNFDB_E_GENERAL;
}

// Blocks a port by the loop breaker (simple loop detection).
void block_port_sldbkr(Db &db, PortRec &p)
{
    // Acts only with the breaker on. A port that is already blocked is left alone, so repeated
    // detections send nothing more.
    if (p.sldbkr_on == 1 && p.sldbkr_state != 2) {
        p.sldbkr_state = 2;
        port_update_npflag(db, p);
    }
}

} // namespace tarn::db

using namespace tarn::db;

namespace {

template <class Fn>
int on_port(int port, Sections s, uint32_t *err, Fn fn)
{
    // Finds the port's record, hands it to fn and turns the resulting code into the return value
    // and *err.
    return finish(port_op(port, s, true, fn), err);
}

template <class Fn>
int on_port2(tarnfdb_desc_t *d, int port, Sections s, uint32_t *err, Fn fn)
{
    // The same as on_port, but works on the descriptor the caller passes in.
    return finish(port_op2(d, port, s, fn), err);
}

tarnfdb_portpart_t read_param(const void *param)
{
    // Copies only the bytes before npg; that field and what follows it stay zero, so the caller's
    // buffer need not extend that far. A null param reads as all zeros, which matters only for
    // fields selected by `what`.
    tarnfdb_portpart_t part{};
    if (param)
        memcpy(&part, param, offsetof(tarnfdb_portpart_t, npg));
    return part;
}

} // namespace

TARN_EXPORT int tarnfdb_create_port(int port, int phport, int type, uint32_t *err)
{
    // Goes through the descriptor and not on_port, because the port must not exist yet.
    return finish(with_own_descriptor(Sections::Both, true,
                                      [&](Db &db) { return create_port(db, port, phport, type); }),
                  err);
}

TARN_EXPORT int tarnfdb_delete_port(int port, uint32_t *err)
{
    return finish(with_own_descriptor(Sections::Both, true,
                                      [&](Db &db) { return delete_port(db, port); }),
                  err);
}

TARN_EXPORT int tarnfdb_set_param_to_port(int port, const void *param, uint32_t aging,
                                          uint32_t sldbreaker, uint32_t what,
                                          uint32_t modemask, uint32_t *err)
{
    const tarnfdb_portpart_t part = read_param(param);
    return finish(with_own_descriptor(Sections::Both, true,
                                      [&](Db &db) {
                                          return set_param_to_port(db, port, part, aging,
                                                                   sldbreaker, what, modemask);
                                      }),
                  err);
}

TARN_EXPORT int tarnfdb_set_param_to_port2(tarnfdb_desc_t *d, int port, const void *param,
                                           uint32_t aging, uint32_t sldbreaker, uint32_t what,
                                           uint32_t modemask, uint32_t *err)
{
    const tarnfdb_portpart_t part = read_param(param);
    return finish(with_descriptor(d, Sections::Both,
                                  [&](Db &db) {
                                      return set_param_to_port(db, port, part, aging,
                                                               sldbreaker, what, modemask);
                                  }),
                  err);
}

TARN_EXPORT int tarnfdb_set_port_class_policing(int port, int cls, uint32_t rate,
                                                uint32_t burst, int color, uint32_t *err)
{
    return on_port(port, Sections::Config, err, [&](Db &db, PortRec &p) -> uint32_t {
        // cls indexes the policing array, so the range is checked before the record is touched. An
        // unknown port is reported ahead of a bad class.
        if (cls < 0 || cls > 7)
            return TARNFDB_E_CLASS_RANGE;
        tarnfdb_policing_t &pol = p.policing[cls];
        pol.color = uint8_t(color);
        pol.rate = rate;
        pol.burst = burst;
        set_port_class_policing_to_NP(db, port, cls, pol);
        return 0;
    });
}

TARN_EXPORT int tarnfdb_set_port_cosmap(int port, uint32_t mask, const uint32_t *map,
                                        uint32_t *err)
{
    if (!map)
        return finish(TARNFDB_E_GENERAL, err);
    return on_port(port, Sections::Config, err, [&](Db &db, PortRec &p) -> uint32_t {
        // The whole map is copied whatever the mask says, so the caller must supply as many bytes
        // as p.cosmap holds.
        p.valbit = mask;
        memcpy(p.cosmap, map, sizeof p.cosmap);
        set_cosmap_in_port_to_NP(db, p);
        return 0;
    });
}

TARN_EXPORT int tarnfdb_set_port_bandwidth_calc_mode(int port, uint32_t mode, uint32_t *err)
{
    return on_port(port, Sections::Config, err, [&](Db &db, PortRec &p) -> uint32_t {
        p.bw_mode = mode;
        set_bandwidth_calc_mode_in_port_to_NP(db, p);
        return 0;
    });
}

TARN_EXPORT int tarnfdb_set_port_link_frames(int port, int frame, int mode, uint32_t *err)
{
    return finish(with_own_descriptor(Sections::Both, true,
                                      [&](Db &db) {
                                          return set_port_link_frames(db, port, frame, mode);
                                      }),
                  err);
}

TARN_EXPORT int tarnfdb_set_default_class(int port, uint32_t def_spno, uint32_t def_pri,
                                          uint32_t def_color, uint32_t *err)
{
    return on_port(port, Sections::Config, err, [&](Db &db, PortRec &p) -> uint32_t {
        // All three values are stored before the NP step, which sends them together from the
        // record.
        p.def_spno = def_spno;
        p.def_pri = def_pri;
        p.def_color = def_color;
        set_default_class_in_port_to_NP(db, p);
        return 0;
    });
}

TARN_EXPORT int tarnfdb_enable_port(int port, uint32_t *err)
{
    return on_port(port, Sections::Config, err, [&](Db &db, PortRec &p) -> uint32_t {
        // Enabling an enabled port is an error, not a repeat that succeeds.
        if (p.optate == 1)
            return TARNFDB_E_PORT_ENABLED;
        // Only the state changes here. Run bits that were cleared while the port was down do not
        // come back until set_param_to_port sets them.
        p.optate = 1;
        enable_port_to_NP(db, port);
        return 0;
    });
}

TARN_EXPORT int tarnfdb_disable_port(int port, uint32_t *err)
{
    return on_port(port, Sections::Config, err, [&](Db &db, PortRec &p) -> uint32_t {
        if (p.optate == 0)
            return TARNFDB_E_PORT_DISABLED;
        // p_flag is not touched here; the run bits are cleared when port_update_npflag next runs
        // for the port.
        p.optate = 0;
        disable_port_to_NP(db, port);
        return 0;
    });
}

TARN_EXPORT int tarnfdb_get_portinfo(int port, tarnfdb_portinfo_t *info)
{
    if (!info)
        return -1;
    // The interface has no error argument, so the code lands here and the caller sees only the
    // return value.
    uint32_t err = 0;
    return on_port(port, Sections::Config, &err, [&](Db &db, PortRec &p) -> uint32_t {
        // Cleared only once the port is found, so a failed call leaves the caller's buffer as it
        // was.
        memset(info, 0, sizeof *info);
        fill_portinfo(db, p, *info, true);
        return 0;
    });
}

TARN_EXPORT int tarnfdb_get_all_portinfo(tarnfdb_cursor_t *cur, tarnfdb_ropebuf_t *rb)
{
    if (!cur || !rb || rb->elem_size < sizeof(tarnfdb_portinfo_t) || rb->capacity == 0)
        return -1;
    // Stays -1 if the database cannot be opened, if there are no ports, or if the port to resume
    // from is gone.
    int rc = -1;
    with_own_descriptor(Sections::Config, false, [&](Db &db) {
        Header &h = db.hdr();
        if (h.nport == 0)
            return 0u;
        PortRec *p;
        // The first call starts at the head of the list; later ones continue after the port whose
        // number is in the key.
        if (cur->count == 0) {
            p = PortT::List::at(db.cfg, h.port_head);
        } else {
            PortRec *last = lookup_port(db.cfg, int64_t(cur->key));
            if (!last)
                return 0u;
            p = PortT::List::at(db.cfg, last->next);
        }
        rb->total = h.nport;
        rb->filled = 0;
        cur->count++;
        auto *out = static_cast<uint8_t *>(rb->first);
        for (; p; p = PortT::List::at(db.cfg, p->next)) {
            // Tested with a port still in hand, so 1 means that more follow. Five ports with a
            // capacity of two take three calls, filling 2, 2 and 1 elements and returning 1, 1 and
            // 0.
            if (rb->filled == rb->capacity) {
                rc = 1;
                return 0u;
            }
            auto *info = reinterpret_cast<tarnfdb_portinfo_t *>(out + size_t(rb->filled) * rb->elem_size);
            fill_portinfo(db, *p, *info, false);
            // Saved for each element, so the key names the last port listed whenever the buffer
            // fills up.
            cur->key = uint32_t(p->port_id);
            rb->filled++;
        }
        rc = 0;
        return 0u;
    });
    return rc;
}

TARN_EXPORT int tarnfdb_recover_port_sldbkr(int port, uint32_t *err)
{
    return on_port(port, Sections::Both, err, [&](Db &db, PortRec &p) -> uint32_t {
        // Only a blocked port changes state: back to 1 if the breaker is still on, else to 0. The
        // run bits stay cleared, since port_update_npflag never sets them, so learning and
        // forwarding have to be turned on again through set_param_to_port.
        if (p.sldbkr_state == 2)
            p.sldbkr_state = p.sldbkr_on == 1 ? 1 : 0;
        port_update_npflag(db, p);
        return 0;
    });
}

TARN_EXPORT int tarnfdb_notify_portstate(tarnfdb_desc_t *d, int port, int state, int flush)
{
    uint32_t err = 0;
    return on_port2(d, port, Sections::Both, &err, [&](Db &db, PortRec &) -> uint32_t {
        // The state is checked before the flush, so a bad value leaves the learned entries in
        // place.
        if (state != 0 && state != 1)
            return TARNFDB_E_GENERAL;
        if (flush == 1)
            delete_dfil_select_port(db, port);
        return 0;
    });
}

namespace {
uint32_t port_vid(PortRec &p, Db &db, unsigned int *vid)
{
    if (p.part.p_type != TARNFDB_PT_VIF)
        return TARNFDB_E_NOT_VIF;
    // The membership list is in ascending VID order, so a port in several VLANs reports its lowest
    // VID.
    PvRec *pv = PvPortList::at(db.cfg, p.pv_head);
    if (!pv)
        return TARNFDB_E_NOT_MEMBER;
    *vid = pv->vid;
    return 0;
}

uint32_t set_uplink(PortRec &p, int flag)
{
    // An uplink must belong to a VLAN. A flag of 1 also makes delete_port refuse the port, so it
    // has to be reset before deletion.
    if (p.pv_head == NIL)
        return TARNFDB_E_NOT_MEMBER;
    p.uplink = uint32_t(flag);
    return 0;
}
} // namespace

TARN_EXPORT int tarnfdb_get_port_vid(int port, unsigned int *vid, uint32_t *err)
{
    // Unlike most calls here, a null err is refused. Past this check *vid is zeroed, so a failed
    // lookup leaves 0 and not an old value.
    if (!vid || !err)
        return -1;
    *vid = 0;
    return on_port(port, Sections::Config, err,
                   [&](Db &db, PortRec &p) { return port_vid(p, db, vid); });
}

TARN_EXPORT int tarnfdb_get_port_vid2(tarnfdb_desc_t *d, int port, unsigned int *vid,
                                      uint32_t *err)
{
    if (!vid || !err)
        return -1;
    *vid = 0;
    return on_port2(d, port, Sections::Config, err,
                    [&](Db &db, PortRec &p) { return port_vid(p, db, vid); });
}

TARN_EXPORT int tarnfdb_set_uplink_flag(int port, int flag, uint32_t *err)
{
    return on_port(port, Sections::Config, err,
                   [&](Db &, PortRec &p) { return set_uplink(p, flag); });
}

TARN_EXPORT int tarnfdb_set_uplink_flag2(tarnfdb_desc_t *d, int port, int flag, uint32_t *err)
{
    return on_port2(d, port, Sections::Config, err,
                    [&](Db &, PortRec &p) { return set_uplink(p, flag); });
}

TARN_EXPORT int tarnfdb_check_stream_in_port(int port, uint32_t *err)
{
    return on_port(port, Sections::Config, err, [&](Db &db, PortRec &) -> uint32_t {
        // Each port owns 256 consecutive stream numbers, counted from port 1: port 1 covers 0 to
        // 255 and port 3 covers 512 to 767. The first stream found ends the search with an error,
        // so success means the port has none.
        const int64_t first = 256 * int64_t(port - 1);
        for (int64_t s = first; s < first + 256; s++)
            if (lookup_stream(db.cfg, s))
                return TARNFDB_E_PORT_HAS_STREAM;
        return 0;
    });
}

TARN_EXPORT int tarnfdb_set_link_mode(int port, int mode, uint32_t *err)
{
    return on_port(port, Sections::Config, err, [&](Db &, PortRec &p) -> uint32_t {
        // Stored in the record only; there is no NP step, and the value is not range-checked.
        p.link_mode = uint32_t(mode);
        return 0;
    });
}

TARN_EXPORT int tarnfdb_set_link_depend(int port, int depend, uint32_t list, uint32_t *err)
{
    return on_port(port, Sections::Config, err, [&](Db &, PortRec &p) -> uint32_t {
        // Both values are replaced together, so a caller changing one must pass the other again.
        p.link_depend = uint32_t(depend);
        p.link_list = list;
        return 0;
    });
}
