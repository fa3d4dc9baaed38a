// Checks of a live database: the integrity walker over both segments.
// They read only, and run inside both critical sections.
#pragma once

#include "blocks/db.h"
#include "npsim.h"

namespace tarn::db {

// Checks the invariants listed in tarnfdb_test.h; false with the first
// broken one described in `msg` (zero-terminated when len > 0).
bool check_integrity(Db &db, char *msg, int len);

} // namespace tarn::db

namespace tarn::db {

// Where differences between the database and the NP go: one line each.
struct DiffSink {
    void (*report)(const char *line, void *ctx);
    void *ctx;
};

// Compares the database with what the NP holds: every bridge port that maps
// to an NP port with its mirrored settings, every NP port without a bridge
// port, the phports' shaping, and every forwarding entry of the port and VLAN
// tables with the NP's count of entries. Returns the number of differences
// (each reported to `sink`), or -1 when the NP's state cannot be read.
int compare_np(Db &db, DiffSink sink);

// What a comparison derives from: say() formats one difference, hands it to
// the sink and counts it.
class DiffReport {
protected:
    explicit DiffReport(DiffSink sink) : sink_(sink) {}
    void say(const char *fmt, ...) __attribute__((format(printf, 2, 3)));

    DiffSink sink_;
    int differences_ = 0;
};

// The part of the comparison for classify profiles with their lines, their
// bindings to memberships, and the mirrors; the number of differences.
int compare_classify_np(Db &db, const npsim_cls_t &np, DiffSink sink);

} // namespace tarn::db
