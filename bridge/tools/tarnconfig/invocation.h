/*
 * One run of tarnconfig: the words of its command sentence and the stream its
 * answer goes to.
 */
#pragma once

#include <cstdio>
#include <span>
#include <string_view>

namespace tarnconfig {

struct Invocation {
    FILE *out;                           /* where the answer goes */
    std::span<const char *const> words;  /* w[0] verb, w[1] object, ... */
    int max_words;                       /* from the command table; 0: no limit */

    int n() const { return static_cast<int>(words.size()); }
    /* Word i, or the empty word past the end of the sentence. */
    std::string_view w(int i) const { return i >= 0 && i < n() ? std::string_view(words[i]) : std::string_view(); }
    const char *c_str(int i) const { return i >= 0 && i < n() ? words[i] : ""; }
    /* True when the sentence has more words than its command takes. */
    bool too_many() const { return max_words > 0 && n() > max_words; }
};

/* A command handler: checks its words in order, calls the database and
 * prints exactly one answer. */
using Handler = void (*)(const Invocation &);

/* Runs one command sentence (argv[0] is the program name) and writes the
 * answer to `out`. */
void run(int argc, const char *const *argv, FILE *out);

} // namespace tarnconfig
