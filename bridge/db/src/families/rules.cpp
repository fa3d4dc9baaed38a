// Prefilter and local rules (see rules.h).
#include "families/rules.h"

#include <cstring>
#include <string_view>

#include "blocks/np.h"
#include "tarn/matchfield.h"

namespace tarn::db {
namespace {

// Field `column` of a rule text line: up to 30 characters, zero-terminated.
std::string_view field_at(const char *text, int column)
{
    // A null text reads as an empty field. Otherwise the text must reach as far as the column,
    // because the offset is applied without a length check.
    if (!text)
        return {};
    return std::string_view(text + column, strnlen(text + column, TARNFDB_RULE_FIELD));
}

// Copies a match that was read into a record field of any width, casting to that field's own
// types. It returns false and leaves the field untouched when nothing was read, which lets the
// caller set the flag only for fields that hold a value.
template <class M>
bool put(M &m, std::optional<MatchRange> r)
{
    if (!r)
        return false;
    m.low = decltype(m.low)(r->low);
    m.mask = decltype(m.mask)(r->mask);
    // For a single value or a mask, high and range keep the zeros the record was created with.
    if (r->range) {
        m.high = decltype(m.high)(r->high);
        m.range = 1;
    }
    return true;
}

// A whole unsigned decimal number up to `max`.
std::optional<uint32_t> decimal(std::string_view s, uint32_t max)
{
    // The number is read with 32-bit limits and then held against max, so a port of 70000 is
    // refused instead of being cut to 4464 by the caller's cast. A range or a partial mask is
    // refused too.
    auto r = read_number_match(s, NumberField{10, 0xFFFFFFFFu, 0xFFFFFFFFu, false});
    if (!r || r->range || r->mask != 0xFFFFFFFFu || r->low > max)
        return std::nullopt;
    return r->low;
}

} // namespace

tarnfdb_prefilter_t prefilter_of(const char *text, int accept)
{
    // The record starts all zero, and a flag marks each field that was read. A clear flag
    // therefore differs from a field that was read as zero.
    tarnfdb_prefilter_t r{};
    r.deny = accept == 1 ? 0 : 1;
    if (put(r.tos, read_number_match(field_at(text, TARNFDB_RULE_TOS), kMatch8)))
        r.flags |= TARNFDB_PF_M_TOS;
    if (put(r.proto, read_number_match(field_at(text, TARNFDB_RULE_PROTO), kMatch8)))
        r.flags |= TARNFDB_PF_M_PROTO;
    if (put(r.src_ip, read_ipv4_match(field_at(text, TARNFDB_RULE_SRC_IP))))
        r.flags |= TARNFDB_PF_M_SRC_IP;
    if (put(r.dst_ip, read_ipv4_match(field_at(text, TARNFDB_RULE_DST_IP))))
        r.flags |= TARNFDB_PF_M_DST_IP;
    if (put(r.src_port, read_number_match(field_at(text, TARNFDB_RULE_SRC_PORT), kMatch16)))
        r.flags |= TARNFDB_PF_M_SRC_PORT;
    if (put(r.dst_port, read_number_match(field_at(text, TARNFDB_RULE_DST_PORT), kMatch16)))
        r.flags |= TARNFDB_PF_M_DST_PORT;
    return r;
}

tarnfdb_loc_t loc_of(const char *text, int high)
{
    tarnfdb_loc_t r{};
    r.action = high == 1 ? 1 : 0;
    // dst_ip: a.b.c.d with an optional /p; p 0 gives mask 0, 1-31 the top
    // p bits, any other value all 32.
    std::string_view ip = field_at(text, TARNFDB_RULE_DST_IP);
    // Stays empty when there is no slash. The address must be cut off before it is read, as the
    // prefix is handled here and not by read_ipv4_match.
    std::string_view prefix;
    if (size_t slash = ip.find('/'); slash != ip.npos) {
        prefix = ip.substr(slash + 1);
        ip = ip.substr(0, slash);
    }
    if (auto a = read_ipv4_match(ip); a && !a->range) {
        r.dst_ip = a->low;
        r.dst_ip_mask = 0xFFFFFFFFu;
        // The mask starts as all 32 bits and is narrowed only by a prefix below 32: /24 shifts by
        // 8 and gives 0xFFFFFF00. Prefix 0 has its own branch because shifting a 32-bit value by
        // 32 is undefined.
        if (auto p = decimal(prefix, 0xFFFFFFFFu)) {
            if (*p == 0)
                r.dst_ip_mask = 0;
            else if (*p < 32)
                r.dst_ip_mask = 0xFFFFFFFFu << (32 - *p);
        }
        r.flags |= TARNFDB_LOC_M_DST_IP;
    }
    // The limits of 255 and 65535 make the casts to uint16_t below lossless.
    if (auto p = decimal(field_at(text, TARNFDB_RULE_PROTO), 255)) {
        r.proto = uint16_t(*p);
        r.flags |= TARNFDB_LOC_M_PROTO;
    }
    if (auto p = decimal(field_at(text, TARNFDB_RULE_DST_PORT), 65535)) {
        r.dst_port = uint16_t(*p);
        r.flags |= TARNFDB_LOC_M_DST_PORT;
    }
    return r;
}

// The profile number goes into the command unchecked, so range checks belong to the caller. The
// result of np_exchange is returned as it is, here and in the steps below.
int add_prefilter_act_to_NP(npc_handle_t *np, int profile, const tarnfdb_prefilter_t &rec)
{
    return np_exchange(np, npc_mk_add_prefilter_act(profile, 0, &rec), kNpSetting);
}

// Removal names only the profile; no rule record is needed.
int rem_prefilter_act_to_NP(npc_handle_t *np, int profile)
{
    return np_exchange(np, npc_mk_rem_prefilter_act(profile, 0), kNpSetting);
}

int add_loc_act_to_NP(npc_handle_t *np, int profile, const tarnfdb_loc_t &rec)
{
    return np_exchange(np, npc_mk_add_loc_act(profile, 0, &rec), kNpSetting);
}

int rem_loc_act_to_NP(npc_handle_t *np, int profile)
{
    return np_exchange(np, npc_mk_rem_loc_act(profile, 0), kNpSetting);
}

// Here the caller has already built the command, so one function serves whatever profile operation
// it holds.
int prefilter_prof_to_NP(npc_handle_t *np, npc_cmd_t *cmd) { return np_exchange(np, cmd, kNpSetting); }

int loc_prof_to_NP(npc_handle_t *np, npc_cmd_t *cmd) { return np_exchange(np, cmd, kNpSetting); }

} // namespace tarn::db
