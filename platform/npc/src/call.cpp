// Opening the NP and sending commands to it.
//
// A send takes the NP's semaphore, consults the armed faults, applies the
// command to the NP state through its family's table, sets the reply status
// and appends the command to the trace, all in one critical section.

#include <cstdlib>
#include <unistd.h>

#include "sim.h"
#include "tarn/zalloc.h"

namespace npsim {
namespace {

// Carries one npc_call through to the NP state, the command's status and the trace, all while a
// single Lock is held. process marks the command unanswered, then either lets a fault end it or
// applies it. send_one wraps that with a trace entry, and send_joint runs a joint's parts in order
// beneath a head entry of their own.
enum class Outcome { ok, bad_status, call_failed };

const char *outcome_text(Outcome o)
{
    switch (o) {
    case Outcome::ok: return "ok";
    case Outcome::bad_status: return "bad status";
    case Outcome::call_failed: return "call failed";
    }
    return "?";
}

void unanswered(npc_cmd &c)
{
    c.status = -1;
    c.err = NPC_ERR_NOREPLY;
    memset(c.reply, 0, sizeof c.reply);
}

void answer(npc_cmd &c, int32_t err)
{
    c.status = err ? -1 : 0;
    c.err = err;
}

void trace_text(npsim_trace_entry_t &e, const npc_cmd &c, Outcome o)
{
    const KindRow *row = kind_row(c.kind);
    Text t(e.text, sizeof e.text);
    t.add("%s", row->name);
    row->format(c, t);
    t.add(" -> %s", outcome_text(o));
}

// A command given its fault mode (0 for none).
Outcome process(npsim_state_t &st, npc_cmd &c, int mode)
{
    unanswered(c);
    if (mode == NPSIM_FAULT_CALL)
        return Outcome::call_failed;
    if (mode == NPSIM_FAULT_STATUS) {
        answer(c, NPC_ERR_REFUSED);
        return Outcome::bad_status;
    }
    int32_t err = kind_row(c.kind)->apply(st, c);
    answer(c, err);
    // Comes after answer so that the command passed on already carries its status. A command ended
    // by a fault does not get here.
    debug_note(st, c);
    return err ? Outcome::bad_status : Outcome::ok;
}

Outcome send_one(npsim_state_t &st, npc_cmd &c, uint16_t part)
{
    npsim_trace_entry_t &e = trace_append(st);
    e.part = part;
    Outcome o = process(st, c, fault_take(st, kind_row(c.kind)->name));
    trace_text(e, c, o);
    return o;
}

Outcome send_joint(npsim_state_t &st, npc_cmd &j)
{
    unanswered(j);
    // The head takes its entry before the parts take theirs, but its text has to wait until the
    // outcome of the whole is known.
    npsim_trace_entry_t &head = trace_append(st);
    head.nparts = j.nparts;
    Outcome whole;
    int mode = fault_take(st, "joint");
    if (mode) {
        whole = mode == NPSIM_FAULT_CALL ? Outcome::call_failed : Outcome::bad_status;
        // One joint fault covers every part. They take no fault of their own, and process returns
        // before apply, so none of them changes what the NP holds.
        for (uint16_t k = 0; k < j.nparts; ++k) {
            npsim_trace_entry_t &e = trace_append(st);
            e.part = static_cast<uint16_t>(k + 1);
            trace_text(e, *j.parts[k], process(st, *j.parts[k], mode));
        }
        if (mode == NPSIM_FAULT_STATUS)
            answer(j, NPC_ERR_REFUSED);
    } else {
        bool lost = false;
        const npc_cmd *bad = nullptr;
        // A failing part does not stop the later ones. The joint keeps the error of the first
        // failure, but one lost part fails the whole call: ok, NPC_ERR_FULL, then no reply gives
        // call_failed with NPC_ERR_FULL in the joint.
        for (uint16_t k = 0; k < j.nparts; ++k) {
            Outcome o = send_one(st, *j.parts[k], static_cast<uint16_t>(k + 1));
            lost = lost || o == Outcome::call_failed;
            if (o != Outcome::ok && !bad)
                bad = j.parts[k];
        }
        whole = lost ? Outcome::call_failed : bad ? Outcome::bad_status : Outcome::ok;
        answer(j, bad ? bad->err : 0);
    }
    trace_text(head, j, whole);
    return whole;
}

}  // namespace
}  // namespace npsim

using namespace npsim;

npc_handle_t *npc_init(void)
{
    Lock lock;
    if (!lock.ok())
        return nullptr;
    npsim_state_t &st = lock.state();
    st.init_attempts++;
    // A positive value fails that many opens, so 2 fails two and lets the third through. A
    // negative value is not counted down and keeps failing them.
    if (st.init_fault != 0) {
        if (st.init_fault > 0)
            st.init_fault--;
        return nullptr;
    }
    auto *h = static_cast<npc_handle_t *>(tarn::zalloc(sizeof(npc_handle_t)));
    if (h)
        h->session = static_cast<int32_t>(getpid());
    return h;
}

void npc_release(npc_handle_t *h)
{
    free(h);
}

// The answer travels in the command itself. A return of 0 says only that the NP answered, so the
// caller must still ask npc_rd_err whether it accepted the command.
int npc_call(npc_handle_t *h, int flags, npc_cmd_t *cmd, void *reply, int reply_len)
{
    (void)flags;
    (void)reply;
    (void)reply_len;
    if (!h || !cmd_valid(cmd))
        return -1;
    Lock lock;
    if (!lock.ok()) {
        unanswered(*cmd);
        return -1;
    }
    npsim_state_t &st = lock.state();
    st.sends++;
    Outcome o = cmd->kind == kJoint ? send_joint(st, *cmd) : send_one(st, *cmd, 0);
    return o == Outcome::call_failed ? -1 : 0;
}
