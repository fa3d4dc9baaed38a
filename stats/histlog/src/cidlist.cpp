// Counter id lists: "A-B" or ids separated by single blanks, as a 64-bit
// selection set.

#include <cstring>
#include <string_view>

#include "histlog.h"
#include "tarn/export.h"
#include "tarn/numread.h"

namespace {

// Turns a counter id list into two 32-bit words and a count. The outputs are cleared first, then
// the list is read either as a range or as words between blanks. Ids pass valid before select sees
// them, because 65 would index past the two words.
constexpr int kMaxId = 64;

bool valid(int id) { return id >= 1 && id <= kMaxId; }

void select(uint32_t set[2], int id)
{
    // Id 1 is the top bit of set[0]; id 34 gives index 1 and bit 30.
    set[(id - 1) / 32] |= 1u << (31 - (id - 1) % 32);
}

}  // namespace

TARN_EXPORT int libslog_split_cID_list(uint32_t set[2], int *count, const char *list)
{
    set[0] = set[1] = 0;
    if (count)
        *count = 0;
    if (!list || !*list)
        return -1;
    const std::string_view text(list);
    int n = 0;
    // "A-B": every id from A to B; B below A selects nothing.
    auto first = tarn::read_dec_prefix(text);
    if (first && first->end < text.size() && text[first->end] == '-') {
        auto second = tarn::read_dec(text.substr(first->end + 1));
        // Both ends are checked before the loop, so a refused range leaves the set empty.
        if (!second || !valid(first->value) || !valid(*second))
            return -1;
        for (int id = first->value; id <= *second; ++id, ++n)
            select(set, id);
    } else {
        size_t p = 0;
        while (true) {
            const size_t blank = text.find(' ', p);
            const std::string_view word = text.substr(p, blank == std::string_view::npos ? std::string_view::npos : blank - p);
            auto id = tarn::read_dec(word);
            // A doubled or trailing blank yields an empty word and refuses the list. Bits of
            // earlier ids then remain in set, while *count is still 0.
            if (word.empty() || !id || !valid(*id))
                return -1;
            // A repeated id counts once: "4 4" gives 1.
            const uint32_t bit = 1u << (31 - (*id - 1) % 32);
            if (!(set[(*id - 1) / 32] & bit))
                ++n;
            select(set, *id);
            if (blank == std::string_view::npos)
                break;
            p = blank + 1;
        }
    }
    if (count)
        *count = n;
    return n;
}
