// Attaching, creating and locking the link table.
//
// The segment is created, checked and initialised only under the table
// lock, so a process that attaches while another creates the table waits
// until the table is whole.
#include "store.h"

#include "tarn/sysv.h"

#include <cstring>

namespace tarn::linktab {

namespace {

constexpr int kMode = 0600;

Table *g_table = nullptr;
int g_semid = -1;

// Initialising the table also replaces a lock that another user made
// first (tarn/sysv.h); every other call refuses one.
sysv::Foreign g_foreign = sysv::Foreign::refuse;

int table_semid()
{
    if (g_semid < 0)
        g_semid = sysv::create_or_open_semset(LINKTAB_KEY, 1, kMode, g_foreign).id;
    return g_semid;
}

// Makes the calls of attach(how) replace foreign objects when `how`
// initialises the table, for as long as it lives.
class Initialising {
public:
    explicit Initialising(Open how)
    {
        if (how == Open::initialise)
            g_foreign = sysv::Foreign::replace;
    }
    ~Initialising() { g_foreign = sysv::Foreign::refuse; }
};

// The magic is written last, with release order, so a table whose magic an
// acquire load sees is whole without taking the lock.
bool whole(const Table &t)
{
    return __atomic_load_n(&t.head.magic, __ATOMIC_ACQUIRE) == kMagic && t.head.version == kVersion &&
           t.head.size == sizeof(Table);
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
    __atomic_store_n(&t.head.magic, kMagic, __ATOMIC_RELEASE);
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
    const Initialising initialising(how);
    // A table that is already whole is used as it is: no lock is needed to
    // attach it. Opening an existing table must not leave a semaphore behind
    // when there is none.
    if (how != Open::initialise) {
        if (auto *t = static_cast<Table *>(sysv::attach_existing(LINKTAB_KEY, sizeof(Table)))) {
            if (whole(*t))
                return g_table = t;
            sysv::detach(t);
        } else if (how == Open::existing) {
            return nullptr;
        }
    }
    Guard guard;
    if (!guard.ok())
        return nullptr;
    const int shmid = how == Open::existing ? sysv::open_existing(LINKTAB_KEY, sizeof(Table))
                                            : sysv::create_or_open(LINKTAB_KEY, sizeof(Table), kMode, g_foreign).id;
    auto *t = static_cast<Table *>(sysv::attach(shmid, sizeof(Table)));
    if (t == nullptr)
        return nullptr;
    if (how == Open::initialise || (!whole(*t) && how == Open::create)) {
        init_table(*t);
    } else if (!whole(*t)) {
        sysv::detach(t);
        return nullptr;
    }
    g_table = t;
    return t;
}

int detach()
{
    if (g_table == nullptr)
        return -1;
    int r = sysv::detach(g_table);
    g_table = nullptr;
    g_semid = -1;
    return r == 0 ? 0 : -1;
}

Guard::Guard() : lock_(table_semid()) {}

}  // namespace tarn::linktab
