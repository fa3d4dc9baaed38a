// Exported replay operations: each prints its part inside the configuration
// critical section.
#include "boundary/boundary.h"
#include "families/replay.h"

using namespace tarn::db;

namespace {

template <class Body>
int replay_call(const char *prefix, const char *suffix, Body body)
{
    ReplayOut out(prefix ? prefix : "", suffix ? suffix : "\n");
    const auto done = run(Sections::Config, Np::None, [&](Db &db) {
        body(db, out);
        return 0;
    });
    return done ? 0 : -1;
}

} // namespace

TARN_EXPORT int tarnfdb_reconfig_ether(const char *prefix, const char *suffix)
{
    return replay_call(prefix, suffix, reconfig_ether);
}

TARN_EXPORT int tarnfdb_reconfig_port(const char *prefix, const char *suffix)
{
    return replay_call(prefix, suffix, reconfig_port);
}

TARN_EXPORT int tarnfdb_reconfig_protgroup(const char *prefix, const char *suffix)
{
    return replay_call(prefix, suffix, reconfig_protgroup);
}

TARN_EXPORT int tarnfdb_reconfig_vlan(const char *prefix, const char *suffix)
{
    return replay_call(prefix, suffix, reconfig_vlan);
}
