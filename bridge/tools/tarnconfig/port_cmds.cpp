/* Bridge port creation and deletion. */
#include "answer.h"
#include "eventpost.h"
#include "fail_rows.h"
#include "handlers.h"
#include "parse.h"
#include "side_parties.h"
#include "tarnfdb.h"

#include <cstdint>

namespace tarnconfig {

namespace {

std::optional<int> read_port_type(std::string_view word)
{
    if (word == "vif")
        return TARNFDB_PT_VIF;
    if (word == "ether")
        return TARNFDB_PT_ETHER;
    if (word == "none")
        return TARNFDB_PT_NONE;
    return std::nullopt;
}

/* Event codes of libev_BridgePort_Status. */
constexpr int kEventPortCreated = 1, kEventPortDeleted = 2;

/*
 * Every port discards frames to the reserved group addresses through local
 * entries owned by the system. Creates them in order; on the first failure
 * answers NG and returns false (earlier entries and the port stay).
 */
bool create_reserved_entries(FILE *out, int port)
{
    // Returning at the first failure keeps the output to one answer. The caller must therefore
    // write OK only after a true result and add nothing after a false one.
    for (int i = 0; i < TARNFDB_RESERVED_GROUPS; ++i) {
        uint8_t mac[6];
        tarnfdb_reserved_group(mac, i);
        uint32_t err = 0;
        if (tarnfdb_create_lfil(port, mac, TARNFDB_FF_DISCARD, TARNFDB_PERMIT_SYSTEM, &err) == 0)
            continue;
        answer_failure(out, err,
                       {{TARNFDB_E_FIL_EXISTS, "fdbentry already exists."}, missing(TARNFDB_E_NO_PORT, port),
                        {0, "cannot create fdbentry."}});
        return false;
    }
    return true;
}

} // namespace

/* create port <port> <word> <npport> portType {vif|ether|none} */
void cmd_create_port(const Invocation &in)
{
    // All words are checked before anything is changed, so a mistyped command leaves the database,
    // the link table and the registration as they were. Wrong words get the usage text before
    // surplus words are looked at.
    auto port = read_dec(in.w(2));
    auto npport = read_dec(in.w(4));
    if (!port || !npport || in.w(5) != "portType")
        return print_usage(in.out);
    /* w[3] is not examined: "npport" by convention. */
    auto type = read_port_type(in.w(6));
    if (!type)
        return print_usage(in.out);
    if (in.too_many())
        return no_more_argument(in.out);

    uint32_t err = 0;
    // The database goes first because it can refuse the port. The calls after it run only once the
    // port exists there, so a refused port is neither linked, announced nor registered.
    if (tarnfdb_create_port(*port, *npport, *type, &err) != 0)
        return answer_failure(in.out, err,
                              {{TARNFDB_E_PORT_FULL, "maxmum number of ports."},
                               {TARNFDB_E_PORT_EXISTS, "port %d already exists.", *port},
                               {0, "cannot create port %d.", *port}});
    link_create_port(*port, *npport);
    libev_BridgePort_Status(0, *port, *type, kEventPortCreated);
    register_port(*port, *type);

    // The answer waits for the reserved entries. When one fails, NG has already been written, and
    // the port stays created, linked and registered.
    if (create_reserved_entries(in.out, *port))
        answer_ok(in.out);
}

/* delete port <port> */
void cmd_delete_port(const Invocation &in)
{
    auto port = read_dec(in.w(2));
    if (!port)
        return print_usage(in.out);
    if (in.too_many())
        return no_more_argument(in.out);

    uint32_t err = 0;
    // Streams are looked for before the deletion, so a port that still has one is refused with its
    // own message and left untouched.
    if (tarnfdb_check_stream_in_port(*port, &err) != 0)
        return answer_failure(in.out, err,
                              {missing(TARNFDB_E_NO_PORT, *port),
                               {TARNFDB_E_PORT_HAS_STREAM, "some stream belongs to port %d yet.", *port},
                               {0, "cannot delete port %d.", *port}});
    // Cleared again so that the failure rows below see a code from the deletion and not one left
    // by the stream check.
    err = 0;
    if (tarnfdb_delete_port(*port, &err) != 0)
        return answer_failure(in.out, err,
                              {{TARNFDB_E_PORT_IN_VLAN, "port %d belongs to vlan yet.", *port},
                               {TARNFDB_E_PORT_UPLINK, "IP interface belongs to port %d yet.", *port},
                               missing(TARNFDB_E_NO_PORT, *port), {0, "cannot delete port %d.", *port}});
    link_delete_port(*port);
    // The deletion command is given no port type, so -1 stands in the place where creation passes
    // the type.
    libev_BridgePort_Status(0, *port, -1, kEventPortDeleted);
    unregister_port(*port);
    answer_ok(in.out);
}

} // namespace tarnconfig
