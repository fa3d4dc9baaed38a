/* VLANs, port memberships and protocol groups. */
#include "answer.h"
#include "eventpost.h"
#include "handlers.h"
#include "parse.h"
#include "side_parties.h"
#include "tarnfdb.h"

#include <cstdint>
#include <optional>

namespace tarnconfig {

namespace {

/* Event codes of libev_PortVlan_Status. */
constexpr int kEventJoined = 1, kEventLeft = 2;

// Cannot collide with a typed id, because cmd_create_vlan accepts only ids from 1 upwards.
constexpr int32_t kAnyFreeVid = -1;   /* create vlan without vid */
// Lies outside both id ranges below. It travels inside an optional, so callers must test whether
// the optional is filled and not whether the id is nonzero.
constexpr int32_t kAllVlans = 0;      /* "set vlan all" */
constexpr uint16_t kDefaultTagType = 0x8100;
// The 64-bit type lets a 32-bit value, signed or unsigned, be compared by its true value.
constexpr int64_t kMaxGroup = 65535, kMaxEtherType = 0xFFFF;
// The minimum leaves 0 free to stand for "none" in cmd_set_vlan_learninglimit.
constexpr int32_t kLearnLimitMin = 2, kLearnLimitMax = 50000;

/* The error code that accompanies a reserved VLAN name: the name is taken. */
constexpr int kReservedNameCode = TARNFDB_E_VLAN_EXISTS;
// A name the dump could not write back as one word (parse.h).
constexpr int kInvalidNameCode = 322;

// The two ranges leave out 0 and 4095, which 802.1Q reserves. Ids from 4096 do not fit the 12-bit
// field of a tag, which is why cmd_add_port accepts "tag on" only for an id that passes user_vid.
bool user_vid(int64_t vid) { return vid >= 1 && vid <= 4094; }
bool local_vid(int64_t vid) { return vid >= 4096 && vid <= 8191; }

/* A VLAN word of "set vlan": "all" is every VLAN, without a look-up. */
std::optional<int> lookup_vlan_or_all(FILE *out, const char *name)
{
    // Only the "set vlan" commands come through here. Elsewhere "all" is looked up like any other
    // name, and cmd_create_vlan refuses to create a VLAN called that.
    if (std::string_view(name) == "all")
        return kAllVlans;
    return lookup_vlan_id(out, name);
}

/* The port word of "add port" and "remove port"; a word that is not a number
 * answers the missing-object answer with the word as typed. */
std::optional<int> read_member_port(FILE *out, const Invocation &in)
{
    // Only the form of the word is checked. Whether the port exists is decided by the database
    // call, whose failure is then answered with the number.
    auto port = read_dec(in.w(2));
    if (!port)
        answer_not_exist(out, TARNFDB_E_NO_PORT, in.c_str(2), 0);
    return port;
}

// Gives no answer itself, because callers differ: set_vlan_switch answers 310, while cmd_add_port
// prints the usage text.
std::optional<bool> read_on_off(std::string_view word)
{
    if (word == "on")
        return true;
    if (word == "off")
        return false;
    return std::nullopt;
}

/* A protocol group number 0-65535: 316 for a word that is not a number, 212
 * above the range (and, with `negative_too`, below it). */
std::optional<int> read_group(FILE *out, const Invocation &in, int i, bool negative_too)
{
    auto gid = read_dec(in.w(i));
    if (!gid) {
        answer_invalid(out, 316, in.w(i));
        return std::nullopt;
    }
    // 65535 passes and 65536 answers 212. The create and delete commands set negative_too, so -1
    // answers 212 there as well.
    if (*gid > kMaxGroup || (negative_too && *gid < 0)) {
        answer_out_of_range(out, 212, *gid);
        return std::nullopt;
    }
    return *gid;
}

int code_of(uint32_t err) { return static_cast<int>(err); }

} // namespace

/* The VLAN id of a name, or nothing after the missing-object answer. */
std::optional<int> lookup_vlan_id(FILE *out, const char *name)
{
    // The failure code is not examined: every failed look-up is answered as a missing VLAN. An
    // empty result means the answer has already been written, so the caller must return without
    // adding another.
    int vid = 0;
    uint32_t err = 0;
    if (tarnfdb_get_vid(name, &vid, &err) != 0) {
        answer_not_exist(out, TARNFDB_E_NO_VLAN, name, 0);
        return std::nullopt;
    }
    return vid;
}

/* create vlan <name> [vid <vid>] */
void cmd_create_vlan(const Invocation &in)
{
    const char *name = in.c_str(2);
    // The name is judged before the word count, so "create vlan all" followed by anything still
    // reports the reserved name.
    if (in.w(2) == "all")
        return answer_ngf(in.out, kReservedNameCode, "VLAN name \"%s\" is reserved.", name);
    if (!replayable_name(in.w(2)))
        return answer_invalid(in.out, kInvalidNameCode, in.w(2));
    int32_t vid = kAnyFreeVid;
    if (in.n() > 3) {
        // Four words mean that something follows the name but its value is missing, as in "create
        // vlan blue vid".
        if (in.n() == 4)
            return print_usage(in.out);
        if (in.too_many())
            return no_more_argument(in.out);
        if (in.w(3) != "vid")
            return print_usage(in.out);
        auto given = read_dec(in.w(4));
        if (!given)
            return answer_invalid(in.out, 307, in.w(4));
        // Accepts 1-4094 and 4096-8191; 0, 4095 and 8192 are answered as out of range.
        if (!user_vid(*given) && !local_vid(*given))
            return answer_out_of_range(in.out, TARNFDB_E_VID_RANGE, *given);
        vid = *given;
    }
    // The call below takes vid by pointer and may overwrite it, so the typed id is kept for the
    // "already in use" message.
    const int32_t requested = vid;
    uint32_t err = 0;
    if (tarnfdb_create_vlan(name, &vid, &err) != 0) {
        const int code = code_of(err);
        switch (code) {
        case TARNFDB_E_VLAN_EXISTS: return answer_ngf(in.out, code, "VLAN \"%s\" already exists.", name);
        case TARNFDB_E_VID_IN_USE: return answer_ngf(in.out, code, "VLAN id %d already in use.", requested);
        case TARNFDB_E_VLAN_NAME_LONG: return answer_ng(in.out, code, "VLAN name too long.");
        case TARNFDB_E_VLAN_FULL: return answer_ng(in.out, code, "maximum number of VLAN.");
        case 1405: return answer_ng(in.out, code, "maximum number of vlans and fwdlists.");
        case TARNFDB_E_NO_FREE_VID: return answer_ng(in.out, code, "cannot allocate new VLAN id.");
        default: return answer_ngf(in.out, code, "cannot create VLAN \"%s\".", name);
        }
    }
    // Reached only after the database accepted the VLAN. By now vid holds the assigned id, not -1,
    // when none was typed.
    register_vlan(name, vid);
    answer_ok(in.out);
}

/* delete vlan <name> */
void cmd_delete_vlan(const Invocation &in)
{
    const char *name = in.c_str(2);
    // The name is looked up before surplus words are counted, so an unknown VLAN with extra words
    // gets the missing-object answer.
    auto vid = lookup_vlan_id(in.out, name);
    if (!vid)
        return;
    if (in.too_many())
        return no_more_argument(in.out);
    uint32_t err = 0;
    if (tarnfdb_delete_vlan(*vid, &err) != 0) {
        const int code = code_of(err);
        // Possible even after a successful look-up, since look-up and deletion are two separate
        // calls.
        if (code == TARNFDB_E_NO_VLAN)
            return answer_not_exist(in.out, code, name, 0);
        if (code == TARNFDB_E_VLAN_HAS_PORTS)
            return answer_ngf(in.out, code, "some port belongs to VLAN \"%s\" yet.", name);
        return answer_ngf(in.out, code, "cannot delete VLAN \"%s\".", name);
    }
    // Done last, so a refused deletion, for instance while ports still belong to the VLAN, keeps
    // the registration.
    unregister_vlan(name);
    answer_ok(in.out);
}

namespace {

/* The answer of a failed "set vlan": 103 names the VLAN, any other code
 * gets the attribute's message. */
void set_vlan_failed(FILE *out, uint32_t err, const char *name, const char *format)
{
    // The format must take exactly one string, the VLAN name as typed; for "set vlan all" that is
    // the word "all".
    const int code = code_of(err);
    if (code == TARNFDB_E_NO_VLAN)
        return answer_not_exist(out, code, name, 0);
    answer_ngf(out, code, format, name);
}

/* set vlan <name|all> <flag attribute> {on|off}: the shared steps. */
template <class Call>
void set_vlan_switch(const Invocation &in, const char *invalid_form, const char *failed_form, Call call)
{
    // The call receives the id, the switch and the error slot, and must return 0 on success. The
    // VLAN is resolved before the on/off word is read, so an unknown name is reported first. Both
    // forms are printf formats with one string: invalid_form gets the bad word, failed_form gets
    // the VLAN name.
    const char *name = in.c_str(2);
    auto vid = lookup_vlan_or_all(in.out, name);
    if (!vid)
        return;
    auto on = read_on_off(in.w(4));
    if (!on) {
        // A null invalid_form selects the general invalid-value answer; the code is 310 either
        // way.
        if (!invalid_form)
            return answer_invalid(in.out, 310, in.w(4));
        return answer_ngf(in.out, 310, invalid_form, in.c_str(4));
    }
    uint32_t err = 0;
    if (call(*vid, *on, &err) != 0)
        return set_vlan_failed(in.out, err, name, failed_form);
    answer_ok(in.out);
}

} // namespace

/* set vlan <name|all> simple_loop_detection {on|off} */
void cmd_set_vlan_sld(const Invocation &in)
{
    set_vlan_switch(in, nullptr, "VLAN \"%s\" cannot set simple loop detection.",
                    [](int vid, bool on, uint32_t *err) { return tarnfdb_set_vlan_sld(vid, on, err); });
}

/* set vlan <name|all> ignorefdb {on|off} */
void cmd_set_vlan_ignorefdb(const Invocation &in)
{
    set_vlan_switch(in, "ignore fdb \"%s\" invalid.", "VLAN \"%s\" cannot set ignore fdb.",
                    [](int vid, bool on, uint32_t *err) { return tarnfdb_set_vlan_ignore_fdb(vid, on, err); });
}

/* set vlan <name|all> learning {on|off}: "off" turns learning off. */
void cmd_set_vlan_learning(const Invocation &in)
{
    // The database switch says "off", hence the inversion: "learning on" passes false and
    // "learning off" passes true.
    set_vlan_switch(in, "learning \"%s\" invalid.", "VLAN \"%s\" cannot set learning off.",
                    [](int vid, bool on, uint32_t *err) { return tarnfdb_set_vlan_learning_off(vid, !on, err); });
}

/* set vlan <name|all> learninglimit {<n>|none} */
void cmd_set_vlan_learninglimit(const Invocation &in)
{
    const char *name = in.c_str(2);
    auto vid = lookup_vlan_or_all(in.out, name);
    if (!vid)
        return;
    // Stays 0 for "none". A typed 0 or 1 is refused with 205, so 0 reaches the database only
    // through that word; 2 and 50000 are the outermost numbers accepted.
    uint32_t limit = 0;
    if (in.w(4) != "none") {
        auto n = read_dec(in.w(4));
        if (!n)
            return answer_invalid(in.out, 311, in.w(4));
        if (*n < kLearnLimitMin || *n > kLearnLimitMax)
            return answer_out_of_range(in.out, 205, *n);
        limit = static_cast<uint32_t>(*n);
    }
    uint32_t err = 0;
    if (tarnfdb_set_vlan_learninglimit(*vid, limit, &err) != 0)
        return set_vlan_failed(in.out, err, name, "VLAN \"%s\" cannot set learning limit.\n");
    answer_ok(in.out);
}

/* add port <port> to vlan <name> tag {on [tagtype <hex>] | off [protgroup <gid>]} */
void cmd_add_port(const Invocation &in)
{
    // Checks run in the order of the words, and the first mismatch gives the one answer. Nothing
    // is changed until the database call, so each early return leaves the state as it was.
    auto port = read_member_port(in.out, in);
    if (!port)
        return;
    if (in.w(3) != "to" || in.w(4) != "vlan")
        return print_usage(in.out);
    const char *name = in.c_str(5);
    auto vid = lookup_vlan_id(in.out, name);
    if (!vid)
        return;
    if (in.n() < 8 || in.w(6) != "tag")
        return print_usage(in.out);
    auto tagged = read_on_off(in.w(7));
    if (!tagged)
        return print_usage(in.out);

    // These defaults serve a command without options. Group 0 is a valid number, so group_given,
    // not gid, tells the database whether a group was named.
    uint32_t tagtype = kDefaultTagType;
    int group_given = 0, gid = 0;
    if (in.n() != 8) {
        // Options come as a keyword with its value, so only 8 or 10 words fit. The keyword must
        // match the tag state: "tag on protgroup 5" and "tag off tagtype 8100" are both turned
        // away here.
        if (in.n() != 10 || in.w(8) != (*tagged ? "tagtype" : "protgroup"))
            return no_more_argument(in.out);
        if (*tagged) {
            auto t = read_hex(in.w(9));
            if (!t)
                return answer_invalid(in.out, 309, in.w(9));
            if (*t > kMaxEtherType)
                return answer_out_of_range(in.out, 204, *t);
            tagtype = *t;
        } else {
            auto g = read_group(in.out, in, 9, false);
            if (!g)
                return;
            group_given = 1;
            gid = *g;
        }
    }
    // Tested after the options, so a malformed tagtype is reported before the local id. With id
    // 5000, "tag off" passes and "tag on" stops here.
    if (*tagged && !user_vid(*vid))
        return answer_ngf(in.out, 309, "VLAN \"%s\" has local VLAN id(4096-8191), can't specify tag \"on\".", name);

    uint32_t err = 0;
    // The tag type is passed for untagged members too, then holding the default 0x8100.
    if (tarnfdb_add_port_to_vlan(*vid, *port, *tagged, static_cast<int>(tagtype), group_given, gid, &err) != 0) {
        const int code = code_of(err);
        switch (code) {
        // The port is known as a number here, so it goes in the last argument with no text, the
        // reverse of read_member_port.
        case TARNFDB_E_NO_PORT: return answer_not_exist(in.out, code, nullptr, *port);
        case TARNFDB_E_NO_VLAN: return answer_not_exist(in.out, code, name, 0);
        case TARNFDB_E_ALREADY_MEMBER:
            return answer_ngf(in.out, code, "port %d already belongs to VLAN \"%s\".", *port, name);
        case TARNFDB_E_TAG_LOCAL_VID:
            return answer_ngf(in.out, code, "VLAN \"%s\" has local VLAN id(4096-8191). cannot specify tag \"on\".", name);
        case TARNFDB_E_VLAN_PORTS_FULL: return answer_ng(in.out, code, "Maximum number of ports in VLAN.");
        case 1606: return answer_ngf(in.out, code, "cannot add port %d (fdbentry already exists).", *port);
        case 1607: return answer_ngf(in.out, code, "cannot add port %d (fdb is full).", *port);
        case 1610: return answer_ngf(in.out, code, "port %d belongs to LAG.", *port);
        case 1611:
        case TARNFDB_E_ALREADY_UNTAGGED:
            return answer_ngf(in.out, code, "port %d already belongs to VLAN as untagged port.", *port);
        case TARNFDB_E_VLAN_HAS_VIF:
            return answer_ngf(in.out, code, "other port belongs to VLAN \"%s\" as IP interface port.", name);
        case TARNFDB_E_VIF_HAS_UNTAGGED:
            return answer_ngf(in.out, code, "port %d already belongs to another VLAN.", *port);
        case TARNFDB_E_GROUP_BOUND: return answer_ngf(in.out, code, "protocol group %d already belongs to VLAN.", gid);
        case TARNFDB_E_BINDINGS_FULL: return answer_ng(in.out, code, "maximum number of protocol groups in this port.");
        case TARNFDB_E_NO_GROUP: return answer_ngf(in.out, code, "protocol group %d does not exist.", gid);
        default: return answer_ngf(in.out, code, "cannot add port %d.", *port);
        }
    }
    // The follow-up steps run only once the database holds the membership, so a refused port is
    // neither linked, announced nor registered. The link step takes the VLAN id, while the event
    // and the registration take the name.
    link_add_port_vlan(*port, *vid);
    libev_PortVlan_Status(0, *port, name, kEventJoined);
    register_portvlan(*port, name);
    answer_ok(in.out);
}

/* remove port <port> <word> <word> <name>, written "remove port P from vlan V" */
void cmd_remove_port(const Invocation &in)
{
    // The exact count comes first, so the words used below are present. A wrong count prints the
    // usage text even if the port is bad as well.
    if (in.n() != 6)
        return print_usage(in.out);
    auto port = read_member_port(in.out, in);
    if (!port)
        return;
    /* w[3] and w[4] are not examined. */
    const char *name = in.c_str(5);
    auto vid = lookup_vlan_id(in.out, name);
    if (!vid)
        return;
    uint32_t err = 0;
    if (tarnfdb_rem_port_from_vlan(*vid, *port, &err) != 0) {
        const int code = code_of(err);
        switch (code) {
        case TARNFDB_E_NO_PORT: return answer_not_exist(in.out, code, nullptr, *port);
        case TARNFDB_E_NO_VLAN: return answer_not_exist(in.out, code, name, 0);
        case TARNFDB_E_PORT_UPLINK: return answer_ngf(in.out, code, "IP interface belongs to port %d yet.", *port);
        case TARNFDB_E_NOT_MEMBER:
            return answer_ngf(in.out, code, "port %d does not belong to VLAN \"%s\".", *port, name);
        case TARNFDB_E_PV_HAS_PROFILE: return answer_ngf(in.out, code, "port %d use classify profile yet.", *port);
        default: return answer_ngf(in.out, code, "cannot remove port %d.", *port);
        }
    }
    // Mirrors the tail of cmd_add_port in the same order, again only after the database has let
    // the port go.
    link_rm_port_vlan(*port, *vid);
    libev_PortVlan_Status(0, *port, name, kEventLeft);
    unregister_portvlan(*port, name);
    answer_ok(in.out);
}

namespace {

/* The answer of a failed protocol-group operation. */
void protgroup_failed(FILE *out, uint32_t err, int gid, uint32_t etype)
{
    // Operations on a group alone pass 0 as etype, which appears only in messages about a
    // protocol. Those print at least four hex digits, so 0x800 reads "0800".
    const int code = code_of(err);
    switch (code) {
    case TARNFDB_E_GROUPS_FULL: return answer_ng(out, code, "maximum number of protocol groups.");
    case TARNFDB_E_GROUP_EXISTS: return answer_ngf(out, code, "protocol group %d already exists.", gid);
    case TARNFDB_E_NO_GROUP: return answer_ngf(out, code, "protocol group %d does not exist.", gid);
    case TARNFDB_E_GROUP_TYPES_FULL: return answer_ngf(out, code, "maximum number of protocol in group %d.", gid);
    case TARNFDB_E_TYPE_IN_GROUP:
        return answer_ngf(out, code, "protocol %04x already exists in group %d.", etype, gid);
    case TARNFDB_E_TYPE_IN_OTHER_GROUP:
        return answer_ngf(out, code, "protocol %04x already exists in other group.", etype);
    case TARNFDB_E_TYPE_NOT_IN_GROUP:
        return answer_ngf(out, code, "protocol %04x does not exist in group %d.", etype, gid);
    case TARNFDB_E_GROUP_IN_USE: return answer_ngf(out, code, "some port use protocol group %d yet.", gid);
    default: return answer_ng(out, code, "unknown");
    }
}

// Shared by creating and deleting a group; the call gets the group number and the error slot and
// returns 0 on success.
template <class Call>
void protgroup_cmd(const Invocation &in, Call call)
{
    auto gid = read_group(in.out, in, 2, true);
    if (!gid)
        return;
    uint32_t err = 0;
    if (call(*gid, &err) != 0)
        return protgroup_failed(in.out, err, *gid, 0);
    answer_ok(in.out);
}

/* add protocol <hex> to protgroup <gid> / remove protocol <hex> from protgroup <gid> */
template <class Call>
void protocol_cmd(const Invocation &in, std::string_view joiner, Call call)
{
    // The joining words are checked before either number, so "add protocol 0800 from protgroup 5"
    // prints the usage text.
    if (in.w(3) != joiner || in.w(4) != "protgroup")
        return print_usage(in.out);
    // Read as hexadecimal, unlike the decimal group number: "0800" becomes 2048, and "10000" is
    // above 0xFFFF and answers 213.
    auto etype = read_hex(in.w(2));
    if (!etype)
        return answer_invalid(in.out, 317, in.w(2));
    if (*etype > kMaxEtherType)
        return answer_out_of_range(in.out, 213, *etype);
    auto gid = read_group(in.out, in, 5, false);
    if (!gid)
        return;
    uint32_t err = 0;
    // The type goes along with the group, because some failures name both.
    if (call(static_cast<int>(*etype), *gid, &err) != 0)
        return protgroup_failed(in.out, err, *gid, *etype);
    answer_ok(in.out);
}

} // namespace

/* create protgroup <gid> */
void cmd_create_protgroup(const Invocation &in)
{
    protgroup_cmd(in, [](int gid, uint32_t *err) { return tarnfdb_create_protgroup(gid, err); });
}

/* delete protgroup <gid> */
void cmd_delete_protgroup(const Invocation &in)
{
    protgroup_cmd(in, [](int gid, uint32_t *err) { return tarnfdb_delete_protgroup(gid, err); });
}

void cmd_add_protocol(const Invocation &in)
{
    protocol_cmd(in, "to", [](int t, int gid, uint32_t *err) { return tarnfdb_add_prot_to_group(t, gid, err); });
}

void cmd_remove_protocol(const Invocation &in)
{
    protocol_cmd(in, "from",
                 [](int t, int gid, uint32_t *err) { return tarnfdb_remove_prot_from_group(t, gid, err); });
}

} // namespace tarnconfig
