// libvigil: registrations across processes, replacement, removal, and names
// that carry blanks, line ends and other bytes the file format uses.
#include "vigil.h"

#include "registry.h"

#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *kRegistry = "/var/run/vigil/registry";

// The live registrations, as vigilshow prints them.
std::vector<std::string> lines()
{
    tarn::vigil::Registrations live;
    EXPECT_TRUE(live.read());
    std::vector<std::string> out;
    live.each([&](std::string_view key, int value) { out.push_back(std::string(key) + " " + std::to_string(value)); });
    return out;
}

// The log as it lies in the file, line by line.
std::vector<std::string> log_lines()
{
    std::ifstream in(kRegistry);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

class Vigil : public ::testing::Test {
protected:
    void SetUp() override { std::remove(kRegistry); }
};

TEST_F(Vigil, RegisterReplaceAndUnregister)
{
    EXPECT_EQ(vigil_register("port", "5", 1), 0);
    EXPECT_EQ(vigil_register("vlan", "office", 10), 0);
    EXPECT_EQ(vigil_register("portvlan", "5/office", -1), 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{"port 5 1", "vlan office 10", "portvlan 5/office -1"}));

    // Replacing keeps the line's place; same name of another kind is apart.
    EXPECT_EQ(vigil_register("port", "5", 2), 0);
    EXPECT_EQ(vigil_register("vlan", "5", 7), 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{"port 5 2", "vlan office 10", "portvlan 5/office -1",
                                                 "vlan 5 7"}));
    int value = 0;
    EXPECT_EQ(vigil_lookup("port", "5", &value), 0);
    EXPECT_EQ(value, 2);

    EXPECT_EQ(vigil_unregister("vlan", "office"), 0);
    EXPECT_EQ(vigil_unregister("vlan", "office"), 0);
    EXPECT_EQ(vigil_unregister("port", "50"), 0);
    EXPECT_EQ(vigil_lookup("vlan", "office", &value), -1);
    EXPECT_EQ(lines(), (std::vector<std::string>{"port 5 2", "portvlan 5/office -1", "vlan 5 7"}));

    // Made anew after its removal, a registration goes to the end.
    EXPECT_EQ(vigil_register("vlan", "office", 11), 0);
    EXPECT_EQ(vigil_register("port", "5", 3), 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{"port 5 3", "portvlan 5/office -1", "vlan 5 7", "vlan office 11"}));
}

// The log is read through a small buffer: lines that cross its ends, a line
// too long for any registration (left by someone else) and a last line
// without its end (not a change: every change is written whole) are read as
// a line-by-line reader would. A log written before compaction existed (one
// registration a line) reads as it did.
TEST_F(Vigil, LongLogsAndForeignLines)
{
    auto write = [](const char *tail) {
        mkdir("/var/run/vigil", 0755);
        std::ofstream out(kRegistry);
        for (int i = 0; i < 400; i++)
            out << "port " << i << " " << i % 3 << "\n";
        out << "junk " << std::string(5000, 'x') << " 1\n" << tail;
    };
    write("vlan last 7");
    int value = -1;
    EXPECT_EQ(vigil_lookup("port", "399", &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(vigil_lookup("vlan", "last", &value), -1);
    EXPECT_EQ(lines().size(), 400u);

    write("");
    EXPECT_EQ(vigil_register("port", "200", 9), 0);
    const std::vector<std::string> after = lines();
    ASSERT_EQ(after.size(), 400u);
    EXPECT_EQ(after[200], "port 200 9");
    EXPECT_EQ(after[399], "port 399 0");

    int visited = 0;
    EXPECT_EQ(vigil_each("port", [](const char *, int, void *n) { ++*static_cast<int *>(n); }, &visited), 400);
    EXPECT_EQ(visited, 400);
}

// A change is one line appended; a log that has grown to twice its live size
// is compacted to the live registrations, in their order, by a writer.
TEST_F(Vigil, ChangesAppendAndTheLogIsCompacted)
{
    ASSERT_EQ(vigil_register("port", "1", 1), 0);
    ASSERT_EQ(vigil_register("port", "2", 2), 0);
    ASSERT_EQ(vigil_register("port", "1", 3), 0);
    ASSERT_EQ(vigil_unregister("port", "2"), 0);
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"port 1 1", "port 2 2", "port 1 3", "port 2 -"}));
    EXPECT_EQ(lines(), (std::vector<std::string>{"port 1 3"}));
    int removed = 77;
    EXPECT_EQ(vigil_lookup("port", "2", &removed), -1);
    EXPECT_EQ(removed, 77);

    // Thousands of changes later only the live ones remain, behind the
    // compaction's first line, and the log stays near its floor.
    for (int i = 0; i < 3000; i++) {
        const std::string name = "1/" + std::to_string(i % 40);
        ASSERT_EQ(i % 7 == 6 ? vigil_unregister("stream", name.c_str()) : vigil_register("stream", name.c_str(), i),
                  0);
    }
    const std::vector<std::string> log = log_lines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].rfind("#vigil ", 0), 0u) << log[0];
    EXPECT_LT(log.size() * 12, std::size_t(2 * tarn::vigil::kCompactMin));
    const std::vector<std::string> live = lines();
    ASSERT_FALSE(live.empty());
    EXPECT_EQ(live[0], "port 1 3");
    int value = 0;
    EXPECT_EQ(vigil_lookup("stream", "1/39", &value), 0);
    EXPECT_EQ(value, 2999);
}

TEST_F(Vigil, HostileNamesStayOnOneLine)
{
    const std::string names[] = {
        "two words", "line\nbreak", "back\\slash", "tab\there", "x 9\nport 5 1", "a/b/../c", "\x7f\x01",
        std::string(256, 'n'),
    };
    int value = 0;
    for (std::size_t i = 0; i < std::size(names); ++i)
        ASSERT_EQ(vigil_register("vlan", names[i].c_str(), int(i)), 0) << i;
    std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), std::size(names));
    EXPECT_EQ(got[0], "vlan two\\x20words 0");
    EXPECT_EQ(got[1], "vlan line\\x0abreak 1");
    EXPECT_EQ(got[2], "vlan back\\x5cslash 2");
    EXPECT_EQ(got[4], "vlan x\\x209\\x0aport\\x205\\x201 4");
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(vigil_lookup("vlan", names[i].c_str(), &value), 0) << i;
        EXPECT_EQ(value, int(i));
    }
    // A walk over the kind gives back every name as registered.
    std::vector<std::pair<std::string, int>> seen;
    auto visit = [](const char *name, int v, void *ctx) {
        static_cast<std::vector<std::pair<std::string, int>> *>(ctx)->emplace_back(name, v);
    };
    EXPECT_EQ(vigil_each("vlan", visit, &seen), int(std::size(names)));
    ASSERT_EQ(seen.size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(seen[i], std::make_pair(names[i], int(i)));
    EXPECT_EQ(vigil_each("port", visit, &seen), 0);
    // The escaped spelling of a name is not the name.
    EXPECT_EQ(vigil_lookup("vlan", "two\\x20words", &value), -1);
    EXPECT_EQ(vigil_lookup("port", "5", &value), -1);

    EXPECT_EQ(vigil_register("vlan", "", 1), -1);
    EXPECT_EQ(vigil_register("", "x", 1), -1);
    EXPECT_EQ(vigil_register(nullptr, "x", 1), -1);
    EXPECT_EQ(vigil_register("vlan", nullptr, 1), -1);
    EXPECT_EQ(vigil_register("vlan", std::string(257, 'n').c_str(), 1), -1);
    EXPECT_EQ(vigil_register(std::string(65, 'k').c_str(), "x", 1), -1);
    EXPECT_EQ(lines().size(), std::size(names));
}

TEST_F(Vigil, ConcurrentWritersLoseNothing)
{
    // Enough changes for the log to be compacted while the others append.
    constexpr int kChildren = 6;
    constexpr int kEach = 300;
    std::vector<pid_t> pids;
    for (int c = 0; c < kChildren; ++c) {
        pid_t pid = fork();
        if (pid == 0) {
            int bad = 0;
            for (int i = 0; i < kEach; ++i) {
                std::string name = std::to_string(c) + "/" + std::to_string(i);
                bad += vigil_register("queue", name.c_str(), i) != 0;
                if (i % 5 == 0)
                    bad += vigil_unregister("queue", name.c_str()) != 0;
            }
            _exit(bad);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(lines().size(), std::size_t(kChildren * (kEach - kEach / 5)));
    EXPECT_EQ(log_lines()[0].rfind("#vigil ", 0), 0u);
    int value = -9;
    EXPECT_EQ(vigil_lookup("queue", "3/7", &value), 0);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(vigil_lookup("queue", "3/10", &value), -1);
}

TEST_F(Vigil, ShowPrintsTheRegistry)
{
    if (std::getenv("TARN_BIN") == nullptr)
        GTEST_SKIP() << "TARN_BIN names the programs";
    ASSERT_EQ(vigil_register("stream", "1/3", -1), 0);
    ASSERT_EQ(vigil_register("vrrp", "2", -1), 0);
    tarn::test::run_golden("vigilshow", {{{}, 0, "stream 1/3 -1\nvrrp 2 -1\n", ""}});
}

}  // namespace
