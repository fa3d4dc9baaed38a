// histlogplot on small exports: the picture with its clock-step marks, and
// the refusals that draw nothing.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/daemons.h"
#include "support/program.h"

namespace {

using tarn::test::exists;
using tarn::test::read_file;
using tarn::test::run_program;

void write(const char *path, const std::string &text)
{
    FILE *f = fopen(path, "w");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
}

bool have_gnuplot()
{
    return system("command -v gnuplot >/dev/null 2>&1") == 0;
}

class Plot : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        if (!have_gnuplot())
            GTEST_SKIP() << "gnuplot is not installed (scripts/setup native)";
    }
};

// Newest first, as exported: 2 s apart, a gap, and the clock put forward
// by an hour between rows 4 and 3 and back by 10 s between rows 2 and 1.
constexpr const char *kExport =
    "1,2026/12/18 11:00:06,900,E\n"
    "2,2026/12/18 11:00:14,800,40\n"
    "3,2026/12/18 11:00:12,U,30\n"
    "4,2026/12/18 10:00:10,600,20\n"
    "5,2026/12/18 10:00:08,500,10\n"
    "6,2026/12/18 10:00:06,400,0\n";

TEST_F(Plot, SvgWithClockSteps)
{
    write("/tmp/plot.csv", kExport);
    const auto r = run_program("histlogplot", {"-t", "two counters", "/tmp/plot.csv", "/tmp/plot.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "/tmp/plot.svg\n");
    const std::string svg = read_file("/tmp/plot.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("clock step +3600 s"), std::string::npos);
    EXPECT_NE(svg.find("clock step -10 s"), std::string::npos);
    EXPECT_NE(svg.find("two counters"), std::string::npos);
    EXPECT_NE(svg.find("10:00:06"), std::string::npos);
    // With a given interval of 1 s the 2-s spacing is no step (not 2 s off).
    const auto p = run_program("histlogplot", {"-i", "1", "/tmp/plot.csv", "/tmp/plot1.svg"});
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(read_file("/tmp/plot1.svg").find("clock step +1 s"), std::string::npos);
}

TEST_F(Plot, Png)
{
    write("/tmp/plot.csv", kExport);
    const auto r = run_program("histlogplot", {"-s", ",", "/tmp/plot.csv", "/tmp/plot.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file("/tmp/plot.png").substr(1, 3), "PNG");
}

TEST(PlotRefusals, NotAnExportDrawsNothing)
{
    const struct {
        const char *text;
        const char *out;
    } rows[] = {
        {"hello\n", "/tmp/r.svg"},
        {"1,2026/12/18 11:00:06,9\n3,2026/12/18 11:00:08,9\n", "/tmp/r.svg"},  // row numbers
        {"1,2026/12/18 11:00:06,9\n2,2026/12/18 11:00:08,9,1\n", "/tmp/r.svg"},  // columns
        {"1,2026/12/18 11:00:06,x\n", "/tmp/r.svg"},
        {"1,2026-12-18 11:00:06,1\n", "/tmp/r.svg"},
        {"", "/tmp/r.svg"},
        {"1,2026/12/18 11:00:06,1\n", "/tmp/r.txt"},
    };
    for (const auto &row : rows) {
        write("/tmp/r.csv", row.text);
        const auto r = run_program("histlogplot", {"/tmp/r.csv", row.out});
        EXPECT_EQ(r.status, 1) << row.text;
        EXPECT_EQ(r.err.rfind("histlogplot: ", 0), 0u) << r.err;
        EXPECT_FALSE(exists(row.out)) << row.text;
    }
}

}  // namespace
