// The skeleton of the NP option tools (ipifctl, shaperctl, queueadm,
// physportadm): "<tool> -X <object> <argument>...", one NP command per run.
//
// A tool is a table of options: the letter, how many arguments follow the
// object number, the name its "init fail" and "send fail" lines carry, a
// reader that checks the arguments into numbers, the builder of the command
// and, for a query, the printer of its reply. The skeleton reads the
// option and the object number, checks the arguments before anything is
// sent, opens the NP handle, builds, sends, judges the reply status and
// answers the exit status: 0 on success, 1 on any failure (the usage text
// then follows the failure line on standard error).
#pragma once

#include <cstddef>
#include <cstdint>

#include "npc.h"

namespace nptool {

// Failure codes of a run.
constexpr int kMalformed = 22;   // missing or malformed arguments: nothing sent
constexpr int kNoResource = 12;  // no NP handle, or the command could not be built
constexpr int kIoError = 5;      // the exchange with the NP failed

// The numbers an option's reader makes of its arguments.
struct Params {
    int32_t object;   // the object number after the option
    int32_t v[16];    // the option's numbers, in the order its builder takes them
    uint32_t given;   // a bit set of the numbers' own (the TOS map's positions)
};

// The option's arguments (after the object number).
struct Words {
    int count;
    char **word;
};

struct Option {
    char letter;
    int min_args;  // arguments after the object number
    int max_args;
    const char *name;  // as in "<name>: init fail"
    // Checks the arguments and fills `p`; false when one is missing or
    // malformed.
    bool (*read)(const Words &w, Params &p);
    npc_cmd_t *(*build)(const Params &p);
    // Prints a query's reply on standard output; null for a setting.
    void (*print)(const Params &p, const npc_cmd_t *cmd);
};

struct Tool {
    const char *usage;         // the whole usage text
    const char *fail_format;   // the failure line of a bad reply status, with its %d
    const Option *options;
    size_t count;
};

// Runs the tool on the process's arguments; answers the exit status.
int run(const Tool &tool, int argc, char **argv);

// Readers' helpers: a decimal number (tarn/numread.h) within [lo, hi].
bool number(const char *word, int32_t lo, int32_t hi, int32_t &out);
// The reader of options that take no argument beyond the object number.
bool no_args(const Words &w, Params &p);

}  // namespace nptool
