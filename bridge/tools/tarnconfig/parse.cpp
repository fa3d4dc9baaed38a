/*
 * Turns the text words of a command into typed values and gives nothing back when a word does not
 * fit. Stream and queue identifiers and the numbers-then-word form share one slash-separated
 * number reader, which reports where it stopped so that the caller can look at the rest.
 * Everything here works on its arguments alone and writes no answer, so the caller chooses the
 * message.
 */
#include "parse.h"

#include "tarn/xmlwriter.h"

namespace tarnconfig {

namespace {

/*
 * Reads `count` decimal numbers separated by "/" from the start of `word`;
 * returns the index just after the last one.
 */
std::optional<size_t> read_slashed(std::string_view word, int count, std::array<int32_t, 3> &number)
{
    // `pos` is where the next unread character stands. For "3/5/red" and a count of 2 the loop
    // reads 3, steps over the slash, reads 5 and returns 3, the index of the second slash.
    size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (pos >= word.size() || word[pos] != '/')
                return std::nullopt;
            ++pos;
        }
        auto r = tarn::read_dec_prefix(word.substr(pos));
        if (!r)
            return std::nullopt;
        number[static_cast<size_t>(i)] = r->value;
        pos += r->end;
    }
    return pos;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<StreamId> read_stream_id(std::string_view word)
{
    std::array<int32_t, 3> n{};
    if (!read_slashed(word, 2, n))
        return std::nullopt;
    return StreamId{n[0], n[1]};
}

std::optional<QueueId> read_queue_id(std::string_view word)
{
    std::array<int32_t, 3> n{};
    if (!read_slashed(word, 3, n))
        return std::nullopt;
    return QueueId{n[0], n[1], n[2]};
}

std::optional<NumbersThenWord> read_numbers_then_word(std::string_view word, int count)
{
    if (count < 1 || count > 3)
        return std::nullopt;
    NumbersThenWord r{};
    auto end = read_slashed(word, count, r.number);
    // The length test comes first, so `word[*end]` is never read past the end. "3/5/" has size 4
    // and `*end` 3, and is refused because nothing follows the slash.
    if (!end || *end + 1 >= word.size() || word[*end] != '/')
        return std::nullopt;
    r.word = word.substr(*end + 1);
    return r;
}

std::optional<uint8_t> read_colour(std::string_view word)
{
    if (word == "green")
        return 0;
    if (word == "yellow")
        return 1;
    if (word == "red")
        return 2;
    return std::nullopt;
}

std::optional<uint8_t> read_policing_colour(std::string_view word)
{
    if (word == "discard")
        return 255;
    return read_colour(word);
}

std::optional<int64_t> read_burst_unit(std::string_view word)
{
    if (word == "kbyte")
        return kBurstKbyte;
    if (word == "byte")
        return 1;
    return std::nullopt;
}

std::optional<Mac> parse_mac(std::string_view word)
{
    // The fixed length keeps every index below in bounds: the last pair starts at 15 and ends at
    // 16.
    if (word.size() != 17)
        return std::nullopt;
    Mac mac{};
    for (size_t i = 0; i < mac.size(); ++i) {
        size_t at = i * 3;
        if (i > 0 && word[at - 1] != ':')
            return std::nullopt;
        int hi = hex_digit(word[at]), lo = hex_digit(word[at + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        mac[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return mac;
}

bool replayable_name(std::string_view name)
{
    if (name.empty())
        return false;
    for (const char ch : name) {
        // Without the cast, bytes above 0x7F would be negative where char is signed and would be
        // refused as control characters.
        const auto c = static_cast<unsigned char>(ch);
        if (c <= ' ' || c == 0x7F)
            return false;
    }
    return tarn::xml::carried(name);
}

} // namespace tarnconfig
