// The database as one process sees it: its descriptor, the critical
// sections, the clock seam, the NP send helper and the C boundary that turns
// an operation's code into the 0/-1 result and the error word.
#pragma once

#include <cstdint>

#include "npc.h"
#include "tables.h"
#include "tarnfdb.h"

#define TARN_EXPORT extern "C" __attribute__((visibility("default")))

// A process's handle on the database.
struct tarnfdb_desc {
    void *config_base;        // where this process attached the configuration segment
    void *fdb_base;           // where it attached the FDB segment
    npc_handle_t *npc_handle; // NP handle, or null
};

namespace tarn::db {

using FilList = OffList<FilRec, &FilRec::next, &FilRec::prev>;

// The attached segments of one descriptor.
struct Db {
    uint8_t *cfg;
    uint8_t *fdb;
    npc_handle_t *np;

    explicit Db(tarnfdb_desc *d)
        : cfg(static_cast<uint8_t *>(d->config_base)),
          fdb(static_cast<uint8_t *>(d->fdb_base)), np(d->npc_handle) {}

    Header &hdr() const { return header(cfg); }
    uint32_t off(const void *p) const
    {
        return static_cast<uint32_t>(static_cast<const uint8_t *>(p) - cfg);
    }
    FilRec *fil(uint32_t off) const { return FilList::at(fdb, off); }
    uint32_t fil_off(const FilRec *f) const { return FilList::off(fdb, f); }
};

// ---- descriptors -------------------------------------------------------

tarnfdb_desc *open_descriptor();   // with an NP handle
tarnfdb_desc *open_descriptor2();  // without
void close_descriptor(tarnfdb_desc *d);

// ---- critical sections ------------------------------------------------

void init_critical();
void init_critical_fdb();
bool begin_critical();
bool end_critical();
bool begin_critical_fdb();
bool end_critical_fdb();

enum class Sections { Config, Both };

// Holds the configuration section, and the FDB section after it for Both,
// for the guard's lifetime. When a section could not be taken the guard is
// not ok() and the caller must not touch the segments.
class SectionGuard {
public:
    explicit SectionGuard(Sections s);
    ~SectionGuard();
    SectionGuard(const SectionGuard &) = delete;
    SectionGuard &operator=(const SectionGuard &) = delete;
    bool ok() const { return ok_; }

private:
    bool cfg_ = false;
    bool fdb_ = false;
    bool ok_ = false;
};

// ---- clock seam ---------------------------------------------------------

void pause_seconds(unsigned s);
uint32_t wall_seconds();

// ---- NP ---------------------------------------------------------------------

// NP port of a bridge port: 1-10 keep their number, 101-164 become 11-74,
// every other number -1.
constexpr int np_port(int port)
{
    if (port >= 1 && port <= 10)
        return port;
    if (port >= 101 && port <= 164)
        return port - 90;
    return -1;
}

// Commands that are sent once only (forwarding entries, queries) go through
// np_query below.
enum class Retry {
    Twice,          // a failed command is sent once more at once
    TwiceAfterPause // ... after a pause of one second
};

// Sends a command built by an npc_mk_ function and frees it. 0 on success
// (call result 0 and reply status 0), -1 otherwise or without an NP handle.
int np_send(npc_handle_t *np, npc_cmd_t *cmd, Retry retry = Retry::Twice);

// Sends a query once and hands the answered command to `read` before it is
// freed; -1 when the exchange or the status failed, else what `read` returns.
template <class Read>
int np_query(npc_handle_t *np, npc_cmd_t *cmd, Read read)
{
    if (!cmd)
        return -1;
    int rc = -1;
    if (np && npc_call(np, 0, cmd, nullptr, 0) == 0 && npc_status(cmd) == 0)
        rc = read(cmd);
    npc_cmdNFreeB(cmd);
    return rc;
}

// ---- the C boundary ----------------------------------------------------

// Writes a failure code to the error word; 0 for success, -1 for failure.
inline int finish(uint32_t code, uint32_t *err)
{
    if (code == 0)
        return 0;
    if (err)
        *err = code;
    return -1;
}

// The same for operations that write their code on success as well (0).
inline int report(uint32_t code, uint32_t *err)
{
    if (err)
        *err = code;
    return code ? -1 : 0;
}

// Runs `body(Db&)` -> code on a descriptor opened for the call (with an NP
// handle unless `with_np` is false), inside the given sections.
template <class Body>
uint32_t with_own_descriptor(Sections s, bool with_np, Body body)
{
    tarnfdb_desc *d = with_np ? open_descriptor() : open_descriptor2();
    if (!d)
        return TARNFDB_E_GENERAL;
    uint32_t code;
    {
        SectionGuard g(s);
        if (!g.ok()) {
            code = TARNFDB_E_GENERAL;
        } else {
            Db db(d);
            code = body(db);
        }
    }
    close_descriptor(d);
    return code;
}

// The same on a descriptor the caller holds.
template <class Body>
uint32_t with_descriptor(tarnfdb_desc *d, Sections s, Body body)
{
    if (!d)
        return TARNFDB_E_GENERAL;
    SectionGuard g(s);
    if (!g.ok())
        return TARNFDB_E_GENERAL;
    Db db(d);
    return body(db);
}

} // namespace tarn::db
