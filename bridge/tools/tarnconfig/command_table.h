/*
 * The grammar of tarnconfig as a table: each row names a command by its verb,
 * its object word and, for "set", its attribute word w[3], with its word
 * counts and its handler. One loop (dispatch.cpp) selects the row.
 */
#pragma once

#include "invocation.h"

#include <span>
#include <string_view>

namespace tarnconfig {

struct CommandRow {
    std::string_view verb;      /* w[0] */
    std::string_view object;    /* w[1] */
    std::string_view attribute; /* "set" only: w[3]; empty matches any word */
    int min_words;              /* fewer words: the usage text, before the handler runs */
    int max_words;              /* more words: "no more argument" at the point the
                                   handler checks it (Invocation::too_many); 0 none */
    Handler handler;
};

/* "set" selects on w[3] and so needs at least this many words. */
constexpr int kSetMinWords = 4;

/* All rows; for "set", rows with an attribute come before the row of the
 * same object that takes any attribute. */
std::span<const CommandRow> command_table();

/* The row a sentence selects, or null (the usage text). Word counts of the
 * row are not checked here. */
const CommandRow *find_command(std::span<const char *const> words);

} // namespace tarnconfig
