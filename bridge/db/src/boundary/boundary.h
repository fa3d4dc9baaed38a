// The C boundary: the descriptor and its guards, the look-ups of the objects
// an operation names, and the one place that turns a family's outcome into
// the 0/-1 result and the error word. Every exported operation is a few
// lines here over one family function; nothing below this layer knows about
// descriptors or error words.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>

#include "blocks/db.h"
#include "blocks/err.h"
#include "blocks/sections.h"
#include "npc.h"
#include "tarn/export.h"
#include "tarnfdb.h"

// A process's handle on the database.
struct tarnfdb_desc {
    void *config_base;        // where this process attached the configuration segment
    void *fdb_base;           // where it attached the FDB segment
    npc_handle_t *npc_handle; // NP handle, or null
    void *journal_base;       // where it attached the undo journal's segment
};

namespace tarn::db {

// Whether an operation sends NP commands and so needs the NP handle.
// Operations that send none open without it and answer at once while the
// NP is unreachable.
enum class Np { Needed, None };

tarnfdb_desc *open_descriptor(Np np);
void close_descriptor(tarnfdb_desc *d);

inline Db view(tarnfdb_desc *d)
{
    return Db{static_cast<uint8_t *>(d->config_base), static_cast<uint8_t *>(d->fdb_base),
              d->npc_handle, static_cast<uint8_t *>(d->journal_base)};
}

// Which error word an operation writes: only on failure (most), or always,
// 0 on success (the forwarding-entry operations).
enum class ErrWord { OnFailure, Always };

// The one conversion of an outcome: 0 for success, -1 for failure, the code
// in *err as `word` says.
inline int answer(Err e, uint32_t *err, ErrWord word = ErrWord::OnFailure)
{
    if (err && (e.failed() || word == ErrWord::Always))
        *err = e.code();
    return e.failed() ? -1 : 0;
}

// An operation that could not open the database or take its sections
// failed with the general code.
inline Err or_general(std::optional<Err> e) { return e.value_or(Err(TARNFDB_E_GENERAL)); }

// Runs `body(Db&)` on a descriptor opened for the call and closed after it,
// inside the given sections. Nothing when the descriptor could not be
// opened or a section taken.
template <class Body, class R = std::invoke_result_t<Body, Db &>>
std::optional<R> run(Sections s, Np np, Body body)
{
    tarnfdb_desc *d = open_descriptor(np);
    if (!d)
        return std::nullopt;
    std::optional<R> r;
    {
        Db db = view(d);
        SectionGuard g(s, db);
        if (g.ok()) {
            r = body(db);
        }
    }
    close_descriptor(d);
    return r;
}

// The same on a descriptor the caller holds.
template <class Body, class R = std::invoke_result_t<Body, Db &>>
std::optional<R> run_on(tarnfdb_desc *d, Sections s, Body body)
{
    if (!d)
        return std::nullopt;
    Db db = view(d);
    SectionGuard g(s, db);
    if (!g.ok())
        return std::nullopt;
    return body(db);
}

// Runs `body(Db&, PortRec&) -> Err` on an existing port; 102 when there is
// none.
template <class Body>
auto on_port(int port, Body body)
{
    return [port, body](Db &db) -> Err {
        PortRec *p = lookup_port(db.cfg, port);
        return p ? body(db, *p) : Err(TARNFDB_E_NO_PORT);
    };
}

} // namespace tarn::db
