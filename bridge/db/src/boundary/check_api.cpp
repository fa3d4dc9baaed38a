// Exported checks.
#include "boundary/boundary.h"
#include "check/check.h"
#include "tarnfdb_test.h"

using namespace tarn::db;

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
