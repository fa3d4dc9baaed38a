// Injected faults: named command sends and npc_init calls that fail.

#include "sim.h"

namespace npsim {

// Uses up one send of a matching fault and returns its mode, or 0 for no fault. A negative
// `remaining` is never counted down, so it lasts until replaced or cleared.
int fault_take(npsim_state_t &st, const char *name)
{
    for (npsim_fault_t &f : st.faults) {
        if (f.remaining == 0 || strncmp(f.name, name, sizeof f.name) != 0)
            continue;
        // Saved first, because the last counted use wipes the slot.
        int mode = f.mode;
        if (f.remaining > 0 && --f.remaining == 0)
            memset(&f, 0, sizeof f);
        return mode;
    }
    return 0;
}

}  // namespace npsim

using namespace npsim;

int npsim_fault(const char *command, int count, int mode)
{
    if (kind_by_name(command) < 0 || (mode != NPSIM_FAULT_CALL && mode != NPSIM_FAULT_STATUS) ||
        count < -1 || strlen(command) >= sizeof(npsim_fault_t::name))
        return -1;
    Lock lock;
    if (!lock.ok())
        return -1;
    npsim_state_t &st = lock.state();
    npsim_fault_t *slot = nullptr;
    for (npsim_fault_t &f : st.faults) {
        // A fault already set for the command wins over a free slot found earlier, so a name never
        // holds two slots.
        if (f.remaining != 0 && strcmp(f.name, command) == 0) {
            slot = &f;
            break;
        }
        if (f.remaining == 0 && !slot)
            slot = &f;
    }
    if (!slot)
        return -1;
    memset(slot, 0, sizeof *slot);
    if (count != 0) {
        // The terminator comes from the memset above; the length check leaves room for it.
        memcpy(slot->name, command, strlen(command));
        slot->remaining = count;
        slot->mode = mode;
    }
    return 0;
}

int npsim_init_fault(int count)
{
    if (count < -1)
        return -1;
    Lock lock;
    if (!lock.ok())
        return -1;
    lock.state().init_fault = count;
    return 0;
}
