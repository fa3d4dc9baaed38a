/* Ethernet (physical) port commands. */
#include "answer.h"
#include "fail_rows.h"
#include "handlers.h"
#include "qos_cmds.h"
#include "tarnfdb.h"

namespace tarnconfig {

/* set ether <ether> shaping {off | on rate <rate> [burst <burst> [{byte|kbyte}]]} */
void cmd_set_ether_shaping(const Invocation &in)
{
    auto ether = read_dec(in.w(2));
    if (!ether)
        return print_usage(in.out);
    RateBurst shaping{0, 0};
    if (in.w(4) == "on") {
        if (in.n() < 7)
            return print_usage(in.out);
        auto rb = rate_burst_words(in, 5);
        if (!rb)
            return;
        shaping = *rb;
    } else if (in.w(4) != "off") {
        return print_usage(in.out);
    }
    uint32_t err = 0;
    if (tarnfdb_set_ph_shaping(*ether, shaping.rate, shaping.burst, &err) != 0)
        return answer_failure(in.out, err, {missing(108, *ether), {0, "ether %d cannot set.", *ether}});
    if (update_stream_rates(in.out, *ether))
        answer_ok(in.out);
}

/* set ether <ether> share ... */
void cmd_set_ether_share(const Invocation &in)
{
    answer_ng(in.out, 1, "\"set ether share\" command was abolished from V1.3.0.");
}

} // namespace tarnconfig
