// The learning path end to end: frames offered to the simulated NP become
// learn indications, nplearner hands them to the database, which adds the
// entries to the NP; a station that moves is learned again on its new port.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <unistd.h>

#include "nplearn.h"
#include "npsim.h"
#include "support/program.h"
#include "support/wait.h"
#include "tarnfdb.h"
#include "tarnfdb_test.h"

namespace {

using tarn::test::run_program;
using tarn::test::within_5s;


const uint8_t kStation[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

struct Frame {
    uint8_t head[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    Frame(const uint8_t src[6], uint16_t type = 0x0806, uint16_t tci = 0)
    {
        memcpy(head + 6, src, 6);
        head[12] = uint8_t(type >> 8);
        head[13] = uint8_t(type);
        head[14] = uint8_t(tci >> 8);
        head[15] = uint8_t(tci);
    }
};

// The NP port the NP holds the station on in VLAN 10, -1 when none.
int np_port_of_station()
{
    const npsim_fdb_entry_t *e = npsim_fdb_find(10, kStation);
    return e ? e->npport : -1;
}

class Learning : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(npsim_reset(), 0);
        ASSERT_EQ(run_program("tarninit", {}).status, 0);
        uint32_t err;
        int vid = 10;
        ASSERT_EQ(tarnfdb_create_vlan("v10", &vid, &err), 0);
        for (int p : {1, 2}) {
            ASSERT_EQ(tarnfdb_create_port(p, p, 1, &err), 0);
            ASSERT_EQ(tarnfdb_add_port_to_vlan(10, p, 0, 0x8100, 0, 0, &err), 0);
        }
    }
    void TearDown() override
    {
        char msg[200];
        EXPECT_EQ(tarnfdb_check_integrity(msg, sizeof msg), 0) << msg;
    }
};

TEST_F(Learning, FramesBecomeEntriesThroughTheLearner)
{
    npc_learn_msg_t msg;
    EXPECT_EQ(npsim_frame(1, Frame(kStation).head, &msg), NPSIM_FRAME_DROPPED) << "no learner yet";
    EXPECT_EQ(npsim_frame(7, Frame(kStation).head, nullptr), -1) << "a port the NP does not hold";

    const int pid = tarn::test::start_program("nplearner", {"-f", "-p", "/var/run/learner.pid"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(within_5s([] { return access("/var/run/learner.pid", F_OK) == 0; }));

    ASSERT_EQ(npsim_frame(1, Frame(kStation).head, &msg), NPSIM_FRAME_LEARN);
    EXPECT_EQ(msg.ind.port, 1);
    EXPECT_EQ(npc_learn_entry(&msg.ind), -1);
    ASSERT_TRUE(within_5s([] { return np_port_of_station() == 1; }));

    // Known on its port: the NP only notes the hit.
    npsim_clock_advance(5000);
    EXPECT_EQ(npsim_frame(1, Frame(kStation).head, nullptr), NPSIM_FRAME_KNOWN);
    EXPECT_EQ(npsim_fdb_find(10, kStation)->last_hit, npsim_clock());

    // Seen on port 2: the NP quotes the entry it holds, and the station moves.
    const uint32_t entry = npsim_fdb_find(10, kStation)->entry;
    ASSERT_EQ(npsim_frame(2, Frame(kStation).head, &msg), NPSIM_FRAME_LEARN);
    EXPECT_EQ(npc_learn_entry(&msg.ind), int32_t(entry));
    EXPECT_TRUE(within_5s([] { return np_port_of_station() == 2; }));

    EXPECT_EQ(tarn::test::stop_program(pid, SIGTERM), 0);
    EXPECT_EQ(access(NPC_LEARN_PATH, F_OK), -1) << "the channel goes with the learner";
}

TEST_F(Learning, TheToolOffersFrames)
{
    const auto r = run_program("npsim", {"frame", "2", "00:11:22:33:44:55", "ff:ff:ff:ff:ff:ff", "0x0800"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "dropped port 2 entry -1 time 0\n");
    EXPECT_EQ(run_program("npsim", {"frame", "9", "00:11:22:33:44:55", "ff:ff:ff:ff:ff:ff", "0x0800"}).status, 1);
    EXPECT_EQ(run_program("npsim", {"frame", "2", "00:11:22:33:44", "ff:ff:ff:ff:ff:ff", "0x0800"}).status, 2);
    // A tag into a VLAN the NP does not hold; learning turned off.
    EXPECT_EQ(run_program("npsim", {"frame", "2", "00:11:22:33:44:55", "ff:ff:ff:ff:ff:ff", "0x8100", "0x0063"}).out,
              "no vlan\n");
    uint32_t err;
    ASSERT_EQ(tarnfdb_set_vlan_learning_off(10, 1, &err), 0);
    EXPECT_EQ(run_program("npsim", {"frame", "2", "00:11:22:33:44:55", "ff:ff:ff:ff:ff:ff", "0x0800"}).out,
              "learning off\n");
}

} // namespace
