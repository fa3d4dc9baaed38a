// The NP exchange of every target and the maintenance queries of its octet
// counters.

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ms.h"

namespace ms {

// Wraps one exchange with the NP and turns a counter's key into printed values. An NpCall is
// opened, sends one command and holds it with the handle until done() frees both, command first.
// ms_key fills a maintenance query, ms_print_value reads the 64-bit value with it, and
// ms_print_rates asks again with the same query.
int NpCall::open()
{
    h_ = ms_cfg_init();
    return h_ ? 0 : MOSSSTAT_E_NORES;
}

int NpCall::send(npc_cmd_t *cmd)
{
    // Kept even when null or when sending fails: callers read cmd() to tell MOSSSTAT_E_NORES from
    // MOSSSTAT_E_IO.
    cmd_ = cmd;
    if (!cmd_)
        return MOSSSTAT_E_NORES;
    return ms_cfg_send(h_, cmd_);
}

void NpCall::done()
{
    if (cmd_)
        npc_cmdNFreeB(cmd_);
    if (h_)
        npc_release(h_);
    // Cleared so that a second done() frees nothing twice.
    cmd_ = nullptr;
    h_ = nullptr;
}

void ms_key(mainte_query_t &q, const char *group, const char *statistic, uint32_t raw,
            const char *index_fmt, ...)
{
    std::memset(&q, 0, sizeof q);
    std::snprintf(q.group, sizeof q.group, "%s", group);
    std::snprintf(q.statistic, sizeof q.statistic, "%s", statistic);
    va_list ap;
    va_start(ap, index_fmt);
    // The index text holds at most 35 characters.
    std::vsnprintf(q.index, sizeof q.index, index_fmt, ap);
    va_end(ap);
    q.raw = raw;
}

bool ms_print_value(Doc &d, int sp, const char *name, const char *name_hl, mainte_query_t &q)
{
    if (libsmtnce_get_mainteVal(&q) < 0)
        return false;
    const uint32_t h = q.u.value.high;
    const uint32_t l = q.u.value.low;
    // High 1 and low 5 print as 4294967301; above 2^53 the double rounds, while the high:low form
    // stays exact.
    d.value(sp, name, Type::counter64, "%.0f", static_cast<double>(h) * 4294967296.0 + l);
    d.value(sp, name_hl, Type::counterHL, "%lu:%lu", static_cast<unsigned long>(h),
            static_cast<unsigned long>(l));
    return true;
}

bool ms_print_rates(Doc &d, int sp, const char *name_s, const char *name_l, mainte_query_t &q,
                    const char *rate_statistic, const char *fmt)
{
    // Group, index and raw stay as ms_key left them.
    std::snprintf(q.statistic, sizeof q.statistic, "%s", rate_statistic);
    if (libsmtnce_get_throughput(&q) < 0)
        return false;
    const double s = q.u.rate_short;
    const double l = q.rate_long;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    d.value(sp, name_s, Type::rate, fmt, s);
    d.value(sp, name_l, Type::rate, fmt, l);
#pragma GCC diagnostic pop
    return true;
}

uint32_t ms_rate_word(double rate)
{
    // Written as a negation so that NaN also gives 0.
    if (!(rate > 0))
        return 0;
    if (rate >= 4294967295.0)
        return 4294967295u;
    return static_cast<uint32_t>(rate);
}

}  // namespace ms
