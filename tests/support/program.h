// Runs a program of the build from a test: $TARN_BIN/<program>, after the
// words of $TARN_EMULATOR in a cross build, started without a shell.
#pragma once

#include <string>
#include <vector>

namespace tarn::test {

struct Result {
    int status = -1;  // exit status; -1 when the program did not start or did not exit normally
    std::string out;  // all it wrote to its standard output
    std::string err;  // all it wrote to its standard error
};

// Runs `program` with `args` to its end and collects its standard output
// and error. Standard input is the test's own.
Result run_program(const std::string &program, const std::vector<std::string> &args);

}  // namespace tarn::test
