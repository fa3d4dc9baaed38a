// A fresh database and a fresh simulated NP for every test, with the
// library's clock replaced, and the integrity walker run after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "blocks/np.h"
#include "boundary/boundary.h"
#include "npsim.h"
#include "tarnfdb.h"
#include "tarnfdb_test.h"

namespace tarn::test {

// The fake clock: pauses are counted, never slept.
struct FakeClock {
    static inline unsigned paused = 0;
    static inline uint32_t now = 1000000;
    static void sleep(unsigned s) { paused += s; }
    static uint32_t time() { return now; }
};

// Runs `fn() -> int` in a child process and answers its exit status (-1
// when it did not exit). A child holds no NP handle of its own yet: the
// library keeps a handle for the process that took it only.
template <class Fn>
int in_child(Fn fn)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(fn());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class DbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The integrity walker's verdict ("" when every invariant holds).
    static std::string integrity();
    // The library's comparison of the database with the NP: its first
    // difference and their number, "" when none. Checked after each test
    // unless the test made the two differ on purpose (a refused NP command,
    // an unmapped port).
    std::string np_mismatch();
    bool np_may_differ = false;
    // NP trace lines since the last clear.
    static std::vector<std::string> trace();
    // The last trace line, "" when none.
    static std::string last_sent()
    {
        auto t = trace();
        return t.empty() ? std::string() : t.back();
    }
    // The test's own descriptor, for the descriptor-taking operations.
    tarnfdb_desc_t *desc() { return desc_; }
    // The attached database, for looking at records directly.
    tarn::db::Db &db() { return *db_; }

private:
    tarnfdb_desc_t *desc_ = nullptr;
    tarn::db::Db *db_ = nullptr;
};

} // namespace tarn::test
