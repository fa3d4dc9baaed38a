// A fresh database and a fresh simulated NP for every test, with the
// library's clock replaced, and the integrity walker run after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "blocks/np.h"
#include "boundary/boundary.h"
#include "npsim.h"
#include "tarnfdb.h"
#include "tarnfdb_test.h"

namespace tarn::test {

// Where the NP's classify profiles, bindings and mirrors differ from the
// database ("" when they agree); classify_np.cpp.
std::string np_classify_mismatch(tarn::db::Db &db);

// The fake clock: pauses are counted, never slept.
struct FakeClock {
    static inline unsigned paused = 0;
    static inline uint32_t now = 1000000;
    static void sleep(unsigned s) { paused += s; }
    static uint32_t time() { return now; }
};

class DbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The integrity walker's verdict ("" when every invariant holds).
    static std::string integrity();
    // Where the NP holds something else than the database ("" when it
    // holds the same): every mapped port with its parameters, and every
    // forwarding entry. Checked after each test unless the test made the two
    // differ on purpose (a refused NP command, an unmapped port).
    std::string np_mismatch();
    // The same for the VLANs, their members and the protocol groups (part of
    // np_mismatch).
    std::string np_vlan_mismatch();
    bool np_may_differ = false;
    // NP trace lines since the last clear.
    static std::vector<std::string> trace();
    // The last trace line, "" when none.
    static std::string last_sent()
    {
        auto t = trace();
        return t.empty() ? std::string() : t.back();
    }
    // The attached database, for looking at records directly.
    tarn::db::Db &db() { return *db_; }

private:
    tarnfdb_desc_t *desc_ = nullptr;
    tarn::db::Db *db_ = nullptr;
};

} // namespace tarn::test
