// The npsim tool: each row runs it with arguments and compares its exit
// status and standard output byte for byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "npc.h"
#include "npsim.h"
#include "support/program.h"

namespace {

// The ASSERT only returns from this helper, so after a failed call the command is not freed and
// the test goes on to its next line.
void send(npc_handle_t *h, npc_cmd_t *c)
{
    // Only the call itself has to succeed here; the reply status is not looked at. The joint sent
    // last ends in "bad status" and still passes this check, and the trace row of the table is
    // where its outcome is compared.
    ASSERT_EQ(npc_call(h, 0, c, nullptr, 0), 0);
    npc_cmdNFreeB(c);
}

TEST(NpsimTool, ShowsAndSteersTheNp)
{
    ASSERT_EQ(npsim_reset(), 0);
    npc_handle_t *h = npc_init();
    ASSERT_NE(h, nullptr);
    send(h, npc_mk_set_port_param(1, 0x800000FF, 0x173, 1, 0, 1, 0x8100, 10, 0xC001));
    send(h, npc_mk_enable_port(1));
    send(h, npc_mk_set_class_policing(1, 2, 1000, 64, 1));
    // Port 20 never gets set_port_param, so the state display lists it as absent with flags 0x0004
    // and leaves it out of "ports: 1".
    send(h, npc_mk_set_port_flags(20, 4, 0xFFFFFFFB));
    send(h, npc_mk_set_ph_shaping(2, 50000, 1600));
    send(h, npc_mk_set_mac_if(1, 3));
    // The clock has to move before the FDB entries are added, because they take the current time
    // as their last hit. The entry for fid 0xa still shows 1500 at the end, while "clock advance
    // 500" prints 1500 + 500 = 2000.
    npsim_clock_advance(1500);
    npc_fdb_add_req_t r{0, 1, 0x64, {0, 0x11, 0x22, 0x33, 0x44, 0x55}, 1, 44, 0, 1};
    send(h, npc_mk_addFDB(&r));
    r.fid = 0xA;
    r.entry = 88;
    // A joint counts as one command, which makes eight: six settings, one addFDB and this one. Its
    // delete_port part fails and turns the whole joint's status bad, yet the addFDB part stays in
    // force, so the FDB shows two entries.
    send(h, npc_Joint(npc_mk_addFDB(&r), npc_mk_delete_port(30)));
    npc_release(h);

    // The rows run in order on the state left by the sends above and by earlier rows: "hit" moves
    // the 0x64 entry to 1900 before "state" prints it, and "trace --clear" must come before the
    // empty trace. A null out leaves the output unchecked.
    struct Row {
        std::vector<std::string> args;
        int status;
        const char *out;
    } rows[] = {
        {{"fault", "addFDB", "2", "status"}, 0, ""},
        {{"initfault", "-1"}, 0, ""},
        {{"clock", "advance", "500"}, 0, "2000\n"},
        {{"hit", "0x64", "00:11:22:33:44:55", "1900"}, 0, ""},
        {{"hit", "0x65", "00:11:22:33:44:55", "1900"}, 1, ""},
        {{"state"}, 0,
         "NP clock: 2000 ms\n"
         "npc_init calls: 1 (all further calls fail)\n"
         "commands sent: 8\n"
         "faults:\n"
         "  addFDB: next 2 sends, bad status\n"
         "\n"
         "ports: 1\n"
         "  port  flags   type   pri  phport  tagtype  pvid  fid     state\n"
         "     1  0x0173  ether    0       1  0x8100    10  0xc001  enabled\n"
         "        policing class 2: rate 1000 burst 64 color 1\n"
         "    20  0x0004  none     0       0  0x0000     0  0x0000  absent\n"
         "\n"
         "physical ports:\n"
         "  phport  shaping rate  burst  pause  mac if\n"
         "       1             0      0      0  3 1000 full\n"
         "       2         50000   1600      0  0 down or 10/100 half\n"
         "       3             0      0      0  0 down or 10/100 half\n"
         "       4             0      0      0  0 down or 10/100 half\n"
         "\n"
         "FDB: 2 of 8192 entries\n"
         "  fid     mac                flag  npport  npport2  entry       last hit\n"
         "  0x000a  00:11:22:33:44:55  0x00       1        1          88       1500\n"
         "  0x0064  00:11:22:33:44:55  0x00       1        1          44       1900\n"},
        {{"trace"}, 0,
         "set_port_param 1 0x800000ff 0x173 1 0 1 0x8100 10 0xc001 -> ok\n"
         "enable_port 1 -> ok\n"
         "set_class_policing 1 2 1000 64 1 -> ok\n"
         "set_port_flags 20 0x4 0xfffffffb -> ok\n"
         "set_ph_shaping 2 50000 1600 -> ok\n"
         "set_mac_if 1 3 -> ok\n"
         "addFDB 0x0 1 0x64 00:11:22:33:44:55 1 44 0 1 -> ok\n"
         "joint 2 -> bad status\n"
         "  addFDB 0x0 1 0xa 00:11:22:33:44:55 1 88 0 1 -> ok\n"
         "  delete_port 30 -> bad status\n"},
        {{"trace", "--clear"}, 0, nullptr},
        {{"trace"}, 0, ""},
        {{"fault", "nothing", "1"}, 1, ""},
        {{"fault", "addFDB", "x"}, 2, ""},
        {{"clock"}, 0, "2000\n"},
        {{"bogus"}, 2, ""},
        {{"reset"}, 0, ""},
        {{"clock"}, 0, "0\n"},
    };
    for (const Row &row : rows) {
        std::string cmd;
        for (const std::string &a : row.args)
            cmd += " " + a;
        SCOPED_TRACE("npsim" + cmd);
        tarn::test::Result got = tarn::test::run_program("npsim", row.args);
        EXPECT_EQ(got.status, row.status);
        if (row.out) {
            EXPECT_EQ(got.out, row.out);
        }
    }
    npc_handle_t *after = npc_init();  // the reset cleared "initfault -1"
    EXPECT_NE(after, nullptr);
    npc_release(after);
}

}  // namespace
