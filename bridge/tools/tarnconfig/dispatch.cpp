/*
 * Finds the row for a command sentence by a linear search in which the first match wins, then runs
 * its handler; the minimum word count is enforced here, while the maximum travels in the
 * Invocation for the handler to check.
 */
#include "answer.h"
#include "command_table.h"

namespace tarnconfig {

const CommandRow *find_command(std::span<const char *const> words)
{
    if (words.size() < 2)
        return nullptr;
    std::string_view verb = words[0], object = words[1];
    bool selects_attribute = verb == "set";
    // Must precede the loop, which reads words[3] for "set" rows without checking the length
    // again.
    if (selects_attribute && words.size() < static_cast<size_t>(kSetMinWords))
        return nullptr;
    for (const CommandRow &row : command_table()) {
        if (row.verb != verb || row.object != object)
            continue;
        if (selects_attribute && !row.attribute.empty() && row.attribute != words[3])
            continue;
        return &row;
    }
    return nullptr;
}

void run(int argc, const char *const *argv, FILE *out)
{
    std::span<const char *const> words;
    if (argc > 1)
        words = std::span<const char *const>(argv + 1, static_cast<size_t>(argc - 1));
    const CommandRow *row = find_command(words);
    if (!row || static_cast<int>(words.size()) < row->min_words) {
        print_usage(out);
        return;
    }
    row->handler(Invocation{out, words, row->max_words});
}

} // namespace tarnconfig
