// portwarden's command line.
#include "settings.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace portwarden {
namespace {

// One command line and what parsing it must give. args leaves out the program name, which the loop
// puts in front. The fields after ok are compared only when ok is true, so a refused row leaves
// them at their defaults.
struct Row {
    std::vector<std::string> args;
    bool ok;
    int interval_ms = 0;
    int hold = 0;
    // Null in an accepted row means the path is built from dir200 and compared in the loop.
    const char *pid_path = nullptr;
    bool background = false, init = false;
    int debug = 0;
};

TEST(Settings, Options)
{
    // With 200 letters the pid path is 1 + 200 + 15 = 216 characters and is accepted; the row
    // joining both names has a directory of 442 and is refused.
    const std::string dir200(200, 'd');
    const std::string dir240(240, 'd');
    const Row rows[] = {
        {{}, true, 500, 0, "/var/run/portwarden.pid", false, false, 0},
        {{"-i", "3"}, true, 300, 0, "/var/run/portwarden.pid", false, false, 0},
        {{"-i1"}, true, 100, 0, "/var/run/portwarden.pid", false, false, 0},
        {{"-i", "20", "-b", "-s", "-d", "3"}, true, 2000, 0, "/var/run/portwarden.pid", true, true, 3},
        {{"-f", "/tmp/pw", "-u", "2"}, true, 500, 2, "/tmp/pw/portwarden.pid", false, false, 0},
        {{"-u", "100", "-u", "0"}, true, 500, 0, "/var/run/portwarden.pid", false, false, 0},
        {{"-f", "/" + dir200}, true, 500, 0, nullptr, false, false, 0},
        // Options end at the first word not beginning with "-".
        {{"-b", "rest", "-x"}, true, 500, 0, "/var/run/portwarden.pid", true, false, 0},
        {{"-i", "0"}, false},
        {{"-i", "21"}, false},
        {{"-i"}, false},
        {{"-i", "x"}, false},
        {{"-f"}, false},
        {{"-f", "-b"}, false},
        {{"-f", "/" + dir240 + "/" + dir200}, false},
        {{"-d"}, false},
        {{"-u", "101"}, false},
        {{"-u", "-1"}, false},
        {{"-x"}, false},
    };
    for (const Row &r : rows) {
        std::vector<char *> argv{const_cast<char *>("portwarden")};
        for (const std::string &a : r.args)
            argv.push_back(const_cast<char *>(a.c_str()));
        // Ends argv with a null as main gets it; argc leaves it out, so "-i 3" gives four elements
        // and an argc of 3.
        argv.push_back(nullptr);
        Settings s;
        const bool ok = parse_settings(static_cast<int>(argv.size() - 1), argv.data(), s);
        std::string line;
        for (const std::string &a : r.args)
            line += " " + a;
        // A wrong verdict ends the whole test here, while the value checks below go on to the next
        // row.
        ASSERT_EQ(ok, r.ok) << line;
        if (!ok)
            continue;
        EXPECT_EQ(s.interval_ms, r.interval_ms) << line;
        EXPECT_EQ(s.hold_polls, r.hold) << line;
        EXPECT_EQ(s.background, r.background) << line;
        EXPECT_EQ(s.init_table, r.init) << line;
        EXPECT_EQ(s.debug, r.debug) << line;
        if (r.pid_path)
            EXPECT_STREQ(s.pid_path, r.pid_path) << line;
        else
            EXPECT_EQ(std::string(s.pid_path), "/" + dir200 + "/portwarden.pid") << line;
    }
}

}  // namespace
}  // namespace portwarden
