/*
 * Answers a command with only the usage text and does nothing else.
 */
#include "answer.h"
#include "handlers.h"

namespace tarnconfig {

void cmd_not_built(const Invocation &in)
{
    print_usage(in.out);
}

} // namespace tarnconfig
