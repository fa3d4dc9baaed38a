// The undo journal of the critical sections.
//
// Every change made inside a section first records the bytes it is about to
// overwrite (segment, offset, length, old bytes) in a journal of its own, in
// a third shared segment, so the two database segments keep their layouts.
// Leaving a section normally empties the journal. A process that enters a
// section and finds its journal not empty knows the previous holder died
// inside it, and puts the old bytes back, newest first, before it goes on:
// the database is then exactly as it was before the interrupted operation.
// NP commands the dead holder sent stay sent; the difference they leave is
// the database <-> NP check's to find.
//
// The offset lists, record allocation and release journal themselves; every
// other write to a record or header field inside a section goes through
// touch():   touch(p.npv)--;   touch(p.part) = part;   memcpy(touch(f.mac), ...)
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarn::db {

// Journal segment: a small header, then one entry area per journal, the FDB
// section's first.
//   0 magic  4 cap (bytes of each entry area)  8 used[2] (published bytes)
// Entry: 0 segment (0 configuration, 1 FDB)  4 offset  8 length  12 old
// bytes, padded to 4. An entry is written whole first and published by one
// aligned store of `used`, so a holder killed halfway through an append
// leaves at most an unpublished tail that nobody reads.
struct JournalHead {
    uint32_t magic;
    uint32_t cap;
    uint32_t used[2];
};
static_assert(offsetof(JournalHead, magic) == 0);
static_assert(offsetof(JournalHead, cap) == 4);
static_assert(offsetof(JournalHead, used) == 8);
static_assert(sizeof(JournalHead) == 16);

struct JournalEntry {
    uint32_t seg;
    uint32_t off;
    uint32_t len;
};
static_assert(offsetof(JournalEntry, seg) == 0);
static_assert(offsetof(JournalEntry, off) == 4);
static_assert(offsetof(JournalEntry, len) == 8);
static_assert(sizeof(JournalEntry) == 12);

inline constexpr uint32_t kJournalMagic = 0x544A4E32; // "TJN2"
// Which journal a holder writes: the configuration section's alone, or the
// FDB section's whenever the FDB section is held (alone or with the other).
inline constexpr int kJournalConfig = 0;
inline constexpr int kJournalFdb = 1;

// Entry area of each journal for a database of `fil` forwarding entries:
// room for the largest single operation, a deletion that drops every entry.
inline constexpr uint64_t journal_cap(uint32_t fil) { return 65536 + uint64_t(fil) * 256; }
inline constexpr uint64_t journal_bytes(uint32_t fil)
{
    return sizeof(JournalHead) + 2 * journal_cap(fil);
}

// Creates (or clears) the journal segment (database creation only).
int init_journal(uint32_t fil);

// The segments the journal records for this process, with their sizes;
// `jnl` null turns journaling off (a database without a journal). The
// journal knows segments only as bytes, nothing of the records in them.
void journal_bind(uint8_t *cfg, uint64_t cfg_bytes, uint8_t *fdb, uint64_t fdb_bytes, uint8_t *jnl);

// Whether journal `which` holds entries of a holder that died.
bool journal_pending(int which);
// Puts the old bytes of journal `which` back, newest first, then empties it.
// A holder killed while restoring leaves the journal as it was; the next one
// restores again to the same result.
void journal_restore(int which);
// From now on changes are recorded in journal `which`; -1 stops recording.
void journal_arm(int which);
// Whether this process records its changes at all (on unless a benchmark
// measures what recording costs).
void set_journaling(bool on);
// The section is left normally: its journal is emptied.
void journal_commit();

// Records the n bytes at p, when p lies in a segment and a section is being
// journaled.
void note(const void *p, size_t n);

template <class T>
inline T &touch(T &field)
{
    note(&field, sizeof field);
    return field;
}

// A test seam: the process kills itself (SIGKILL) at the k-th kill point
// from now: each journal append (after the entry is written, before it is
// published) and each semaphore operation. 0 turns it off. kill_points()
// counts the points passed since the last set_kill_at().
void set_kill_at(uint32_t k);
uint32_t kill_points();
void kill_point();

} // namespace tarn::db
