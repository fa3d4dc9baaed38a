/*
 * Readers for the value words of the port, stream and queue commands: CoS
 * maps, link-depend port lists, TOS maps, rate and burst ranges, and the
 * queue length with its frame-buffer units. Pure functions of their words.
 */
#ifndef TARNCONFIG_QOS_WORDS_H
#define TARNCONFIG_QOS_WORDS_H

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnconfig {

/* A CoS map: one class value 0-7 per position 0-7 and the positions given. */
struct CosMap {
    uint32_t mask;
    std::array<uint32_t, 8> value;
};

/*
 * Eight positions in order, each one digit 0-7 optionally followed by ",";
 * a "," with no digit before it is an empty position (value 0, not given).
 * Fewer positions leave the rest empty. Any other character, a "," after the
 * eighth position or characters after eight positions: nothing.
 */
std::optional<CosMap> read_cosmap(std::string_view word);

/*
 * A comma-separated list of port numbers and ranges a-b (reversed ranges
 * are swapped) as a mask, port p setting bit p-1 and 0 setting nothing.
 * A number above 4, a second "-" in an item or any character other than
 * digits, "-" and ",": nothing.
 */
std::optional<uint32_t> read_link_depend_list(std::string_view word);

/* A TOS map: up to eight comma-separated entries for positions 0-7. */
struct TosMap {
    uint32_t given;                 /* bit i: entry i has any character */
    std::array<uint32_t, 8> value;  /* value AND mask */
    std::array<uint32_t, 8> mask;
};

/*
 * Each entry is a hexadecimal value v (mask 0xff), v/m, or empty. Any
 * character other than hexadecimal digits, "/" and ",", a second "/" in an
 * entry, a number over 32 bits or a ninth entry: nothing.
 */
std::optional<TosMap> read_tosmap(std::string_view word);

/* `a` or `a-b`: decimal numbers; `second` false for one number. */
struct NumberRange {
    int32_t first;
    int32_t last;
    bool second;
};
std::optional<NumberRange> read_number_range(std::string_view word);

/* ---- queue length ------------------------------------------------------- */

constexpr int64_t kQueueLengthMin = 1536;
constexpr int64_t kQueueLengthMax = 4194304;
constexpr int64_t kFrameBuffer = 64; /* bytes per frame-buffer unit */

/*
 * The length in bytes a queue gets for a typed length (at least 1536, a
 * multiple of 64), and its size in units: length/64, or length/128 above
 * 262144 bytes, or length/256 above 1048576 bytes. `fits` is false above
 * 4194304 bytes.
 */
struct QueueSize {
    int64_t length;
    uint32_t units;
    bool fits;
};
constexpr QueueSize queue_size(int64_t typed)
{
    int64_t len = typed < kQueueLengthMin ? kQueueLengthMin : typed;
    len = (len + kFrameBuffer - 1) / kFrameBuffer * kFrameBuffer;
    int64_t per_unit = len > 1048576 ? 256 : len > 262144 ? 128 : kFrameBuffer;
    return QueueSize{len, static_cast<uint32_t>(len / per_unit), len <= kQueueLengthMax};
}

} // namespace tarnconfig

#endif
