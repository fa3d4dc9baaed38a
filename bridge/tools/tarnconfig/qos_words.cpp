/*
 * Reads the compound value words of the port, stream and queue commands into masks, arrays and
 * ranges. Each reader walks its word once from the left and gives up at the first piece that does
 * not fit, so a caller never gets a partly filled result. Empty pieces are allowed in the lists
 * and maps, where the digit readers take them as 0. Nothing is stored between calls.
 */
#include "qos_words.h"

#include "parse.h"

namespace tarnconfig {

namespace {

/* Splits `word` at `sep` into at most `max` pieces; false when there are more. */
template <size_t N>
bool split(std::string_view word, char sep, std::array<std::string_view, N> &piece, size_t &count)
{
    count = 0;
    size_t start = 0;
    for (;;) {
        size_t at = word.find(sep, start);
        // Tested before storing, so piece N+1 is refused and not written past the array. An empty
        // word still gives one empty piece.
        if (count == N)
            return false;
        piece[count++] = word.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        if (at == std::string_view::npos)
            return true;
        start = at + 1;
    }
}

/* Hexadecimal digits only, at most 32 bits; empty reads as 0. */
std::optional<uint32_t> hex_digits(std::string_view s)
{
    uint64_t v = 0;
    for (char c : s) {
        int d = tarn::numread_detail::digit_value(c, 16);
        if (d < 0)
            return std::nullopt;
        v = v * 16 + static_cast<uint64_t>(d);
        // Checked after each digit, so `v` never grows beyond 36 bits and cannot wrap however long
        // the word is.
        if (v > UINT32_MAX)
            return std::nullopt;
    }
    return static_cast<uint32_t>(v);
}

/* Decimal digits only, held at a value above every port; empty reads as 0. */
std::optional<uint32_t> port_digits(std::string_view s)
{
    uint32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Once above 1000 the value stops growing, so a long number cannot wrap round to a valid
        // port. Later characters are still checked to be digits.
        v = v > 1000 ? v : v * 10 + static_cast<uint32_t>(c - '0');
    }
    return v;
}

} // namespace

std::optional<CosMap> read_cosmap(std::string_view word)
{
    CosMap map{};
    size_t pos = 0, i = 0;
    while (i < word.size()) {
        if (pos == 8)
            return std::nullopt;
        char c = word[i++];
        if (c >= '0' && c <= '7') {
            map.value[pos] = static_cast<uint32_t>(c - '0');
            map.mask |= 1u << pos;
            // A digit takes the comma after it along, so a comma met at the top of the loop is an
            // empty position. "1,,3" fills positions 0 and 2, and "123" fills 0 to 2.
            if (i < word.size() && word[i] == ',') {
                if (pos == 7)
                    return std::nullopt;
                ++i;
            }
        } else if (c != ',') {
            return std::nullopt;
        }
        ++pos;
    }
    return map;
}

std::optional<uint32_t> read_link_depend_list(std::string_view word)
{
    constexpr uint32_t kMaxPort = 4;
    uint32_t mask = 0;
    size_t start = 0;
    for (;;) {
        size_t at = word.find(',', start);
        std::string_view item = word.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        size_t dash = item.find('-');
        if (dash != std::string_view::npos && item.find('-', dash + 1) != std::string_view::npos)
            return std::nullopt;
        auto a = port_digits(item.substr(0, dash));
        // A single number is a range with equal ends. A missing end reads as 0, so "2-" covers 0
        // to 2 and gives mask 3.
        auto b = dash == std::string_view::npos ? a : port_digits(item.substr(dash + 1));
        if (!a || !b || *a > kMaxPort || *b > kMaxPort)
            return std::nullopt;
        uint32_t lo = *a < *b ? *a : *b, hi = *a < *b ? *b : *a;
        // Starting at 1 keeps the shift from going negative for port 0. "3-1" is swapped to 1-3
        // and gives mask 7, and "0" alone runs no turn.
        for (uint32_t p = lo < 1 ? 1 : lo; p <= hi; ++p)
            mask |= 1u << (p - 1);
        if (at == std::string_view::npos)
            return mask;
        start = at + 1;
    }
}

std::optional<TosMap> read_tosmap(std::string_view word)
{
    std::array<std::string_view, 8> entry{};
    size_t count = 0;
    if (!split(word, ',', entry, count))
        return std::nullopt;
    TosMap map{};
    for (size_t i = 0; i < count; ++i) {
        std::array<std::string_view, 2> part{};
        size_t parts = 0;
        if (!split(entry[i], '/', part, parts))
            return std::nullopt;
        auto v = hex_digits(part[0]);
        // Without a "/" the mask is 0xff, so only the low eight bits of the value are kept.
        auto m = parts == 2 ? hex_digits(part[1]) : std::optional<uint32_t>(0xff);
        if (!v || !m)
            return std::nullopt;
        if (!entry[i].empty())
            map.given |= 1u << i;
        // An empty entry gets mask 0 in place of the default, which sets it apart from a typed 0.
        // "1f/f0" gives mask 0xf0 and value 0x10.
        map.mask[i] = entry[i].empty() ? 0 : *m;
        map.value[i] = *v & map.mask[i];
    }
    return map;
}

std::optional<NumberRange> read_number_range(std::string_view word)
{
    auto a = tarn::read_dec_prefix(word);
    if (!a)
        return std::nullopt;
    // Only a "-" directly after the first number opens a range; any other rest is ignored. The
    // ends stay in typed order, so "9-3" gives first 9 and last 3.
    if (a->end < word.size() && word[a->end] == '-') {
        auto b = read_dec(word.substr(a->end + 1));
        if (!b)
            return std::nullopt;
        return NumberRange{a->value, *b, true};
    }
    return NumberRange{a->value, a->value, false};
}

} // namespace tarnconfig
