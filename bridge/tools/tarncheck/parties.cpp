/*
 * Compares the registry and the link table with what the database implies, and on request corrects
 * each difference as it is met. read_told must succeed first: it takes the snapshot in told that
 * both checks work from. Each check resets the shared counter and quiet flag and returns the
 * number of differences found, including those it has just repaired, so finding out what is left
 * takes a second check. As all state is file-wide, checks can't run side by side.
 */
#include "parties.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "linktab.h"
#include "side_parties.h"
#include "tarnfdb_test.h"
#include "vigil.h"

using namespace tarnconfig;

namespace {

// Room for every object a full database holds: ports, VLANs and their
// members, streams and their queues.
constexpr int kMaxTold = 1 << 16;

tarnfdb_told_t told[kMaxTold];
int ntold;
bool overflow;

void collect(const tarnfdb_told_t *o, void *)
{
    // An object that doesn't fit sets overflow, which makes read_told fail. Checking against a
    // partial snapshot would report the registrations of the dropped objects as surplus, and a
    // repair would remove them.
    if (ntold < kMaxTold)
        told[ntold++] = *o;
    else
        overflow = true;
}

int differences;
bool quiet; // count differences without printing them

void say(const char *party, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void say(const char *party, const char *fmt, ...)
{
    char line[200];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    if (!quiet)
        printf("%s: %s\n", party, line);
    // Counted even when quiet, since the check after a repair prints nothing and needs just the
    // number.
    differences++;
}

// ---- the registry ---------------------------------------------------------

// What the configuration command registered for an object (kind null for
// none).
Registration registration_of(const tarnfdb_told_t &o)
{
    switch (o.kind) {
    case TARNFDB_TOLD_PORT: return port_registration(o.port, o.type);
    case TARNFDB_TOLD_VLAN: return vlan_registration(o.name, o.vid);
    case TARNFDB_TOLD_MEMBER: return portvlan_registration(o.port, o.name);
    case TARNFDB_TOLD_STREAM: return stream_registration(o.port, o.stream);
    case TARNFDB_TOLD_QUEUE: return queue_registration(o.port, o.stream, o.cls);
    }
    // check_registry skips a null kind. It must not reach wanted, where by_key would hand it to
    // strcmp.
    return Registration{nullptr, {}, 0};
}

// Sorted by by_key once filled, so that registered can search it. It takes at most one entry per
// object in told, hence the same size.
Registration wanted[kMaxTold];
int nwanted;

// qsort and bsearch must share this order. The value is left out, so a registration with a wrong
// value is still found by name and isn't reported a second time as surplus.
int by_key(const void *a, const void *b)
{
    const auto *x = static_cast<const Registration *>(a), *y = static_cast<const Registration *>(b);
    const int k = strcmp(x->kind, y->kind);
    return k != 0 ? k : strcmp(x->name, y->name);
}

struct Unwanted {
    const char *kind;
    bool repair;
};

// A registration of a kind the configuration command uses that no object
// of the database asks for.
void registered(const char *name, int, void *ctx)
{
    const auto *u = static_cast<const Unwanted *>(ctx);
    Registration key{u->kind, {}, 0};
    snprintf(key.name, sizeof key.name, "%s", name);
    // The key holds 48 characters at most. A longer name is cut in it and could then match a
    // wanted one by accident, so the length test makes such a name surplus without a search.
    if (strlen(name) < sizeof key.name &&
        bsearch(&key, wanted, size_t(nwanted), sizeof *wanted, by_key))
        return;
    say("registry", "%s %s: registered, not in the database", u->kind, name);
    if (u->repair)
        vigil_unregister(u->kind, name);
}

// ---- the link table -------------------------------------------------------

// The VLANs of a port in the database that the link table keeps, in their
// order: user VLANs only (1-4094), local ones are never told.
int vlans_of(int port, int *vids, int max)
{
    int n = 0;
    for (int i = 0; i < ntold; i++) {
        const tarnfdb_told_t &o = told[i];
        // Members past max are dropped without a sign. VLANs 10, 5000 and 20 give 10, 20.
        if (o.kind == TARNFDB_TOLD_MEMBER && o.port == port && o.vid >= 1 && o.vid <= 4094 && n < max)
            vids[n++] = o.vid;
    }
    return n;
}

bool holds(const int *vids, int n, int vid)
{
    for (int i = 0; i < n; i++)
        if (vids[i] == vid)
            return true;
    return false;
}

// A port sent to the link table anew: its record, admin state, VLANs and
// link dependency, as the configuration command's sentences leave them.
void send_port(const tarnfdb_told_t &o, bool held)
{
    // A record that is held but has the wrong kind or NP port is deleted before the new one is
    // created.
    if (held)
        link_delete_port(o.port);
    link_create_port(o.port, o.phport);
    if (o.enabled)
        link_enable_port(o.port);
    int vids[LINKTAB_PORT_VLANS];
    const int n = vlans_of(o.port, vids, LINKTAB_PORT_VLANS);
    for (int i = 0; i < n; i++)
        link_add_port_vlan(o.port, vids[i]);
    if (o.depend)
        link_set_port_linkdepend(o.port, o.depend, o.portmask);
}

// Compares one port the database holds with the link table's records;
// true when they agree.
bool compare_port(const tarnfdb_told_t &o, const linktab_bp_rec_t &bp, const unsigned char *sync, bool repair)
{
    const int kind = linktab_kind(o.port);
    // A missing or mismatched record counts as one difference and ends the comparison, as
    // send_port has then sent the admin state, VLANs and dependency too. The NP port counts for
    // kind 1 only, because link_create_port sends 0 for kind 2.
    if (!bp.inuse || bp.kind != kind || (kind == 1 && bp.npport != o.phport)) {
        if (!bp.inuse)
            say("linktab", "port %d: not held by the link table", o.port);
        else
            say("linktab", "port %d: held as kind %u on NP port %u, the database says kind %d on %d", o.port,
                bp.kind, bp.npport, kind, kind == 1 ? o.phport : o.port - 90);
        if (repair)
            send_port(o, bp.inuse != 0);
        return false;
    }
    bool same = true;
    if (bp.admin != o.enabled) {
        say("linktab", "port %d: admin state %u, the database says %d", o.port, bp.admin, o.enabled);
        same = false;
        if (repair)
            (o.enabled ? link_enable_port : link_disable_port)(o.port);
    }
    int want[LINKTAB_PORT_VLANS], have[LINKTAB_PORT_VLANS];
    const int nwant = vlans_of(o.port, want, LINKTAB_PORT_VLANS);
    int nhave = linktab_port_vlans(o.port, have, LINKTAB_PORT_VLANS);
    // A negative result counts as no VLANs, and one above the array's size is cut so that the
    // loops stay inside have.
    nhave = nhave < 0 ? 0 : nhave > LINKTAB_PORT_VLANS ? LINKTAB_PORT_VLANS : nhave;
    // With 10 and 20 wanted and 20 and 30 held, this loop removes 30 and the next adds 10. have
    // isn't updated after a removal, which does no harm: the next loop looks up wanted VLANs only,
    // and those are never removed here.
    for (int i = 0; i < nhave; i++)
        if (!holds(want, nwant, have[i])) {
            say("linktab", "port %d: VLAN %d held by the link table only", o.port, have[i]);
            same = false;
            if (repair)
                link_rm_port_vlan(o.port, have[i]);
        }
    for (int i = 0; i < nwant; i++)
        if (!holds(have, nhave, want[i])) {
            say("linktab", "port %d: VLAN %d not held by the link table", o.port, want[i]);
            same = false;
            if (repair)
                link_add_port_vlan(o.port, want[i]);
        }
    if (kind == 2 && sync) {
        linktab_sync_ent_t e;
        // Entry 0 is passed over: port 101 reads entry 1 and port 164 entry 64. If the read fails,
        // the dependency isn't compared.
        if (linktab_linksync_read(const_cast<unsigned char *>(sync) + sizeof e * (1 + o.port - 101), &e) == 0) {
            // A dependency of 0 in the database is taken as LINKTAB_DEPEND_VLAN. The port mask
            // matters only for LINKTAB_DEPEND_PORTS; otherwise the table's own mask is used, so it
            // can't differ and a repair keeps it.
            const int depend = o.depend ? o.depend : LINKTAB_DEPEND_VLAN;
            const unsigned mask = depend == LINKTAB_DEPEND_PORTS ? o.portmask : e.portmask;
            if (e.depend != depend || e.portmask != mask) {
                say("linktab", "port %d: link dependency %u/0x%x, the database says %d/0x%x", o.port, e.depend,
                    e.portmask, depend, mask);
                same = false;
                if (repair)
                    link_set_port_linkdepend(o.port, depend, mask);
            }
        }
    }
    return same;
}

} // namespace

bool read_told()
{
    ntold = 0;
    overflow = false;
    return tarnfdb_each_told(collect, nullptr) >= 0 && !overflow;
}

int check_registry(bool repair, bool print)
{
    differences = 0;
    quiet = !print;
    nwanted = 0;
    for (int i = 0; i < ntold; i++) {
        const Registration r = registration_of(told[i]);
        if (!r.kind)
            continue;
        // Entered whether or not the registry has it, so that the sweep below doesn't take a
        // registration just added by a repair for surplus.
        wanted[nwanted++] = r;
        int value = 0;
        if (vigil_lookup(r.kind, r.name, &value) != 0)
            say("registry", "%s %s: not registered", r.kind, r.name);
        else if (value != r.value)
            say("registry", "%s %s: registered with %d, the database says %d", r.kind, r.name, value, r.value);
        else
            continue;
        if (repair)
            vigil_register(r.kind, r.name, r.value);
    }
    // Must come after the last entry is added and before vigil_each, whose callback does a binary
    // search.
    qsort(wanted, size_t(nwanted), sizeof *wanted, by_key);
    for (const char *kind : kRegistryKinds) {
        Unwanted u{kind, repair};
        vigil_each(kind, registered, &u);
    }
    return differences;
}

int check_linktab(bool repair, bool print)
{
    differences = 0;
    quiet = !print;
    void *base = linktab_whole_open(1);
    unsigned char *bp = nullptr, *sync = nullptr;
    if (base) {
        // Each init call gets the address the one before it returned, so their order is fixed. If
        // the table can't be opened, bp and sync stay null, records read as zeros, and each
        // database port with a kind is reported as not held.
        bp = static_cast<unsigned char *>(linktab_bp_init(linktab_ether_init(base)));
        sync = static_cast<unsigned char *>(linktab_linksync_init(bp));
    }
    bool in_db[LINKTAB_BP_RECORDS] = {};
    for (int i = 0; i < ntold; i++) {
        const tarnfdb_told_t &o = told[i];
        // Keeps the index into in_db in range: a port with a kind is at least 1, and the last test
        // bounds it above. A port without a kind stays unmarked, so a record held for it is
        // reported by the second loop.
        if (o.kind != TARNFDB_TOLD_PORT || !linktab_kind(o.port) || o.port >= LINKTAB_BP_RECORDS)
            continue;
        in_db[o.port] = true;
        linktab_bp_rec_t rec{};
        if (bp && linktab_bp_read(bp + sizeof rec * size_t(o.port), &rec) != 0)
            rec = linktab_bp_rec_t{};
        (void)compare_port(o, rec, sync, repair);
    }
    for (int port = 0; bp && port < LINKTAB_BP_RECORDS; port++) {
        linktab_bp_rec_t rec{};
        if (in_db[port] || linktab_bp_read(bp + sizeof rec * size_t(port), &rec) != 0 || !rec.inuse)
            continue;
        say("linktab", "port %d: held by the link table only", port);
        // Uses the record's own kind, as link_delete_port would do nothing for a port number
        // outside both ranges.
        if (repair)
            linktab_delete_port(port, rec.kind);
    }
    if (base)
        linktab_close();
    return differences;
}
