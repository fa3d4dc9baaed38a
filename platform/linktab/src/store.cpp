// Attaching, creating and locking the link table.
//
// The segment is created, checked and initialised only under the table
// lock, so a process that attaches while another creates the table waits
// until the table is whole.
#include "store.hpp"

#include "semset.hpp"

#include <cerrno>
#include <cstring>
#include <sys/shm.h>

namespace tarn::linktab {

namespace {

constexpr int kMode = 0600;

Table *g_table = nullptr;
int g_semid = -1;

bool lock_table()
{
    if (g_semid < 0)
        g_semid = semset::open(LINKTAB_KEY, 1, kMode);
    if (g_semid < 0)
        return false;
    struct sembuf ops[2] = {{0, 0, 0}, {0, 1, SEM_UNDO}};
    return semset::op(g_semid, ops, 2) == 0;
}

void unlock_table()
{
    struct sembuf ops[1] = {{0, -1, SEM_UNDO | IPC_NOWAIT}};
    semset::op(g_semid, ops, 1);
}

bool whole(const Table &t)
{
    return t.head.magic == kMagic && t.head.version == kVersion && t.head.size == sizeof(Table);
}

}  // namespace

void init_table(Table &t)
{
    std::memset(&t, 0, sizeof t);
    t.head.version = kVersion;
    t.head.size = sizeof(Table);
    t.head.ether_off = LINKTAB_ETHER_OFFSET;
    t.head.bp_off = LINKTAB_BP_OFFSET;
    t.head.sync_off = LINKTAB_SYNC_OFFSET;
    t.head.own_off = offsetof(Table, own);
    t.ether.head.nports = LINKTAB_ETHER_PORTS;
    for (int i = 0; i < LINKTAB_ETHER_PORTS; ++i) {
        linktab_ether_rec_t &rec = t.ether.port[i];
        rec.ether = static_cast<uint8_t>(i + 1);
        rec.speed = 1;
        rec.duplex = 1;
    }
    t.sync.head.nentries = LINKTAB_SYNC_ENTRIES;
    for (linktab_sync_ent_t &ent : t.sync.ent)
        std::memset(ent.ports, LINKTAB_NO_PORT, sizeof ent.ports);
    t.head.magic = kMagic;
}

Table *attached()
{
    return g_table;
}

Table *attach(Open how)
{
    if (g_table != nullptr) {
        if (how == Open::initialise) {
            Guard guard;
            if (!guard.ok())
                return nullptr;
            init_table(*g_table);
        }
        return g_table;
    }
    // Opening an existing table must not leave a semaphore behind when
    // there is none.
    if (how == Open::existing && shmget(LINKTAB_KEY, 0, 0) < 0)
        return nullptr;
    Guard guard;
    if (!guard.ok())
        return nullptr;
    int flags = kMode | (how == Open::existing ? 0 : IPC_CREAT);
    int shmid = shmget(LINKTAB_KEY, sizeof(Table), flags);
    if (shmid < 0)
        return nullptr;
    void *at = shmat(shmid, nullptr, 0);
    if (at == reinterpret_cast<void *>(-1))
        return nullptr;
    Table *t = static_cast<Table *>(at);
    if (how == Open::initialise || (!whole(*t) && how == Open::create)) {
        init_table(*t);
    } else if (!whole(*t)) {
        shmdt(at);
        return nullptr;
    }
    g_table = t;
    return t;
}

int detach()
{
    if (g_table == nullptr)
        return -1;
    int r = shmdt(g_table);
    g_table = nullptr;
    g_semid = -1;
    return r == 0 ? 0 : -1;
}

Guard::Guard() : held_(lock_table()) {}

Guard::~Guard()
{
    if (held_)
        unlock_table();
}

}  // namespace tarn::linktab
