// Checks of a live database: the integrity walker over both segments.
// They read only, and run inside both critical sections.
#pragma once

#include "blocks/db.h"
#include "blocks/mend.h"
#include "npsim.h"
#include "tarnfdb_test.h"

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

// Compares the database with what the NP holds, object by object: every
// bridge port that maps to an NP port with its mirrored settings and every NP
// port without a bridge port, the phports' shaping, the protocol groups, the
// VLANs with their members, every forwarding entry, the streams with their
// RED and TOS settings, the queues and the frame-buffer pool, the classify
// profiles, their bindings and the mirrors; what the NP holds alone is a
// difference too. Returns the number of differences (each reported to
// `sink`), or -1 when the NP's state cannot be read. With `mend`, each object
// found different is handed to it as soon as it is found.
int compare_np(Db &db, DiffSink sink, NpMend *mend = nullptr);

// What a comparison derives from: say() formats one difference, hands it to
// the sink and counts it.
class DiffReport {
protected:
    explicit DiffReport(DiffSink sink) : sink_(sink) {}
    void say(const char *fmt, ...) __attribute__((format(printf, 2, 3)));

    DiffSink sink_;
    int differences_ = 0;
};

// A comparison of the database with one part of the NP's state, handing
// what differs to `mend_` when there is one.
template <class NpPart>
class PartComparison : protected DiffReport {
public:
    PartComparison(Db &db, const NpPart &np, DiffSink sink, NpMend *mend)
        : DiffReport(sink), db_(db), np_(np), mend_(mend)
    {
    }

protected:
    Db &db_;
    const NpPart &np_;
    NpMend *mend_;
};

// The part of the comparison for classify profiles with their lines, their
// bindings to memberships, and the mirrors; the number of differences.
int compare_classify_np(Db &db, const npsim_cls_t &np, DiffSink sink, NpMend *mend);

// The part for streams with their settings, RED thresholds and TOS map, the
// queues with their membership in a stream's class, and the frame buffers
// the queues hold; the number of differences.
int compare_qos_np(Db &db, const npsim_qos_t &np, DiffSink sink, NpMend *mend);

// Hands every object the configuration command tells the link table and the
// registry about to `visit` (see tarnfdb_test.h); the number visited.
int each_told(Db &db, void (*visit)(const tarnfdb_told_t *object, void *ctx), void *ctx);

} // namespace tarn::db
