// Exported mirror operations. Each presets the error word to 1: once its
// checks pass, its result is its NP step's.
#include "boundary/boundary.h"
#include "families/mirror.h"

using namespace tarn::db;

namespace {

// Shared path of the mirror calls: run() executes the body inside the configuration section with
// the NP asked for, or_general() makes one Err of what comes back, and answer() splits that into
// the return value and the error word.
template <class Body>
int mirror_call(uint32_t *err, Body body)
{
    // A null err is allowed and skips the store; the store itself has to come before run() so that
    // the word is set while the operation is still under way.
    if (err)
        *err = TARNFDB_E_GENERAL;
    return answer(or_general(run(Sections::Config, Np::Needed, body)), err);
}

} // namespace

TARN_EXPORT int tarnfdb_create_mirror(int m, uint32_t *err)
{
    // Capturing by reference is sound because mirror_call() returns after the body's outcome is
    // known, so m outlives the body.
    return mirror_call(err, [&](Db &db) { return create_mirror(db, m); });
}

TARN_EXPORT int tarnfdb_delete_mirror(int m, uint32_t *err)
{
    return mirror_call(err, [&](Db &db) { return delete_mirror(db, m); });
}

TARN_EXPORT int tarnfdb_set_mirror_source(int m, int type, int port, int vid, uint32_t *err)
{
    return mirror_call(err, [&](Db &db) { return set_mirror_source(db, m, type, port, vid); });
}

TARN_EXPORT int tarnfdb_set_mirror_dest(int m, int port, uint32_t *err)
{
    return mirror_call(err, [&](Db &db) { return set_mirror_dest(db, m, port); });
}

TARN_EXPORT int tarnfdb_set_mirror_classify(int m, int stream, int cls, int color, uint32_t *err)
{
    return mirror_call(err, [&](Db &db) { return set_mirror_classify(db, m, stream, cls, color); });
}

TARN_EXPORT int tarnfdb_set_mirror_tag(int m, int on, int tagtype, int vid, uint32_t *err)
{
    return mirror_call(err, [&](Db &db) { return set_mirror_tag(db, m, on, tagtype, vid); });
}

TARN_EXPORT int tarnfdb_enable_mirror(int m, uint32_t *err)
{
    return mirror_call(err, [&](Db &db) { return enable_mirror(db, m); });
}

TARN_EXPORT int tarnfdb_disable_mirror(int m, uint32_t *err)
{
    return mirror_call(err, [&](Db &db) { return disable_mirror(db, m); });
}
