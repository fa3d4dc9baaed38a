/*
 * Runs rows through run_program and compares status, output and errors with EXPECT checks, so a
 * failed row does not stop the rows after it. run_answers only converts its rows and leaves the
 * checking to run_golden.
 */
#include "support/golden.h"

#include <gtest/gtest.h>

namespace tarn::test {

// Joins without quoting: the arguments {"a b"} and {"a", "b"} look the same.
std::string command_line(const std::string &program, const std::vector<std::string> &args)
{
    std::string s = program;
    for (const std::string &a : args)
        s += " " + a;
    return s;
}

std::vector<Result> run_golden(const std::string &program, const std::vector<GoldenRow> &rows)
{
    std::vector<Result> results;
    for (const GoldenRow &row : rows) {
        SCOPED_TRACE(command_line(program, row.args));
        Result r = run_program(program, row.args);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, row.err);
        results.push_back(std::move(r));
    }
    return results;
}

std::vector<Result> run_answers(const std::string &program, const std::vector<AnswerRow> &rows)
{
    std::vector<GoldenRow> golden;
    for (const AnswerRow &row : rows)
        golden.push_back({row.args, 0, row.out, ""});
    return run_golden(program, golden);
}

}  // namespace tarn::test
