// Runs a program of the build from a test: $TARN_BIN/<program>, after the
// words of $TARN_EMULATOR in a cross build, started without a shell.
#pragma once

#include <string>
#include <vector>

namespace tarn::test {

struct Result {
    int status = -1;  // exit status; -1 when the program did not start or did not exit normally
    int signal = 0;   // the signal that ended it, 0 when none did
    std::string out;  // all it wrote to its standard output
    std::string err;  // all it wrote to its standard error
};

// Runs `program` with `args` to its end and collects its standard output
// and error. Standard input is the test's own.
Result run_program(const std::string &program, const std::vector<std::string> &args);

// Starts `program` with `args` in the background, its standard streams the
// test's own; its pid, or -1.
int start_program(const std::string &program, const std::vector<std::string> &args);
// Sends `signo` to a program start_program started (0: none) and waits for
// its end: its exit status, or -1 when it did not exit normally.
int stop_program(int pid, int signo);

}  // namespace tarn::test
