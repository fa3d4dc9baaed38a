// The database as a whole: creation, summary, history, rope buffers,
// sentences, and the clock and kill seams for tests.
#include <cstdlib>
#include <cstring>

#include "blocks/clock.h"
#include "blocks/init.h"
#include "blocks/journal.h"
#include "boundary/boundary.h"
#include "tarnfdb_sentence.h"
#include "tarnfdb_test.h"

using namespace tarn::db;

TARN_EXPORT int tarnfdb_init(int *caps)
{
    if (!caps)
        return -1;
    return init(caps);
}

TARN_EXPORT int tarnfdb_get_summary(unsigned int *out)
{
    // A null `out` is refused before the database is opened.
    if (!out)
        return -1;
    // Values are gathered in a local array inside the section and copied out after it, so `out`
    // stays untouched on failure and the caller's memory is not written while the section is held.
    unsigned int vals[4];
    // The kOk only gives run() a value to return; what counts below is whether `done` holds one,
    // that is, whether the body ran.
    auto done = run(Sections::Config, Np::None, [&](Db &db) {
        vals[0] = 1;
        vals[1] = 4094;
        vals[2] = db.hdr().cap_vlan;
        vals[3] = db.hdr().nvlan;
        return kOk;
    });
    if (!done)
        return -1;
    memcpy(out, vals, sizeof vals);
    return 0;
}

TARN_EXPORT int tarnfdb_get_history(unsigned int *out)
{
    if (!out)
        return -1;
    unsigned int vals[7];
    auto done = run(Sections::Config, Np::None, [&](Db &db) {
        memcpy(vals, db.hdr().hist, sizeof vals);
        return kOk;
    });
    if (!done)
        return -1;
    memcpy(out, vals, sizeof vals);
    return 0;
}

TARN_EXPORT tarnfdb_ropebuf_t *tarnfdb_alloc_ropebuf(int n, int size)
{
    // Signs are tested before the casts below, where a negative count would turn into a huge
    // unsigned one.
    if (n <= 0 || size <= 0)
        return nullptr;
    // The buffer's counts are 32-bit words; keep it within what they address.
    const uint64_t bytes = sizeof(tarnfdb_ropebuf_t) + uint64_t(n) * uint64_t(size);
    // The product is formed in 64 bits, so 65536 elements of 65536 bytes give 4294967296 and are
    // refused; in 32 bits it would wrap to 0 and pass.
    if (bytes > 0x7FFFFFFFu || bytes > SIZE_MAX)
        return nullptr;
    auto *rb = static_cast<tarnfdb_ropebuf_t *>(calloc(1, bytes));
    if (!rb)
        return nullptr;
    rb->capacity = n;
    rb->elem_size = size;
    // The elements follow the header in the same allocation, so one free releases both and `first`
    // must never be freed by itself.
    rb->first = rb + 1;
    return rb;
}

TARN_EXPORT void tarnfdb_free_ropebuf(tarnfdb_ropebuf_t *rb) { free(rb); }

TARN_EXPORT void tarnfdb_test_set_journaling(int on) { set_journaling(on != 0); }

TARN_EXPORT void tarnfdb_test_set_kill_at(uint32_t k) { set_kill_at(k); }
TARN_EXPORT uint32_t tarnfdb_test_kill_points(void) { return kill_points(); }

TARN_EXPORT void tarnfdb_test_set_clock(void (*sleep_fn)(unsigned), uint32_t (*now_fn)(void))
{
    set_clock(sleep_fn, now_fn);
}

TARN_EXPORT void tarnfdb_begin_sentence(void) { begin_sentence(); }
TARN_EXPORT void tarnfdb_end_sentence(void) { end_sentence(); }
