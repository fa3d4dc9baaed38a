// Descriptors. Every operation opens one and closes it again, but what a
// descriptor needs is kept for the life of the process: the attachments of
// both segments and the undo journal's, and the NP handle. Opening checks that each kept attachment
// is still the segment that now carries the key (a database created anew,
// after the old segment was removed, has another id) and attaches afresh when
// not; the NP handle is kept by the process that took it, never by a child
// that inherited it (a fork handler drops it in the child).
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include "blocks/clock.h"
#include "blocks/sections.h"
#include "boundary/boundary.h"
#include "tarn/sysv.h"
#include "tarn/zalloc.h"

namespace tarn::db {
namespace {

constexpr int kNpInitAttempts = 20;
constexpr unsigned kNpInitPause = 10;

// One segment's kept attachment.
struct Attachment {
    key_t key;
    int id = -1;       // the segment attached at `at`
    void *at = nullptr;
    int users = 0;     // open descriptors that use `at`

    // The attachment of the segment the key names now, or null. `trusted`:
    // the kept one is known to be current.
    void *current(bool trusted)
    {
        if (trusted && at)
            return at;
        // Only the system's own segment is attached (tarn/sysv.h).
        const int now = sysv::open_existing(key, 0);
        if (now < 0) {
            puts("libtarnfdb: open_descriptor shmget fail");
            return nullptr;
        }
        if (at && now == id)
            return at;
        // A segment that was replaced: detach it unless a descriptor a caller
        // holds still uses it (that one keeps it until the process ends).
        if (at && users == 0)
            shmdt(at);
        at = nullptr;
        id = -1;
        users = 0;
        void *p = shmat(now, nullptr, SHM_RND);
        if (p == reinterpret_cast<void *>(-1)) {
            puts("libtarnfdb: open_descriptor shmat fail");
            return nullptr;
        }
        id = now;
        at = p;
        return at;
    }

    void release(void *p)
    {
        if (p && p == at && users > 0)
            users--;
    }
};

struct Kept {
    Attachment cfg{TARNFDB_CONFIG_KEY};
    Attachment fdb{TARNFDB_FDB_KEY};
    Attachment jnl{TARNFDB_JOURNAL_KEY};
    npc_handle_t *np = nullptr; // taken by this process, never inherited
};

Kept g_kept;

// A child of fork starts without the parent's NP handle; the handle itself
// stays the parent's, so the child neither uses nor releases it.
void forget_np_in_child() { g_kept.np = nullptr; }

// Waiting for the NP while a sentence holds the sections would hold every
// other process up with it, so a sentence that reaches its first NP command
// only after entering them tries once.
npc_handle_t *np_open()
{
    const int attempts = sentence_holds_sections() ? 1 : kNpInitAttempts;
    for (int i = 0; i < attempts; i++) {
        if (i > 0)
            pause_seconds(kNpInitPause);
        if (npc_handle_t *h = npc_init()) {
            h->channel = 1;
            h->seq = 0;
            return h;
        }
    }
    return nullptr;
}

npc_handle_t *np_handle()
{
    static const int fork_rule = pthread_atfork(nullptr, nullptr, forget_np_in_child);
    (void)fork_rule;
    if (!g_kept.np)
        g_kept.np = np_open();
    return g_kept.np;
}

} // namespace

tarnfdb_desc *open_descriptor(Np np)
{
    auto *d = static_cast<tarnfdb_desc *>(tarn::zalloc(sizeof(tarnfdb_desc)));
    if (!d) {
        puts("libtarnfdb: open_descriptor malloc fail");
        return nullptr;
    }
    const bool trusted = sentence_holds_sections();
    d->config_base = g_kept.cfg.current(trusted);
    if (d->config_base) {
        g_kept.cfg.users++;
        d->fdb_base = g_kept.fdb.current(trusted);
        if (d->fdb_base)
            g_kept.fdb.users++;
    }
    if (d->fdb_base) {
        d->journal_base = g_kept.jnl.current(trusted);
        if (d->journal_base)
            g_kept.jnl.users++;
    }
    if (d->journal_base && np == Np::Needed) {
        d->npc_handle = np_handle();
        if (!d->npc_handle)
            puts("libtarnfdb: open_descriptor npc_init fail");
    }
    if (!d->config_base || !d->fdb_base || !d->journal_base ||
        (np == Np::Needed && !d->npc_handle)) {
        close_descriptor(d);
        return nullptr;
    }
    return d;
}

void close_descriptor(tarnfdb_desc *d)
{
    if (!d)
        return;
    g_kept.cfg.release(d->config_base);
    g_kept.fdb.release(d->fdb_base);
    g_kept.jnl.release(d->journal_base);
    free(d);
}

} // namespace tarn::db

using namespace tarn::db;

TARN_EXPORT tarnfdb_desc_t *tarnfdb_open_descriptor(void) { return open_descriptor(Np::Needed); }
TARN_EXPORT tarnfdb_desc_t *tarnfdb_open_descriptor2(void) { return open_descriptor(Np::None); }
TARN_EXPORT void tarnfdb_close_descriptor(tarnfdb_desc_t *d) { close_descriptor(d); }
