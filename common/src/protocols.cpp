// The protocol database (see protocols.h): lines of "name number aliases",
// "#" starting a comment.
#include "tarn/protocols.h"

#include <cstdio>
#include <cstring>

namespace tarn {
namespace {

const char *g_file = nullptr;

const char *file() { return g_file ? g_file : "/etc/protocols"; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Splits a line (without its comment) into words; answers their number.
int words_of(char *line, char *word[], int max)
{
    if (char *hash = strchr(line, '#'))
        *hash = 0;
    int n = 0;
    for (char *p = line; *p && n < max;) {
        while (*p && is_space(*p))
            *p++ = 0;
        if (!*p)
            break;
        word[n++] = p;
        while (*p && !is_space(*p))
            p++;
    }
    return n;
}

// Calls `match(words, n)` for every entry until it answers true.
template <class Match>
bool each_entry(Match match)
{
    FILE *f = fopen(file(), "re");
    if (!f)
        return false;
    char line[512];
    char *word[16];
    bool found = false;
    while (!found && fgets(line, sizeof line, f)) {
        const int n = words_of(line, word, 16);
        if (n >= 2)
            found = match(word, n);
    }
    fclose(f);
    return found;
}

// A whole decimal protocol number, or -1.
int number_word(const char *w)
{
    int v = 0;
    if (!*w)
        return -1;
    for (; *w; w++) {
        if (*w < '0' || *w > '9' || v > 100000)
            return -1;
        v = v * 10 + (*w - '0');
    }
    return v;
}

} // namespace

void set_protocols_file(const char *path) { g_file = path; }

std::optional<int> protocol_number(std::string_view name)
{
    int number = -1;
    each_entry([&](char **word, int n) {
        for (int i = 0; i < n; i++)
            if (i != 1 && name == word[i]) {
                number = number_word(word[1]);
                return number >= 0;
            }
        return false;
    });
    if (number < 0)
        return std::nullopt;
    return number;
}

bool protocol_name(int number, char *buf, std::size_t len)
{
    return each_entry([&](char **word, int) {
        if (number_word(word[1]) != number)
            return false;
        if (len > 0)
            snprintf(buf, len, "%s", word[0]);
        return true;
    });
}

} // namespace tarn
