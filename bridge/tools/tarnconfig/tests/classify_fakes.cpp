/* Stand-ins for the classify-list and mirror operations. */
#include "fakes.h"
#include "tarnfdb.h"

#include <cstdio>

using fakes::db_result;
using fakes::ints;
using fakes::record;

extern "C" {

int tarnfdb_create_classify_profile(int profile, uint32_t *err)
{
    return db_result(record("tarnfdb_create_classify_profile", ints({profile})), err);
}

int tarnfdb_delete_classify_profile(int profile, uint32_t *err)
{
    return db_result(record("tarnfdb_delete_classify_profile", ints({profile})), err);
}

/* Records the line and the match flags. */
int tarnfdb_add_classify_action_to_profile(int profile, int line, const tarnfdb_clsline_t *a, uint32_t *err)
{
    // Room for "0x", eight hex digits and the closing zero, which is the most a 32-bit value can
    // take.
    char flags[16];
    snprintf(flags, sizeof flags, "0x%x", a->flags);
    // The flags are joined on as text because ints writes decimal only. The match values
    // themselves are not logged.
    return db_result(record("tarnfdb_add_classify_action_to_profile",
                            ints({profile, line, a->mode, a->stream, a->cls, a->color}) + "," + flags),
                     err);
}

int tarnfdb_rem_classify_action_from_profile(int profile, int line, uint32_t *err)
{
    return db_result(record("tarnfdb_rem_classify_action_from_profile", ints({profile, line})), err);
}

int tarnfdb_rem_classify_all_from_profile(int profile, uint32_t *err)
{
    return db_result(record("tarnfdb_rem_classify_all_from_profile", ints({profile})), err);
}

// Reads four words from ext, so the caller must pass all four even when none is in use. They are
// logged as unsigned decimals: 14 << 16 | 2 shows as 917506.
int tarnfdb_add_classify_profile_to_pv(int profile, int port, int vid, const uint32_t *ext, uint32_t *err)
{
    return db_result(record("tarnfdb_add_classify_profile_to_pv",
                            ints({profile, port, vid, ext[0], ext[1], ext[2], ext[3]})),
                     err);
}

// Takes no profile number, so the log cannot show which list the sentence named.
int tarnfdb_rem_classify_profile_from_pv(int port, int vid, uint32_t *err)
{
    return db_result(record("tarnfdb_rem_classify_profile_from_pv", ints({port, vid})), err);
}

// Prints nothing itself, which is why a successful "show" has an empty answer in the tests.
int tarnfdb_disp_classify(int profile, uint32_t *err)
{
    return db_result(record("tarnfdb_disp_classify", ints({profile})), err);
}

int tarnfdb_create_mirror(int m, uint32_t *err) { return db_result(record("tarnfdb_create_mirror", ints({m})), err); }
int tarnfdb_delete_mirror(int m, uint32_t *err) { return db_result(record("tarnfdb_delete_mirror", ints({m})), err); }
int tarnfdb_enable_mirror(int m, uint32_t *err) { return db_result(record("tarnfdb_enable_mirror", ints({m})), err); }
int tarnfdb_disable_mirror(int m, uint32_t *err)
{
    return db_result(record("tarnfdb_disable_mirror", ints({m})), err);
}
// Logs type, port and vid even where a type does not use them, so the tests can check that the
// unused ones are 0.
int tarnfdb_set_mirror_source(int m, int type, int port, int vid, uint32_t *err)
{
    return db_result(record("tarnfdb_set_mirror_source", ints({m, type, port, vid})), err);
}
int tarnfdb_set_mirror_dest(int m, int port, uint32_t *err)
{
    return db_result(record("tarnfdb_set_mirror_dest", ints({m, port})), err);
}
int tarnfdb_set_mirror_classify(int m, int stream, int cls, int color, uint32_t *err)
{
    return db_result(record("tarnfdb_set_mirror_classify", ints({m, stream, cls, color})), err);
}
// The tag type appears in decimal, so 0x8100 reads 33024 in an expected call.
int tarnfdb_set_mirror_tag(int m, int on, int tagtype, int vid, uint32_t *err)
{
    return db_result(record("tarnfdb_set_mirror_tag", ints({m, on, tagtype, vid})), err);
}

} // extern "C"
