// Golden rows: a program of the build run with given arguments, checked for
// its exact exit status, standard output and standard error.
#pragma once

#include "support/program.h"

#include <string>
#include <vector>

namespace tarn::test {

struct GoldenRow {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
};

// Runs every row through `program`, in order, and reports each difference
// as a test failure naming the row's command line. Answers the results, in
// the order of the rows, for checks a row cannot express.
std::vector<Result> run_golden(const std::string &program, const std::vector<GoldenRow> &rows);

// A row of a command that answers on standard output only: it exits 0 and
// writes nothing on standard error, so the answer is the whole result.
struct AnswerRow {
    std::vector<std::string> args;
    std::string out;
};

std::vector<Result> run_answers(const std::string &program, const std::vector<AnswerRow> &rows);

// The command line of a row, as failures show it.
std::string command_line(const std::string &program, const std::vector<std::string> &args);

}  // namespace tarn::test
