// The port family (see port.h).
#include "families/port.h"

#include <cstring>

#include "blocks/np.h"
#include "blocks/pv.h"
#include "families/fdb.h"
#include "families/phport.h"

namespace tarn::db {
namespace {

// Keeps bridge ports as records and passes their settings on to the NP: what the NP needs is
// stored in the record first, then sent as a command built from it. The outcome of an NP step is
// dropped here, and NpRepair can send the same record again through the same steps. A port hangs
// on the port list, in the index and on the list of its PVID, which creation, deletion and a PVID
// change keep in step. Enabling, the loop breaker and the run bits meet in port_update_npflag and
// set_param_to_port, where losing the learn bit also drops the port's learned entries.
constexpr uint16_t kEtherFlags = 0x0173;
constexpr uint16_t kVifFlags = 0x0232;
constexpr uint16_t kTagType = 0x8100;
constexpr uint32_t kAging = 300;
// A port's own forwarding table takes this number plus the port's: port 3 gets 0xC003.
constexpr uint32_t kPortFidBase = 0xC000;

// Mode bits a parameter change may set or clear.
constexpr uint16_t kModeBits[] = {0x0001, 0x0002, 0x0004, 0x0010, 0x0020,
                                  0x0040, 0x0100, 0x0200, 0x1000, 0x2000};
constexpr uint16_t kLearnForward = TARNFDB_PF_LEARN | TARNFDB_PF_FORWARD;
constexpr uint16_t kRunBits = TARNFDB_PF_LEARN | TARNFDB_PF_FORWARD | TARNFDB_PF_LINKUP;

// ---- NP steps -------------------------------------------------------------

// A port setting: a failed command is sent once more at once.
int setting(Db &db, npc_cmd_t *cmd) { return np_exchange(db.np, cmd, kNpSetting); }

} // namespace

// Sent with kNpCreation, unlike the settings below, and filled from the whole parameter part, so
// the record must be complete before this is called.
int create_port_to_NP(Db &db, const PortRec &p)
{
    return np_exchange(db.np,
                       npc_mk_set_port_param(np_port(p.port_id), 0x800000FFu, p.part.p_flag,
                                             p.part.p_type, p.part.pri, p.part.phport,
                                             p.part.tagtype, p.part.pvid, uint16_t(p.fdb.fid)),
                       kNpCreation);
}

int set_port_tagType_to_NP(Db &db, const PortRec &p)
{
    return setting(db, npc_mk_set_port_param(np_port(p.port_id), NPC_PP_TAGTYPE, 0, 0, 0, 0,
                                             p.part.tagtype, 0, 0));
}

// The command takes the complement of the changed bits: a change of 0x0003 goes out as 0xFFFFFFFC,
// and ~0u, which NpRepair passes, goes out as 0.
int set_port_flag_to_NP(Db &db, const PortRec &p, uint32_t changed)
{
    return setting(db, npc_mk_set_port_flags(np_port(p.port_id), p.part.p_flag, ~changed));
}

// Takes the NP's own port number and so skips np_port(); NpRepair uses it for a port it knows by
// that number only.
int delete_np_port_to_NP(Db &db, int npport) { return setting(db, npc_mk_delete_port(npport)); }

int delete_port_to_NP(Db &db, int port) { return delete_np_port_to_NP(db, np_port(port)); }

int enable_port_to_NP(Db &db, int port) { return setting(db, npc_mk_enable_port(np_port(port))); }

int disable_port_to_NP(Db &db, int port)
{
    return setting(db, npc_mk_disable_port(np_port(port)));
}

int set_port_class_policing_to_NP(Db &db, int port, int cls, const tarnfdb_policing_t &pol)
{
    return setting(db, npc_mk_set_class_policing(np_port(port), cls, pol.rate, pol.burst,
                                                 pol.color));
}

int set_cosmap_in_port_to_NP(Db &db, const PortRec &p)
{
    return setting(db, npc_mk_set_cosmap(np_port(p.port_id), p.valbit, p.cosmap));
}

int set_bandwidth_calc_mode_in_port_to_NP(Db &db, const PortRec &p)
{
    return setting(db, npc_mk_set_bandwidth_calc_mode(np_port(p.port_id), p.bw_mode));
}

int set_default_class_in_port_to_NP(Db &db, const PortRec &p)
{
    return setting(db, npc_mk_set_def_class(np_port(p.port_id), p.def_spno, p.def_pri,
                                            p.def_color));
}

namespace {

// Shared by get_portinfo and the listing. Without whole, the default class, bandwidth mode and
// link frames of info are left as the caller had them.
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
    if (whole) {
        info.def_spno = p.def_spno;
        info.def_pri = p.def_pri;
        info.def_color = p.def_color;
        info.bw_mode = p.bw_mode;
        info.link_frames = p.link_frames;
    }
    uint32_t n = 0;
    PvPortList::for_each(db.cfg, p.pv_head, [&](PvRec &pv) {
        // The element has room for 64 memberships. Further ones are left out, and npv then says
        // 64, the number copied, not the number the port has.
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

int set_port_pvid_to_NP(Db &db, const PortRec &p)
{
    return setting(db, npc_mk_set_port_param(np_port(p.port_id), NPC_PP_PVID, 0, 0, 0, 0, 0,
                                             p.part.pvid, 0));
}


// Clears the run bits of a port that is disabled or blocked by the loop
// breaker, drops its learned entries when learning went off, and tells the
// NP when the bits changed. Nothing sets the bits again here.
void port_update_npflag(Db &db, PortRec &p)
{
    // Kept from before the clearing, because both tests below compare with it: one for learning
    // just lost, one to spare the NP a command when nothing changed.
    const uint16_t old = p.part.p_flag;
    if (p.optate == 0 || p.sldbkr_state == 2)
        touch(p.part.p_flag) &= uint16_t(~kRunBits);
    if ((old & TARNFDB_PF_LEARN) && !(p.part.p_flag & TARNFDB_PF_LEARN))
        delete_dfil_select_port(db, p.port_id);
    if (p.part.p_flag != old)
        set_port_flag_to_NP(db, p, kRunBits);
}

// Blocks a port by the loop breaker (simple loop detection).
void block_port_sldbkr(Db &db, PortRec &p)
{
    if (p.sldbkr_on == 1 && p.sldbkr_state != 2) {
        touch(p.sldbkr_state) = 2;
        port_update_npflag(db, p);
    }
}

// ---- operations -------------------------------------------------------

Err create_port(Db &db, int port, int phport, int type)
{
    // A number with no slot is refused before the lookup, and every refusal comes before the first
    // lasting change.
    if (!PortT::slot(db.hdr(), port))
        return TARNFDB_E_NO_PORT;
    if (lookup_port(db.cfg, port))
        return TARNFDB_E_PORT_EXISTS;
    // The record keeps the type in 8 bits; a larger number would pass for
    // another type.
    if (type < TARNFDB_PT_NONE || type > TARNFDB_PT_VIF)
        return TARNFDB_E_GENERAL;
    PhportRec *ph = nullptr;
    if (type == TARNFDB_PT_ETHER)
        if (Err e = phport_for_ether(db, phport, ph); e.failed())
            return e;
    PortRec *p = alloc_port(db.cfg);
    if (!p)
        return TARNFDB_E_PORT_FULL;
    // Marked only now that a record was obtained; marking before alloc_port would leave the phport
    // taken by no port when the records run out.
    if (ph)
        touch(ph->inuse) = 1;

    // Clears the whole record first; the reset must come after it, or the memset would wipe what
    // the reset sets. The port therefore starts disabled, with its loop breaker off.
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

    (void)create_port_to_NP(db, *p);
    enQ_port(db.cfg, p);
    enQ_port_by_pvid(db.cfg, p);
    touch(db.hdr().nport)++;
    index_port(db.cfg, p);
    touch(db.hdr().hist[kHistPortsCreated])++;
    return kOk;
}

Err delete_port(Db &db, PortRec &p)
{
    // A port still in a VLAN or flagged as uplink is refused before anything is undone, so a
    // refused call leaves it whole.
    if (p.pv_head != NIL)
        return TARNFDB_E_PORT_IN_VLAN;
    if (p.uplink == 1)
        return TARNFDB_E_PORT_UPLINK;
    // Copied out because the calls below take the number rather than the record.
    const int port = p.port_id;
    if (p.part.p_type == TARNFDB_PT_ETHER)
        mark_phport(db, p.part.phport, false);
    delete_sfil_select_port(db, port);
    (void)delete_port_to_NP(db, port);
    drop_port_memberships(db, p);
    // The record leaves the index and both lists while its links and PVID still stand. It is freed
    // last, after clear_fdb has emptied the table inside it.
    unindex_port(db.cfg, &p);
    deQ_port(db.cfg, &p);
    deQ_port_by_pvid(db.cfg, &p);
    touch(db.hdr().nport)--;
    clear_fdb(db, p.fdb, kFilLocal);
    free_port(db.cfg, &p);
    touch(db.hdr().hist[kHistPortsDeleted])++;
    return kOk;
}

Err set_param_to_port(Db &db, PortRec &p, const tarnfdb_portpart_t &param, uint32_t aging,
                      uint32_t sldbreaker, uint32_t what, uint32_t modemask)
{
    // All refusals stand ahead of the first write: a call that fails on one parameter has changed
    // none of the others.
    if (p.part.p_type == TARNFDB_PT_VIF && (what & TARNFDB_SP_SLDBKR))
        return TARNFDB_E_SLDBKR_VIF;
    // A PVID beyond the per-PVID lists would write outside the header.
    if ((what & TARNFDB_SP_PVID) && param.pvid >= kVids)
        return TARNFDB_E_VID_RANGE;
    // An ether port moving to another phport takes it as creation would, and
    // gives back the one it leaves.
    PhportRec *to = nullptr;
    // Naming the phport the port already holds is not a move: phport_for_ether would find it in
    // use, by this very port, and answer 1203.
    const bool moves = (what & TARNFDB_SP_PHPORT) && p.part.p_type == TARNFDB_PT_ETHER &&
                       param.phport != p.part.phport;
    if (moves)
        if (Err e = phport_for_ether(db, param.phport, to); e.failed())
            return e;

    if (what & TARNFDB_SP_MODE) {
        const uint16_t old = p.part.p_flag;
        // Only bits named in both the table and modemask change. With flags 0x0173, modemask
        // 0x0003 and a new value of 0x0001, bit 0x0002 is cleared and the result is 0x0171.
        for (uint16_t bit : kModeBits) {
            if (!(modemask & bit))
                continue;
            const bool set = param.p_flag & bit;
            // Learning and forwarding are not switched on while the port is not enabled. The bit
            // is passed over without an error and the rest still apply; clearing is not held back.
            if (set && (bit & kLearnForward) && p.optate != 1)
                continue;
            touch(p.part.p_flag) = set ? uint16_t(p.part.p_flag | bit) : uint16_t(p.part.p_flag & ~bit);
        }
        // Entries learned earlier must not outlive learning, so they go when the bit falls from
        // set to clear, not on each mode change.
        if ((old & TARNFDB_PF_LEARN) && !(p.part.p_flag & TARNFDB_PF_LEARN))
            delete_dfil_select_port(db, p.port_id);
    }
    if (what & TARNFDB_SP_PRI)
        touch(p.part.pri) = param.pri;
    if (moves) {
        // Needs the old phport number, so it must run before the new one is stored below.
        mark_phport(db, p.part.phport, false);
        touch(to->inuse) = 1;
    }
    if (what & TARNFDB_SP_PHPORT)
        touch(p.part.phport) = param.phport;
    if ((what & TARNFDB_SP_PVID) && param.pvid != p.part.pvid) {
        // The list is chosen by the record's PVID, so the port leaves its list before the PVID
        // changes and joins the new one after. The other way round it would be taken off the wrong
        // list.
        deQ_port_by_pvid(db.cfg, &p);
        touch(p.part.pvid) = param.pvid;
        enQ_port_by_pvid(db.cfg, &p);
        (void)set_port_pvid_to_NP(db, p);
    }
    if (what & TARNFDB_SP_TAGTYPE) {
        touch(p.part.tagtype) = param.tagtype;
        (void)set_port_tagType_to_NP(db, p);
    }
    if (what & TARNFDB_SP_AGING)
        touch(p.aging) = aging;
    if (what & TARNFDB_SP_SLDBKR) {
        touch(p.sldbkr_on) = sldbreaker;
        // Switching the breaker moves the state between 0 and 1 only. A blocked port, state 2,
        // stays blocked even when the breaker goes off, until recover_port_sldbkr is called.
        if (sldbreaker && p.sldbkr_state == 0)
            touch(p.sldbkr_state) = 1;
        else if (!sldbreaker && p.sldbkr_state == 1)
            touch(p.sldbkr_state) = 0;
        port_update_npflag(db, p);
    }
    // The mode change above alters the record alone; the NP hears of it only when the caller asks
    // with this bit, and modemask tells which flags to take over.
    if (what & TARNFDB_SP_FLAGS_TO_NP)
        (void)set_port_flag_to_NP(db, p, modemask);
    return kOk;
}

Err set_port_class_policing(Db &db, PortRec &p, int cls, uint32_t rate, uint32_t burst,
                            int color)
{
    // The class indexes the eight policing entries of the record, so the check guards the write
    // below.
    if (cls < 0 || cls > 7)
        return TARNFDB_E_CLASS_RANGE;
    tarnfdb_policing_t &pol = touch(p.policing[cls]);
    pol.color = uint8_t(color);
    pol.rate = rate;
    pol.burst = burst;
    (void)set_port_class_policing_to_NP(db, p.port_id, cls, pol);
    return kOk;
}

Err set_port_cosmap(Db &db, PortRec &p, uint32_t mask, const uint32_t *map)
{
    touch(p.valbit) = mask;
    // Copies the full map whatever mask says, so the caller's array must be as large as the
    // record's cosmap.
    memcpy(touch(p.cosmap), map, sizeof p.cosmap);
    (void)set_cosmap_in_port_to_NP(db, p);
    return kOk;
}

Err set_port_bandwidth_calc_mode(Db &db, PortRec &p, uint32_t mode)
{
    touch(p.bw_mode) = mode;
    (void)set_bandwidth_calc_mode_in_port_to_NP(db, p);
    return kOk;
}

Err set_port_link_frames(Db &db, PortRec &p, int frame, int mode)
{
    // The forward bits hold frames 0-31 only.
    if (frame < 0 || frame > 31)
        return TARNFDB_E_GENERAL;
    uint8_t mac[6];
    tarnfdb_reserved_group(mac, frame);
    // The unsigned constant lets frame 31 give 0x80000000 without shifting into a sign bit.
    const uint32_t bit = 1u << frame;
    if (mode == 1) {
        // A link frame is let through by having no discard entry for its group address. An entry
        // already missing counts as done, so a repeated call succeeds; another failure leaves the
        // bit as it was.
        const Err e = rem_fdbentry(db, kFilLocal, p.fdb, mac, 1);
        if (e.failed() && e != Err(TARNFDB_E_NO_FIL))
            return e;
        touch(p.link_frames) |= bit;
        return kOk;
    }
    if (mode == 0) {
        // The reverse of mode 1: a discard entry in the port's own table stops the frame, and one
        // that already exists is accepted.
        const Err e = add_fdbentry_local(db, p, mac, kFilDiscard, 1);
        if (e.failed() && e != Err(TARNFDB_E_FIL_EXISTS))
            return e;
        touch(p.link_frames) &= ~bit;
        return kOk;
    }
    return TARNFDB_E_GENERAL;
}

Err set_default_class(Db &db, PortRec &p, uint32_t spno, uint32_t pri, uint32_t color)
{
    touch(p.def_spno) = spno;
    touch(p.def_pri) = pri;
    touch(p.def_color) = color;
    (void)set_default_class_in_port_to_NP(db, p);
    return kOk;
}

Err enable_port(Db &db, PortRec &p)
{
    // A repeated enable is refused, so the NP gets the command only on a real change of state.
    if (p.optate == 1)
        return TARNFDB_E_PORT_ENABLED;
    touch(p.optate) = 1;
    (void)enable_port_to_NP(db, p.port_id);
    return kOk;
}

Err disable_port(Db &db, PortRec &p)
{
    if (p.optate == 0)
        return TARNFDB_E_PORT_DISABLED;
    touch(p.optate) = 0;
    (void)disable_port_to_NP(db, p.port_id);
    return kOk;
}

Err recover_port_sldbkr(Db &db, PortRec &p)
{
    // A blocked port goes back to 1 when its breaker is still on, else to 0; the states 0 and 1
    // are left alone.
    if (p.sldbkr_state == 2)
        touch(p.sldbkr_state) = p.sldbkr_on == 1 ? 1 : 0;
    port_update_npflag(db, p);
    return kOk;
}

Err notify_portstate(Db &db, PortRec &p, int state, int flush)
{
    if (state != 0 && state != 1)
        return TARNFDB_E_GENERAL;
    if (flush == 1)
        delete_dfil_select_port(db, p.port_id);
    return kOk;
}

Err get_portinfo(Db &db, PortRec &p, tarnfdb_portinfo_t &info)
{
    memset(&info, 0, sizeof info);
    fill_portinfo(db, p, info, true);
    return kOk;
}

Err get_port_vid(Db &db, PortRec &p, unsigned int &vid)
{
    if (p.part.p_type != TARNFDB_PT_VIF)
        return TARNFDB_E_NOT_VIF;
    // Answers the first membership on the port's list; an empty list gives TARNFDB_E_NOT_MEMBER
    // and leaves vid unwritten.
    PvRec *pv = PvPortList::at(db.cfg, p.pv_head);
    if (!pv)
        return TARNFDB_E_NOT_MEMBER;
    vid = pv->vid;
    return kOk;
}

Err set_uplink_flag(PortRec &p, int flag)
{
    if (p.pv_head == NIL)
        return TARNFDB_E_NOT_MEMBER;
    // While this is 1, delete_port refuses the port.
    touch(p.uplink) = uint32_t(flag);
    return kOk;
}

Err check_stream_in_port(Db &db, PortRec &p)
{
    // Each port has 256 stream numbers in a row, from 0 for port 1: port 3 gives 256 * 2 = 512, so
    // 512 to 767 are looked up. One existing stream is enough to refuse.
    const int64_t first = 256 * int64_t(p.port_id - 1);
    for (int64_t s = first; s < first + 256; s++)
        if (lookup_stream(db.cfg, s))
            return TARNFDB_E_PORT_HAS_STREAM;
    return kOk;
}

Err set_link_mode(PortRec &p, int mode)
{
    touch(p.link_mode) = uint32_t(mode);
    return kOk;
}

Err set_link_depend(PortRec &p, int depend, uint32_t list)
{
    touch(p.link_depend) = uint32_t(depend);
    touch(p.link_list) = list;
    return kOk;
}

// ---- listing --------------------------------------------------------------

PortListing::Item PortListing::first() const
{
    return PortT::List::at(db_.cfg, db_.hdr().port_head);
}

bool PortListing::resume(const Cursor &cur, Item &it) const
{
    // The cursor keeps a number, so the port may have been deleted between two calls; there is
    // then no place to go on from. When the last port was the final one, resuming succeeds with a
    // null item, which end() recognises.
    PortRec *last = lookup_port(db_.cfg, int64_t(cur.key));
    if (!last)
        return false;
    it = next(last);
    return true;
}

PortListing::Item PortListing::next(Item it) const { return PortT::List::at(db_.cfg, it->next); }

void PortListing::fill(Item it, void *element) const
{
    fill_portinfo(db_, *it, *static_cast<tarnfdb_portinfo_t *>(element), false);
}

} // namespace tarn::db
