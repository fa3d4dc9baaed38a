/*
 * Starting a program the way the front end starts tarnconfig: posix_spawn,
 * no shell, then a wait for its exit. Standard output goes to /dev/null
 * unless it is collected.
 */
#pragma once

#include <string>
#include <vector>

namespace bench {

/* A program and its arguments, with the argv array posix_spawn takes. */
struct Command {
    explicit Command(std::vector<std::string> words);
    Command(const Command &other) : Command(other.words) {}
    Command &operator=(const Command &other);

    /* The same arguments given to another program: a baseline that does
     * nothing with them gets exactly the same argument block. */
    Command as(const std::string &program) const;

    std::vector<std::string> words; /* words[0] is the program's path */
    std::vector<char *> argv;       /* points into `words`, null-terminated */
};

/* Runs the command to its end; answers its exit status, -1 when it could not
 * start or did not exit normally. */
int run(const Command &c);

/* The same, answering the seconds it took, start to exit; its status goes to
 * `status`. */
double run_timed(const Command &c, int &status);

/* The same, collecting its standard output in `out`. */
int run_capture(const Command &c, std::string &out);

/* The folder of the build's programs: $TARN_BIN, else this program's own. */
const std::string &bin_dir();

} // namespace bench
