/* Bridge port creation and deletion. */
#include "answer.h"
#include "eventpost.h"
#include "handlers.h"
#include "parse.h"
#include "side_parties.h"
#include "tarnfdb.h"

#include <array>
#include <cstdint>

namespace tarnconfig {

namespace {

/* Port types as the database and the registry know them. */
enum PortType { kTypeNone = 0, kTypeEther = 1, kTypeVif = 2 };

std::optional<int> read_port_type(std::string_view word)
{
    if (word == "vif")
        return kTypeVif;
    if (word == "ether")
        return kTypeEther;
    if (word == "none")
        return kTypeNone;
    return std::nullopt;
}

/* Event codes of libev_BridgePort_Status. */
constexpr int kEventPortCreated = 1, kEventPortDeleted = 2;

/*
 * Every port discards frames to the reserved group addresses
 * 01:80:C2:00:00:00 to 01:80:C2:00:00:0F through sixteen local entries
 * owned by the system.
 */
constexpr int kReservedGroupCount = 16;
constexpr uint32_t kLocalDiscard = 4; /* fil_flag: discard */
constexpr uint32_t kSystemOwned = 1;  /* fil_permit: created by the system */

/* Creates the reserved entries of a new port in order; on the first failure
 * answers NG and returns false (earlier entries and the port stay). */
bool create_reserved_entries(FILE *out, int port)
{
    for (int i = 0; i < kReservedGroupCount; ++i) {
        const std::array<uint8_t, 6> mac{0x01, 0x80, 0xC2, 0x00, 0x00, static_cast<uint8_t>(i)};
        uint32_t err = 0;
        if (tarnfdb_create_lfil(port, mac.data(), kLocalDiscard, kSystemOwned, &err) == 0)
            continue;
        int code = static_cast<int>(err);
        if (code == TARNFDB_E_FIL_EXISTS)
            answer_ng(out, code, "fdbentry already exists.");
        else if (code == TARNFDB_E_NO_PORT)
            answer_not_exist(out, code, nullptr, port);
        else
            answer_ng(out, code, "cannot create fdbentry.");
        return false;
    }
    return true;
}

} // namespace

/* create port <port> <word> <npport> portType {vif|ether|none} */
void cmd_create_port(const Invocation &in)
{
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
    if (tarnfdb_create_port(*port, *npport, *type, &err) != 0) {
        int code = static_cast<int>(err);
        if (code == TARNFDB_E_PORT_FULL)
            answer_ng(in.out, code, "maxmum number of ports.");
        else if (code == TARNFDB_E_PORT_EXISTS)
            answer_ngf(in.out, code, "port %d already exists.", *port);
        else
            answer_ngf(in.out, code, "cannot create port %d.", *port);
        return;
    }
    link_create_port(*port, *npport);
    libev_BridgePort_Status(0, *port, *type, kEventPortCreated);
    register_port(*port, *type);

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
    if (tarnfdb_check_stream_in_port(*port, &err) != 0) {
        int code = static_cast<int>(err);
        if (code == TARNFDB_E_NO_PORT)
            answer_not_exist(in.out, code, nullptr, *port);
        else if (code == TARNFDB_E_PORT_HAS_STREAM)
            answer_ngf(in.out, code, "some stream belongs to port %d yet.", *port);
        else
            answer_ngf(in.out, code, "cannot delete port %d.", *port);
        return;
    }
    err = 0;
    if (tarnfdb_delete_port(*port, &err) != 0) {
        int code = static_cast<int>(err);
        if (code == TARNFDB_E_PORT_IN_VLAN)
            answer_ngf(in.out, code, "port %d belongs to vlan yet.", *port);
        else if (code == TARNFDB_E_PORT_UPLINK)
            answer_ngf(in.out, code, "IP interface belongs to port %d yet.", *port);
        else if (code == TARNFDB_E_NO_PORT)
            answer_not_exist(in.out, code, nullptr, *port);
        else
            answer_ngf(in.out, code, "cannot delete port %d.", *port);
        return;
    }
    link_delete_port(*port);
    libev_BridgePort_Status(0, *port, -1, kEventPortDeleted);
    unregister_port(*port);
    answer_ok(in.out);
}

} // namespace tarnconfig
