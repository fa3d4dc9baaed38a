// The simulated NP's segment and its lock.
//
// The segment is created by whoever comes first and initialised by the first
// process that takes the lock and finds it blank (magic, version or size not
// ours), so creation races between processes are harmless. A segment left by
// a build with a smaller layout is removed and created again.
//
// Every command takes the lock, so it is the segment's own (tarn/shmlock.h):
// a robust mutex in the segment, before the state, where a reset of the
// state never reaches it.

#include <cerrno>
#include <cstddef>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "sim.h"
#include "tarn/shmlock.h"
#include "tarn/sysv.h"

namespace npsim {
namespace {

struct Layout {
    tarn::SharedLockSlot lock;
    npsim_state_t state;
};
static_assert(offsetof(Layout, state) == sizeof(tarn::SharedLockSlot));

Layout *g_segment;  // attached once per process; inherited by fork
tarn::SharedLock g_lock(NPSIM_SHM_KEY);

bool blank(const npsim_state_t &st)
{
    return st.magic != NPSIM_MAGIC || st.version != NPSIM_VERSION || st.size != sizeof(npsim_state_t);
}

Layout *attach()
{
    if (g_segment)
        return g_segment;
    // Only the system's own segment is used (tarn/sysv.h): one that another
    // user made first under the key is refused, and every NP call fails.
    tarn::sysv::Segment seg = tarn::sysv::create_or_open(NPSIM_SHM_KEY, sizeof(Layout), 0600);
    if (seg.id < 0 && errno == EINVAL) {
        tarn::sysv::remove_segment(NPSIM_SHM_KEY);
        seg = tarn::sysv::create_or_open(NPSIM_SHM_KEY, sizeof(Layout), 0600);
    }
    void *p = tarn::sysv::attach(seg.id, sizeof(Layout));
    if (p == nullptr)
        return nullptr;
    g_segment = static_cast<Layout *>(p);
    return g_segment;
}

}  // namespace

npsim_state_t *segment()
{
    Layout *seg = attach();
    return seg ? &seg->state : nullptr;
}

Lock::Lock()
{
    Layout *seg = attach();
    if (!seg || !hold_.take(g_lock, seg->lock))
        return;
    st_ = &seg->state;
    if (blank(*st_))
        state_reset(*st_);
}

void state_reset(npsim_state_t &st)
{
    memset(&st, 0, sizeof st);
    st.magic = NPSIM_MAGIC;
    st.version = NPSIM_VERSION;
    st.size = sizeof st;
    fdb_reset(st.fdb);
    qos_reset(st.qos);
}

}  // namespace npsim
