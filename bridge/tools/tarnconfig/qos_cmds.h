/*
 * What the stream, queue, port and Ethernet commands share: the range
 * checks of stream and queue identifiers, the rate and burst words, and the
 * rate update that follows every shaping change.
 */
#ifndef TARNCONFIG_QOS_CMDS_H
#define TARNCONFIG_QOS_CMDS_H

#include "invocation.h"
#include "parse.h"

#include <cstdint>
#include <optional>

namespace tarnconfig {

/* 206 for the port, 207 for the stream, 208 for the class, each answered;
 * false after an answer. */
bool stream_in_range(FILE *out, int32_t port, int32_t stream);
bool queue_in_range(FILE *out, int32_t port, int32_t stream, int32_t cls);

/* w[2] as `<port>/<stream>` in range; nullopt after the usage text or a
 * range answer. */
std::optional<StreamId> stream_word(const Invocation &in);
/* w[2] as `<port>/<stream>/<class>` in range, likewise. */
std::optional<QueueId> queue_word(const Invocation &in);

/*
 * `rate <r> [burst <b> [{byte|kbyte}]]` with the keyword at w[k]: the rate
 * in bit/s (209) and the burst in bytes (211; 8000 when none is given).
 */
struct RateBurst {
    uint32_t rate;
    uint32_t burst;
};
std::optional<RateBurst> rate_burst_words(const Invocation &in, int k);

/* Shares phport n's rate over port n's streams; answers NG and returns false
 * when the library cannot. */
bool update_stream_rates(FILE *out, int n);

} // namespace tarnconfig

#endif
