// The undo journal (see journal.h).
#include "blocks/journal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include "blocks/segment.h"
#include "tarnfdb.h"

namespace tarn::db {
namespace {

// This process's view: where it attached the segments and which journal a
// change goes to (-1: none, outside a section or without a journal).
struct Binding {
    uint8_t *base[2] = {nullptr, nullptr};
    uint64_t size[2] = {0, 0};
    JournalHead *head = nullptr;
    int armed = -1;
};
Binding g;

bool journaling = true;
uint32_t kill_at = 0;
uint32_t points = 0;

// The FDB section's journal, which every command sentence and the learning
// daemon write, comes first: its first entries share the header's page.
uint8_t *area(int which)
{
    return reinterpret_cast<uint8_t *>(g.head + 1) + uint64_t(which == kJournalFdb ? 0 : 1) * g.head->cap;
}

constexpr uint32_t padded(uint32_t n) { return (n + 3u) & ~3u; }

} // namespace

int init_journal(uint32_t fil)
{
    const uint64_t bytes = journal_bytes(fil);
    void *p = create_segment(TARNFDB_JOURNAL_KEY, bytes);
    if (p == nullptr)
        return -1;
    auto *h = static_cast<JournalHead *>(p);
    h->used[0] = h->used[1] = 0;
    h->cap = static_cast<uint32_t>(journal_cap(fil));
    h->magic = kJournalMagic;
    shmdt(p);
    return 0;
}

void journal_bind(uint8_t *cfg, uint64_t cfg_bytes, uint8_t *fdb, uint64_t fdb_bytes, uint8_t *jnl)
{
    g.armed = -1;
    auto *h = reinterpret_cast<JournalHead *>(jnl);
    g.head = h && h->magic == kJournalMagic ? h : nullptr;
    g.base[0] = cfg;
    g.base[1] = fdb;
    g.size[0] = cfg_bytes;
    g.size[1] = fdb_bytes;
}

bool journal_pending(int which) { return g.head && g.head->used[which] != 0; }

void journal_restore(int which)
{
    if (!journal_pending(which))
        return;
    const uint32_t used = g.head->used[which];
    uint8_t *a = area(which);
    if (used > g.head->cap)
        return; // not a journal this library wrote: leave it for a look
    // The entries' places, to walk them newest first: at most one per
    // entry header the journal can hold.
    auto *at = static_cast<uint32_t *>(malloc((used / sizeof(JournalEntry) + 1) * sizeof(uint32_t)));
    if (at == nullptr) {
        // Going on would build on a half-done operation.
        fputs("libtarnfdb: no memory to undo the journal\n", stderr);
        abort();
    }
    size_t n = 0;
    for (uint32_t pos = 0; pos + sizeof(JournalEntry) <= used;) {
        const auto *e = reinterpret_cast<const JournalEntry *>(a + pos);
        if (e->len > used - pos - sizeof(JournalEntry))
            break;
        at[n++] = pos;
        pos += sizeof(JournalEntry) + padded(e->len);
    }
    while (n > 0) {
        const auto *e = reinterpret_cast<const JournalEntry *>(a + at[--n]);
        // An entry that does not fit its segment was never written by us.
        if (e->seg > 1 || uint64_t(e->off) + e->len > g.size[e->seg])
            continue;
        memcpy(g.base[e->seg] + e->off, e + 1, e->len);
    }
    free(at);
    __atomic_store_n(&g.head->used[which], 0u, __ATOMIC_RELEASE);
}

void journal_arm(int which) { g.armed = g.head && journaling ? which : -1; }

void set_journaling(bool on) { journaling = on; }

void journal_commit()
{
    if (g.armed >= 0)
        __atomic_store_n(&g.head->used[g.armed], 0u, __ATOMIC_RELEASE);
    g.armed = -1;
}

void note(const void *p, size_t n)
{
    if (g.armed < 0 || n == 0)
        return;
    const auto *b = static_cast<const uint8_t *>(p);
    uint32_t seg = 0;
    if (b >= g.base[0] && b + n <= g.base[0] + g.size[0])
        seg = 0;
    else if (b >= g.base[1] && b + n <= g.base[1] + g.size[1])
        seg = 1;
    else
        return; // not in a segment: a copy on the stack, say
    const uint32_t used = g.head->used[g.armed];
    const uint64_t need = sizeof(JournalEntry) + padded(uint32_t(n));
    if (used + need > g.head->cap) {
        // Sized for the largest operation; should it ever fill, dying here
        // undoes the operation instead of leaving part of it unrecorded.
        fputs("libtarnfdb: undo journal full\n", stderr);
        abort();
    }
    uint8_t *a = area(g.armed) + used;
    JournalEntry e{seg, uint32_t(b - g.base[seg]), uint32_t(n)};
    memcpy(a, &e, sizeof e);
    memcpy(a + sizeof e, b, n);
    kill_point();
    __atomic_store_n(&g.head->used[g.armed], uint32_t(used + need), __ATOMIC_RELEASE);
}

void set_kill_at(uint32_t k)
{
    kill_at = k;
    points = 0;
}

uint32_t kill_points() { return points; }

void kill_point()
{
    ++points;
    if (kill_at != 0 && points == kill_at)
        kill(getpid(), SIGKILL);
}

} // namespace tarn::db
