// Exported checks.
#include "boundary/boundary.h"
#include "check/check.h"
#include "families/repair.h"
#include "tarnfdb_test.h"

using namespace tarn::db;

// Returns 0 when the check passes, -1 when it fails and -2 when the database could not be opened
// or its sections taken, so -2 says nothing about the data.
TARN_EXPORT int tarnfdb_check_integrity(char *msg, int len)
{
    if (msg && len > 0)
        msg[0] = 0;
    return run(Sections::Both, Np::None, [&](Db &db) {
               return check_integrity(db, msg, len) ? 0 : -1;
           }).value_or(-2);
}

TARN_EXPORT int tarnfdb_compare_np(void (*report)(const char *line, void *ctx), void *ctx)
{
    return run(Sections::Both, Np::None, [&](Db &db) {
               const int n = compare_np(db, DiffSink{report, ctx});
               return n < 0 ? -2 : n;
           }).value_or(-2);
}

// Up to three passes: an object sent anew may bring others into view (a
// port's memberships, a stream's queues), which the next pass mends.
TARN_EXPORT int tarnfdb_repair_np(void (*report)(const char *line, void *ctx), void *ctx)
{
    return run(Sections::Both, Np::Needed, [&](Db &db) {
               NpRepair mend(db);
               int n = compare_np(db, DiffSink{report, ctx}, &mend);
               // Later passes get an empty sink, so the caller hears only what the first pass
               // found. With counts 5, 2, 0 the loop ends after the third pass and the result is
               // 0.
               for (int pass = 1; n > 0 && pass < 3; pass++)
                   n = compare_np(db, DiffSink{nullptr, nullptr}, &mend);
               // The third pass counted differences while mending them, so one more comparison
               // without `mend` counts what is left.
               if (n > 0)
                   n = compare_np(db, DiffSink{nullptr, nullptr});
               return n < 0 ? -2 : n;
           }).value_or(-2);
}

TARN_EXPORT int tarnfdb_each_told(void (*visit)(const tarnfdb_told_t *object, void *ctx), void *ctx)
{
    if (!visit)
        return -2;
    return run(Sections::Both, Np::None, [&](Db &db) { return each_told(db, visit, ctx); }).value_or(-2);
}
