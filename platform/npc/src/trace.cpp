// The trace of commands sent: a ring of the last NPSIM_TRACE_SLOTS entries
// and the count of all entries since the last clear.

#include "sim.h"

namespace npsim {

npsim_trace_entry_t &trace_append(npsim_state_t &st)
{
    uint32_t n = st.trace_total++;
    npsim_trace_entry_t &e = st.trace[n % NPSIM_TRACE_SLOTS];
    memset(&e, 0, sizeof e);
    e.seq = n;
    return e;
}

namespace {

// Entry i while it is still held.
const npsim_trace_entry_t *held(const npsim_state_t &st, uint32_t i)
{
    if (i >= st.trace_total || st.trace_total - i > NPSIM_TRACE_SLOTS)
        return nullptr;
    return &st.trace[i % NPSIM_TRACE_SLOTS];
}

}  // namespace
}  // namespace npsim

using namespace npsim;

uint32_t npsim_trace_count(void)
{
    Lock lock;
    return lock.ok() ? lock.state().trace_total : 0;
}

int npsim_trace_get(uint32_t i, char *buf, size_t len)
{
    Lock lock;
    if (!lock.ok() || !buf || len == 0)
        return -1;
    const npsim_trace_entry_t *e = held(lock.state(), i);
    if (!e)
        return -1;
    Text t(buf, len);
    t.add("%s", e->text);
    return 0;
}

int npsim_trace_part(uint32_t i)
{
    Lock lock;
    if (!lock.ok())
        return -1;
    const npsim_trace_entry_t *e = held(lock.state(), i);
    return e ? e->part : -1;
}

void npsim_trace_clear(void)
{
    Lock lock;
    if (!lock.ok())
        return;
    npsim_state_t &st = lock.state();
    st.trace_total = 0;
    memset(st.trace, 0, sizeof st.trace);
}
