/* Static, local and learned forwarding entries. */
#include "answer.h"
#include "handlers.h"
#include "parse.h"
#include "tarnfdb.h"

#include <cstdint>
#include <optional>

namespace tarnconfig {

namespace {

constexpr uint32_t kDiscard = 4;     /* fil_flag: discard */
constexpr uint32_t kUserOwned = 0;   /* fil_permit: created by the user */

/* Words of "create sfdbentry": "discard", or "port <port>" with an optional
 * "flag <hex>". */
constexpr int kDiscardWords = 7, kPortWords = 8, kFlagWords = 10;

/* The local entries 01:80:C2:00:00:00 to 0F belong to the port itself. */
bool reserved_group(const Mac &m)
{
    // Only the last byte may vary: 01:80:C2:00:00:0F is reserved, 01:80:C2:00:00:10 is not.
    return m[0] == 0x01 && m[1] == 0x80 && m[2] == 0xC2 && m[3] == 0 && m[4] == 0 && m[5] <= 0x0F;
}

// Turns the kind word into the number tarnfdb_create_lfil takes. The match is exact and
// case-sensitive; any other word, the empty one included, gives nothing and leads to the usage
// text.
std::optional<uint32_t> read_local_kind(std::string_view word)
{
    if (word == "local")
        return 1;
    if (word == "both")
        return 2;
    if (word == "local_learning")
        return 3;
    if (word == "discard")
        return 4;
    return std::nullopt;
}

/* The answer to a failed entry operation, named by the MAC word as typed. */
struct EntryFailure {
    // Both strings are borrowed from the sentence's words, so the struct must not outlive the
    // Invocation.
    const char *mac;
    const char *vlan; /* the VLAN's name, or null for a port's entries */
    int port;
    bool create;
};

// Prints one answer for a failed create or delete. A null f.vlan marks a local entry and changes
// the wording or drops a case; codes that break out of the switch, or that it does not list, get
// the general message at the end, worded by f.create.
void answer_entry_failure(FILE *out, uint32_t err, const EntryFailure &f)
{
    const int code = static_cast<int>(err);
    switch (code) {
    case TARNFDB_E_FIL_EXISTS:
        return answer_ngf(out, code, "fdbentry %s already exists.", f.mac);
    case TARNFDB_E_FIL_FULL:
        if (!f.vlan)
            return answer_ng(out, code, "fdb is full.");
        return answer_ngf(out, code, "cannot create fdbentry %s, fdb is full.", f.mac);
    case TARNFDB_E_FIL_OWNER:
        return answer_ngf(out, code, "fdbentry %s is created by system.", f.mac);
    case TARNFDB_E_FIL_TYPE:
        if (f.vlan)
            return answer_ngf(out, code, "fdbentry %s is differnt type.", f.mac);
        break;
    case TARNFDB_E_NO_FIL:
        return answer_ngf(out, code, "fdbentry %s does not exist.", f.mac);
    case TARNFDB_E_NO_VLAN:
        if (f.vlan)
            return answer_not_exist(out, code, f.vlan, 0);
        break;
    case TARNFDB_E_NO_PORT:
        return answer_not_exist(out, code, nullptr, f.port);
    }
    answer_ngf(out, code, f.create ? "cannot create fdbentry %s." : "cannot delete fdbentry %s.",
               f.mac);
}

} // namespace

/*
 * create sfdbentry <mac> in vlan <name> {discard | port <port> [flag <hex>]}
 * delete sfdbentry <mac> in vlan <name>
 */
void cmd_sfdbentry(const Invocation &in)
{
    // One handler serves both verbs, so the verb decides how many words are valid and which
    // database call is made.
    const bool create = in.w(0) == "create";
    if (in.w(3) != "in" || in.w(4) != "vlan")
        return print_usage(in.out);
    auto mac = parse_mac(in.w(2));
    if (!mac)
        return answer_invalid(in.out, 312, in.w(2));
    // On failure lookup_vlan_id has already printed its answer, so the handler returns silently;
    // printing here would give two answers.
    auto vid = lookup_vlan_id(in.out, in.c_str(5));
    if (!vid)
        return;
    // The port stays 0 until a create sentence has been parsed; it is filled in just before the
    // database call.
    EntryFailure failure{in.c_str(2), in.c_str(5), 0, create};
    uint32_t err = 0;
    if (!create) {
        if (in.too_many())
            return no_more_argument(in.out);
        if (tarnfdb_delete_sfil(*vid, mac->data(), kUserOwned, &err) != 0)
            return answer_entry_failure(in.out, err, failure);
        return answer_ok(in.out);
    }

    int port = 0;
    uint32_t flag = 0;
    if (in.w(6) == "discard") {
        // The "create" row has no maximum, so too_many() would be false here; each form counts its
        // own words instead.
        if (in.n() > kDiscardWords)
            return no_more_argument(in.out);
        flag = kDiscard;
    } else if (in.w(6) == "port") {
        auto p = read_dec(in.w(7));
        if (!p)
            return print_usage(in.out);
        // Only 8 words (no flag) or 10 (with "flag <hex>") are accepted, so nine words are refused
        // here, before w(8) is looked at.
        if (in.n() != kPortWords && in.n() != kFlagWords)
            return no_more_argument(in.out);
        if (in.n() == kFlagWords) {
            auto f = read_hex(in.w(9));
            if (in.w(8) != "flag" || !f)
                return print_usage(in.out);
            // Only the low byte is kept: a typed 1FF is passed on as FF.
            flag = static_cast<uint32_t>(*f) & 0xFF;
        }
        port = *p;
    } else {
        return print_usage(in.out);
    }
    failure.port = port;
    if (tarnfdb_create_sfil(*vid, mac->data(), port, flag, kUserOwned, &err) != 0)
        return answer_entry_failure(in.out, err, failure);
    answer_ok(in.out);
}

/*
 * create lfdbentry <mac> in port <port> {local|both|local_learning|discard}
 * delete lfdbentry <mac> in port <port>
 */
void cmd_lfdbentry(const Invocation &in)
{
    const bool create = in.w(0) == "create";
    if (in.w(3) != "in" || in.w(4) != "port")
        return print_usage(in.out);
    auto mac = parse_mac(in.w(2));
    if (!mac)
        return answer_invalid(in.out, 312, in.w(2));
    // Checked before the verb is acted on, so reserved addresses can be neither created nor
    // deleted from the command line.
    if (reserved_group(*mac))
        return answer_invalid(in.out, 313, in.w(2));
    auto port = read_dec(in.w(5));
    if (!port)
        return print_usage(in.out);
    // The null VLAN name selects the per-port wording in answer_entry_failure, for instance "fdb
    // is full." without the address.
    const EntryFailure failure{in.c_str(2), nullptr, *port, create};
    uint32_t err = 0;
    if (!create) {
        if (in.too_many())
            return no_more_argument(in.out);
        if (tarnfdb_delete_lfil(*port, mac->data(), kUserOwned, &err) != 0)
            return answer_entry_failure(in.out, err, failure);
        return answer_ok(in.out);
    }
    // The table lets a create sentence through with 6 words; w(6) is then empty, no kind matches,
    // and the usage text is printed.
    auto kind = read_local_kind(in.w(6));
    if (!kind)
        return print_usage(in.out);
    // Comes after the kind check, so a long sentence with a bad kind word gets the usage text
    // rather than this answer.
    if (in.too_many())
        return no_more_argument(in.out);
    if (tarnfdb_create_lfil(*port, mac->data(), *kind, kUserOwned, &err) != 0)
        return answer_entry_failure(in.out, err, failure);
    answer_ok(in.out);
}

/* delete dfdbentry all in {all | vlan <name>} */
void cmd_delete_dfdbentry(const Invocation &in)
{
    constexpr int kAllWords = 5, kVlanWords = 6;
    if (in.w(2) != "all" || in.w(3) != "in")
        return print_usage(in.out);
    if (in.w(4) == "all") {
        if (in.n() > kAllWords)
            return no_more_argument(in.out);
        tarnfdb_clear_fdb();
        return answer_ok(in.out);
    }
    // The row's minimum of 5 admits "delete dfdbentry all in vlan" without a name; the count here
    // catches it before w(5) is used.
    if (in.w(4) != "vlan" || in.n() < kVlanWords)
        return print_usage(in.out);
    if (in.n() > kVlanWords)
        return no_more_argument(in.out);
    auto vid = lookup_vlan_id(in.out, in.c_str(5));
    if (!vid)
        return;
    // This call reports no error code of its own, so any negative result is answered as a missing
    // VLAN.
    if (tarnfdb_clear_fdb_vlan(*vid) < 0)
        return answer_not_exist(in.out, TARNFDB_E_NO_VLAN, in.c_str(5), 0);
    answer_ok(in.out);
}

} // namespace tarnconfig
