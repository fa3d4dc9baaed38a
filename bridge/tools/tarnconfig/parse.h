/*
 * Readers for the words of tarnconfig's command language: numbers (the
 * shared strict readers), stream and queue identifiers, colours, units and
 * MAC addresses.
 */
#pragma once

#include "tarn/numread.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnconfig {

using tarn::read_dec;
using tarn::read_hex;

/* ---- names ------------------------------------------------------------ */

/*
 * Whether a name a user gives (a VLAN name) can be stored: the dump writes
 * it back as one word of a command line inside its XML answer, so it is
 * not empty and holds no blank, no control character (DEL included) and no
 * byte the XML answer cannot carry (tarn/xmlwriter.h). Every other name
 * passes as it is.
 */
bool replayable_name(std::string_view name);

/* ---- stream and queue identifiers ------------------------------------- */

constexpr int32_t kStreamPortMin = 1, kStreamPortMax = 4; /* ports that carry streams */
constexpr int32_t kStreamMin = 1, kStreamMax = 256;
constexpr int32_t kClassMin = 0, kClassMax = 7;

/* `<port>/<stream>` */
struct StreamId {
    int32_t port;
    int32_t stream;
};

/* `<port>/<stream>/<class>` */
struct QueueId {
    int32_t port;
    int32_t stream;
    int32_t cls;
};

/*
 * Slash-separated decimal numbers at the start of a word; what follows the
 * last number is ignored, like the rest of any number word.
 */
std::optional<StreamId> read_stream_id(std::string_view word);
std::optional<QueueId> read_queue_id(std::string_view word);

/*
 * `count` (1-3) slash-separated decimal numbers, a "/" and a word that is
 * not empty: `<port>/<stream>/-`, `<stream>/<class>/<colour>`,
 * `<port>/<stream>/<class>/<colour>`.
 */
struct NumbersThenWord {
    std::array<int32_t, 3> number;
    std::string_view word;
};
std::optional<NumbersThenWord> read_numbers_then_word(std::string_view word, int count);

/* Index of a stream in the database: 0-1023 for ports 1-4, streams 1-256. */
constexpr int32_t stream_index(int32_t port, int32_t stream)
{
    return (port - 1) * kStreamMax + (stream - 1);
}

/* Index of a queue: stream index * 8 + class, 0-8191. */
constexpr int32_t queue_index(int32_t port, int32_t stream, int32_t cls)
{
    return stream_index(port, stream) * (kClassMax + 1) + cls;
}

/* ---- colours ----------------------------------------------------------- */

/* "green" 0, "yellow" 1, "red" 2. */
std::optional<uint8_t> read_colour(std::string_view word);
/* The colours and "discard" 255, for class policing. */
std::optional<uint8_t> read_policing_colour(std::string_view word);

/* ---- rates and bursts --------------------------------------------------- */

/* Rates are typed in kbit/s and passed to the database in bit/s. */
constexpr int64_t kRateScale = 1000;
constexpr int64_t kRateMin = 64 * kRateScale, kRateMax = 100000 * kRateScale;

/* Bursts are typed in kbytes (the default) or bytes and passed in bytes. */
constexpr int64_t kBurstKbyte = 1000;
constexpr int64_t kBurstMin = 80, kBurstMax = 32000;
constexpr int64_t kDefaultBurst = 8000; /* when no burst is given */

/* A typed rate in bit/s; computed in 64 bits so no typed value wraps. */
constexpr int64_t scale_rate(int32_t kbit)
{
    return static_cast<int64_t>(kbit) * kRateScale;
}
constexpr bool rate_in_range(int64_t rate)
{
    return rate >= kRateMin && rate <= kRateMax;
}

/* Bytes per typed unit: "kbyte" 1000, "byte" 1. */
std::optional<int64_t> read_burst_unit(std::string_view word);

constexpr int64_t scale_burst(int32_t value, int64_t unit = kBurstKbyte)
{
    return static_cast<int64_t>(value) * unit;
}
constexpr bool burst_in_range(int64_t burst)
{
    return burst >= kBurstMin && burst <= kBurstMax;
}

/* ---- MAC addresses ------------------------------------------------------ */

using Mac = std::array<uint8_t, 6>;

/*
 * Exactly 17 characters: six pairs of hexadecimal digits separated by ":".
 * Anything else is not a MAC address.
 */
std::optional<Mac> parse_mac(std::string_view word);

} // namespace tarnconfig
