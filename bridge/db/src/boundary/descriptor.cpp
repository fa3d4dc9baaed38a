// Descriptors: a process's attachment of both segments and its NP handle.
#include <cstdio>
#include <cstdlib>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "blocks/clock.h"
#include "boundary/boundary.h"

namespace tarn::db {
namespace {

constexpr int kNpInitAttempts = 20;
constexpr unsigned kNpInitPause = 10;

void *attach(key_t key)
{
    int id = shmget(key, 0, 0);
    if (id < 0) {
        puts("libtarnfdb: open_descriptor shmget fail");
        return nullptr;
    }
    void *p = shmat(id, nullptr, SHM_RND);
    if (p == reinterpret_cast<void *>(-1)) {
        puts("libtarnfdb: open_descriptor shmat fail");
        return nullptr;
    }
    return p;
}

npc_handle_t *np_open()
{
    for (int i = 0; i < kNpInitAttempts; i++) {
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

} // namespace

tarnfdb_desc *open_descriptor(Np np)
{
    const bool with_np = np == Np::Needed;
    auto *d = static_cast<tarnfdb_desc *>(calloc(1, sizeof(tarnfdb_desc)));
    if (!d) {
        puts("libtarnfdb: open_descriptor malloc fail");
        return nullptr;
    }
    d->config_base = attach(TARNFDB_CONFIG_KEY);
    if (d->config_base)
        d->fdb_base = attach(TARNFDB_FDB_KEY);
    if (d->fdb_base)
        d->journal_base = attach(TARNFDB_JOURNAL_KEY);
    if (d->journal_base && with_np) {
        d->npc_handle = np_open();
        if (!d->npc_handle)
            puts("libtarnfdb: open_descriptor npc_init fail");
    }
    if (!d->config_base || !d->fdb_base || !d->journal_base || (with_np && !d->npc_handle)) {
        close_descriptor(d);
        return nullptr;
    }
    return d;
}


void close_descriptor(tarnfdb_desc *d)
{
    if (!d)
        return;
    if (d->npc_handle)
        npc_release(d->npc_handle);
    if (d->config_base)
        shmdt(d->config_base);
    if (d->fdb_base)
        shmdt(d->fdb_base);
    if (d->journal_base)
        shmdt(d->journal_base);
    free(d);
}

} // namespace tarn::db

using namespace tarn::db;

TARN_EXPORT tarnfdb_desc_t *tarnfdb_open_descriptor(void) { return open_descriptor(Np::Needed); }
TARN_EXPORT tarnfdb_desc_t *tarnfdb_open_descriptor2(void) { return open_descriptor(Np::None); }
TARN_EXPORT void tarnfdb_close_descriptor(tarnfdb_desc_t *d) { close_descriptor(d); }
