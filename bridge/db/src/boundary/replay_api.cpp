// Exported replay operations: each prints its part inside the configuration
// critical section.
#include <cstdio>

#include "boundary/boundary.h"
#include "families/replay.h"
#include "tarn/xmlwriter.h"

using namespace tarn::db;

// The lines go to standard output; names through the answers' escaping.
namespace tarn::db {

// fputs and not printf, so a percent sign in the caller's prefix is printed as it stands; finish()
// treats the suffix the same way.
void ReplayOut::begin() { std::fputs(prefix_, stdout); }

// Adds a piece to a line already begun, and may be called repeatedly between begin() and finish().
void ReplayOut::add(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

// add() does not escape, so text that may hold characters such as & or < has to come through here
// and not through a %s.
void ReplayOut::name(const char *text) { xml::put_escaped(stdout, text); }

void ReplayOut::finish() { std::fputs(suffix_, stdout); }

// Repeats the vprintf of add() because a va_list cannot be handed on to a function that takes an
// ellipsis.
void ReplayOut::line(const char *format, ...)
{
    begin();
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    finish();
}

} // namespace tarn::db

namespace {

// The replay bodies return nothing, so the wrapper returns 0 for them; a value in done then means
// that the body ran.
template <class Body>
int replay_call(const char *prefix, const char *suffix, Body body, Sections s = Sections::Config)
{
    // A null prefix means none, but a null suffix means a newline. An empty suffix is kept as
    // given, and the lines then run together.
    ReplayOut out(prefix ? prefix : "", suffix ? suffix : "\n");
    const auto done = run(s, Np::None, [&](Db &db) {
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

TARN_EXPORT int tarnfdb_reconfig_stream(const char *prefix, const char *suffix)
{
    return replay_call(prefix, suffix, reconfig_stream);
}

TARN_EXPORT int tarnfdb_reconfig_protgroup(const char *prefix, const char *suffix)
{
    return replay_call(prefix, suffix, reconfig_protgroup);
}

TARN_EXPORT int tarnfdb_reconfig_vlan(const char *prefix, const char *suffix)
{
    return replay_call(prefix, suffix, reconfig_vlan);
}

TARN_EXPORT int tarnfdb_reconfig_sfil(const char *prefix, const char *suffix)
{
    // This replay and the lfil one ask for both sections; the others keep the default, the
    // configuration section alone.
    return replay_call(prefix, suffix, reconfig_sfil, Sections::Both);
}

TARN_EXPORT int tarnfdb_reconfig_lfil(const char *prefix, const char *suffix)
{
    return replay_call(prefix, suffix, reconfig_lfil, Sections::Both);
}

TARN_EXPORT int tarnfdb_reconfig_classify(const char *prefix, const char *suffix)
{
    return replay_call(prefix, suffix, reconfig_classify);
}

TARN_EXPORT int tarnfdb_reconfig_mirror(const char *prefix, const char *suffix)
{
    return replay_call(prefix, suffix, reconfig_mirror);
}
