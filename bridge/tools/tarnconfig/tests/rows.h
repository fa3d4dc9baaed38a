/*
 * The driver of the handler tests: each row is a sentence, the library
 * results the stand-ins script, the exact answer and the exact sequence of
 * library and side-party calls.
 */
#ifndef TARNCONFIG_TESTS_ROWS_H
#define TARNCONFIG_TESTS_ROWS_H

#include "answer.h"
#include "capture.h"
#include "fakes.h"
#include "invocation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tarnconfig_test {

using namespace tarnconfig;

using Calls = std::vector<std::string>;

inline std::string usage()
{
    return capture([](FILE *f) { print_usage(f); });
}

/* The first `n` reserved local entries of a new port. */
inline Calls entries(int port, int n)
{
    Calls c;
    for (int i = 0; i < n; ++i) {
        char m[18];
        snprintf(m, sizeof m, "01:80:c2:00:00:%02x", unsigned(i) & 0xFF);
        c.push_back("tarnfdb_create_lfil(" + std::to_string(port) + "," + m + ",4,1)");
    }
    return c;
}

inline Calls operator+(Calls a, const Calls &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Row {
    std::vector<std::string> words;
    std::vector<fakes::Failure> failures;
    std::string out;
    Calls calls;
};

inline void run_rows(const std::vector<Row> &rows)
{
    for (const Row &r : rows) {
        fakes::reset();
        fakes::failures = r.failures;
        std::vector<const char *> argv{"tarnconfig"};
        std::string sentence;
        for (const auto &w : r.words) {
            argv.push_back(w.c_str());
            sentence += " " + w;
        }
        std::string out = capture([&](FILE *f) { run(static_cast<int>(argv.size()), argv.data(), f); });
        EXPECT_EQ(out, r.out) << "tarnconfig" << sentence;
        EXPECT_EQ(fakes::calls, r.calls) << "tarnconfig" << sentence;
    }
}

} // namespace tarnconfig_test

#endif
