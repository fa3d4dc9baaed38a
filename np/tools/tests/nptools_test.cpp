// The option tools and macdiag against the simulated NP: each row runs a
// tool and compares its exit status and both outputs byte for byte; the
// NP's trace and state then show what was sent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "npc.h"
#include "npsim.h"
#include "support/golden.h"

namespace {

using tarn::test::GoldenRow;
using tarn::test::run_golden;
using tarn::test::run_program;

// Runs the command-line tools against a simulated NP and checks both what they print and what
// reached the NP. Each test first takes the tool's usage text, plants counters or faults, and
// passes run_golden a table of arguments, exit status, standard output and standard error. It then
// reads the simulator's state or trace for the effect. SetUp resets the simulator before each
// test, but within a test the rows and the direct sends share one state, so their order matters.
class NpTools : public ::testing::Test {
protected:
    // Without the reset, streams, queues, armed faults or trace entries of an earlier test could
    // change the outcome of the next.
    void SetUp() override { ASSERT_EQ(npsim_reset(), 0); }

    // The tool's usage text, as it prints it for no argument at all.
    static std::string usage(const std::string &tool)
    {
        // With no argument an option tool finds no option, so the usage text is all it prints and
        // the status is 1. The text captured here is what the refused rows of each test expect.
        const tarn::test::Result r = run_program(tool, {});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        return r.err;
    }

    // Copies the simulator's trace in index order, so a test can compare the whole sequence of
    // commands at once.
    static std::vector<std::string> trace()
    {
        std::vector<std::string> v;
        char buf[NPSIM_TRACE_TEXT];
        for (uint32_t i = 0; i < npsim_trace_count(); ++i)
            if (npsim_trace_get(i, buf, sizeof buf) == 0)
                v.push_back(buf);
        return v;
    }

    // Sends a command from the test itself, for state that the tool under test does not set up. It
    // takes over `c` and frees it, so the caller passes a freshly built command and must not use
    // it again. Only the call is asserted; the reply status is not looked at.
    static void send(npc_cmd_t *c)
    {
        npc_handle_t *h = npc_init();
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(npc_call(h, 0, c, nullptr, 0), 0);
        npc_cmdNFreeB(c);
        npc_release(h);
    }

    // `keys` picks the object within the family and is empty for a family without one, as for the
    // memory figures in Macdiag; `words` are its raw counters, in the family's own order.
    static void counters(int family, std::vector<int32_t> keys, std::vector<uint32_t> words)
    {
        ASSERT_EQ(npsim_counter_set(family, keys.data(), words.data(), static_cast<int>(words.size())), 0);
    }
};

// Follows interface 3 from creation to deletion, with refused command lines in between and
// failures planted near the end.
TEST_F(NpTools, Ipifctl)
{
    const std::string u = usage("ipifctl");
    ASSERT_EQ(u.rfind("Usage: ipifctl <options> ...\n", 0), 0u);
    EXPECT_NE(u.find("mask=0 is through"), std::string::npos);
    // The four words come back in the -S row as received frames 120 and discards 2, then
    // transmitted frames 95 and discards 1.
    counters(NPSIM_CNT_L3, {3}, {120, 2, 95, 1});
    // The first row creates interface 3, on which the later rows build. A refused argument, such
    // as 100/ff, a TOS without its mask or the profile 65536, gives the usage text alone. A
    // command the NP rejects, such as enabling interface 9, has a failure line before it.
    run_golden("ipifctl", {
        {{"-c", "3", "11"}, 0, "", ""},
        {{"-c", "3"}, 1, "", u},
        {{"-c", "x", "11"}, 1, "", u},
        {{"-t", "3", "10/fc", "20/fc", "0/0", "0/0", "0/0", "0/0", "0/0", "e0/e0"}, 0, "", ""},
        {{"-t", "3", "10/fc"}, 1, "", u},
        {{"-t", "3", "10/fc", "20/fc", "0/0", "0/0", "0/0", "0/0", "0/0", "100/ff"}, 1, "", u},
        {{"-t", "3", "10/fc", "20/fc", "0/0", "0/0", "0/0", "0/0", "0/0", "e0"}, 1, "", u},
        {{"-e", "3"}, 0, "", ""},
        {{"-P", "3", "4"}, 0, "", ""},
        {{"-L", "3", "2"}, 0, "", ""},
        {{"-L", "3", "65535"}, 0, "", ""},
        {{"-L", "3", "65536"}, 1, "", u},
        {{"-S", "3"}, 0,
         "--- L3 interface(3) ---\n"
         "[receive]\n"
         "     frames:        120\t   discards:          2\n"
         "[transmit]\n"
         "     frames:         95\t   discards:          1\n",
         ""},
        {{"-e", "9"}, 1, "", "queueadm:command fail(3)\n" + u},
        {{"-S", "65"}, 1, "", "queueadm:command fail(1)\n" + u},
        {{"-x", "3"}, 1, "", u},
        {{"-ee", "3"}, 1, "", u},
    });
    // Interfaces are numbered from 1 and stored from index 0, so interface 3 is at index 2.
    const npsim_l3if_t &x = npsim_state()->l3.ifs[2];
    EXPECT_TRUE(x.exists && x.enabled);
    EXPECT_EQ(x.portno, 11);
    // One bit per TOS position with a nonzero mask: positions 0, 1 and 7 give 0x01 + 0x02 + 0x80 =
    // 0x83. The five 0/0 positions leave their bits clear.
    EXPECT_EQ(x.tos_given, 0x83u);
    EXPECT_EQ(x.tos[7], 0xE0u);
    EXPECT_EQ(x.mask[1], 0xFCu);
    EXPECT_TRUE(x.prefilter_bound && x.prefilter_prof == 4);
    // Profile 2 was bound by "-L 3 2" and released again by "-L 3 65535", while the prefilter
    // profile 4 is still bound.
    EXPECT_FALSE(x.loc_bound);

    // The same state seen through the npsim program, which prints the number 3 where the array
    // above uses index 2.
    const tarn::test::Result state = run_program("npsim", {"state"});
    EXPECT_NE(state.out.find("\nL3 interfaces: 1\n"
                             "  l3if  npport  state     prefilter  local\n"
                             "     3      11  enabled           4      -\n"
                             "        tosmap 0x83: 10/fc 20/fc 0/0 0/0 0/0 0/0 0/0 e0/e0\n"),
              std::string::npos)
        << state.out;

    // One failing npc_init and one failing disable call are armed together. The first -D run stops
    // at the init fault and never reaches the call, the second uses up the call fault, and the
    // third succeeds, so three equal command lines give three results.
    ASSERT_EQ(npsim_init_fault(1), 0);
    ASSERT_EQ(npsim_fault("disable_l3if", 1, NPSIM_FAULT_CALL), 0);
    run_golden("ipifctl", {
        {{"-D", "3"}, 1, "", "l3_disable_l3if: init fail\n" + u},
        {{"-D", "3"}, 1, "", "l3_disable_l3if: send fail\n" + u},
        {{"-D", "3"}, 0, "", ""},
        {{"-P", "3", "65535"}, 0, "", ""},
        {{"-d", "3"}, 0, "", ""},
    });
    // Neither the refused command lines nor the run that failed at init appear here, which shows
    // that they sent nothing. A failed call and a bad status do leave an entry. The value 65535
    // shows up as a rem_ command, any other profile as an add_ command.
    EXPECT_EQ(trace(), (std::vector<std::string>{
                           "create_l3if 3 11 -> ok",
                           "set_tosmap 3 0x83 10/fc 20/fc 0/0 0/0 0/0 0/0 0/0 e0/e0 -> ok",
                           "enable_l3if 3 -> ok",
                           "add_l3if_prefilter_prof 4 3 -> ok",
                           "add_l3if_loc_prof 2 3 -> ok",
                           "rem_l3if_loc_prof 3 -> ok",
                           "get_l3_statis 3 -> ok",
                           "enable_l3if 9 -> bad status",
                           "get_l3_statis 65 -> bad status",
                           "disable_l3if 3 -> call failed",
                           "disable_l3if 3 -> ok",
                           "rem_l3if_prefilter_prof 3 -> ok",
                           "delete_l3if 3 -> ok",
                       }));
    EXPECT_FALSE(npsim_state()->l3.ifs[2].exists);
}

// Covers stream 1000 from creation through shaping, QoS type, RED values and statistics.
TEST_F(NpTools, Shaperctl)
{
    const std::string u = usage("shaperctl");
    ASSERT_EQ(u.rfind("Usage: shaperctl <options> ...\n", 0), 0u);
    // The words come in groups of ten per class: one that the tool does not print, three for
    // octets, frames and discards, then a frames and discards pair for each of three colors. Class
    // 3 thus starts at word 30, with 500 octets and 5 frames. The words left out at the end are
    // printed as 0.
    counters(NPSIM_CNT_STREAM, {1000}, {1, 1000, 10, 2, 8, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 500, 5, 0, 5, 0});
    // Among the refusals are a -c without its priority, a minimum rate without its burst, a
    // negative rate and a RED value of 101, one above the limit. Streams 2000 and 5 pass the
    // tool's own checks, and the NP turns them down with codes 1 and 8.
    run_golden("shaperctl", {
        {{"-c", "1000", "3"}, 0, "", ""},
        {{"-c", "1000"}, 1, "", u},
        {{"-s", "1000", "10000000", "16000"}, 0, "", ""},
        {{"-s", "1000", "10000000", "16000", "1000000", "8000"}, 0, "", ""},
        {{"-s", "1000", "1", "2", "3"}, 1, "", u},
        {{"-s", "1000", "-1", "2"}, 1, "", u},
        {{"-q", "1000", "1", "100", "10"}, 0, "", ""},
        {{"-R", "1000", "2", "1", "90", "10", "100", "50"}, 0, "", ""},
        {{"-R", "1000", "2", "1", "90", "10", "101", "50"}, 1, "", u},
        {{"-a", "1000", "1"}, 1, "", u},
        {{"-r", "1000", "1"}, 1, "", u},
        {{"-S", "1000"}, 0,
         "--- stream(1000) ---\n"
         "  octets:     1500\n"
         "--- class in stream(1000) ---\n"
         "class[0]:   octets:     1000    frames:       10   discard:        2\n"
         "  color[0]:   frames:        8   discard:        0\n"
         "  color[1]:   frames:        1   discard:        1\n"
         "  color[2]:   frames:        1   discard:        1\n"
         "class[1]:   octets:        0    frames:        0   discard:        0\n"
         "  color[0]:   frames:        0   discard:        0\n"
         "  color[1]:   frames:        0   discard:        0\n"
         "  color[2]:   frames:        0   discard:        0\n"
         "class[2]:   octets:        0    frames:        0   discard:        0\n"
         "  color[0]:   frames:        0   discard:        0\n"
         "  color[1]:   frames:        0   discard:        0\n"
         "  color[2]:   frames:        0   discard:        0\n"
         "class[3]:   octets:      500    frames:        5   discard:        0\n"
         "  color[0]:   frames:        5   discard:        0\n"
         "  color[1]:   frames:        0   discard:        0\n"
         "  color[2]:   frames:        0   discard:        0\n"
         "class[4]:   octets:        0    frames:        0   discard:        0\n"
         "  color[0]:   frames:        0   discard:        0\n"
         "  color[1]:   frames:        0   discard:        0\n"
         "  color[2]:   frames:        0   discard:        0\n"
         "class[5]:   octets:        0    frames:        0   discard:        0\n"
         "  color[0]:   frames:        0   discard:        0\n"
         "  color[1]:   frames:        0   discard:        0\n"
         "  color[2]:   frames:        0   discard:        0\n"
         "class[6]:   octets:        0    frames:        0   discard:        0\n"
         "  color[0]:   frames:        0   discard:        0\n"
         "  color[1]:   frames:        0   discard:        0\n"
         "  color[2]:   frames:        0   discard:        0\n"
         "class[7]:   octets:        0    frames:        0   discard:        0\n"
         "  color[0]:   frames:        0   discard:        0\n"
         "  color[1]:   frames:        0   discard:        0\n"
         "  color[2]:   frames:        0   discard:        0\n",
         ""},
        {{"-d", "2000"}, 1, "", "shaperctl:command fail(1)\n" + u},
        {{"-d", "5"}, 1, "", "shaperctl:command fail(8)\n" + u},
    });
    // Streams are indexed by their number directly, unlike the interfaces above.
    const npsim_stream_t &s = npsim_state()->qos.streams[1000];
    EXPECT_TRUE(s.exists);
    // The second -s row replaced the zero minimums that the shorter first one had sent.
    EXPECT_EQ(s.minrate, 1000000u);
    EXPECT_EQ(s.maxburst, 16000u);
    EXPECT_EQ(s.qos_type, 1);
    // Indexed by class, then color, as in "-R 1000 2 1 ..."; the 100 is the highest value the
    // reader accepts.
    EXPECT_EQ(s.red[2][1].max_thresh, 100);
    // The shaping entries show the minimum pair ahead of the maximum pair, the reverse of the
    // command line. The -c entry carries no priority, since the tool does not send it.
    EXPECT_EQ(trace(), (std::vector<std::string>{
                           "create_stream 1000 -> ok",
                           "set_stream_shaping 1000 0 0 10000000 16000 -> ok",
                           "set_stream_shaping 1000 1000000 8000 10000000 16000 -> ok",
                           "set_qostype 1000 1 100 10 -> ok",
                           "set_red 1000 2 1 90 10 100 50 -> ok",
                           "get_stream_statis 1000 -> ok",
                           "delete_stream 2000 -> bad status",
                           "delete_stream 5 -> bad status",
                       }));
}

// Checks the limits on queue sizes, the rules for optional arguments and the numbers that reach
// the NP.
TEST_F(NpTools, Queueadm)
{
    const std::string u = usage("queueadm");
    ASSERT_EQ(u.rfind("Usage: queueadm <options> ...\n", 0), 0u);
    // The queue is added to this stream further down. Clearing the trace afterwards drops the
    // create_stream entry, so the comparison at the end holds just the tool's own commands.
    send(npc_mk_create_stream(1000));
    npsim_trace_clear();
    // The size rows sit on both sides of the limits: 1472 is 23 * 64 and too short, 1536 is 24 *
    // 64 and just long enough. A weighted -a needs its ratio, and class 8, qostype 3, priority 8
    // and ratio 9 are each one too high. The second -d finds the queue gone and gets code 9 from
    // the NP.
    run_golden("queueadm", {
        {{"-c", "8000", "64"}, 0, "", ""},
        {{"-c", "8000", "0"}, 1, "", u},
        {{"-c", "8000", "67108864"}, 1, "", u},  // its bytes would not fit 32 bits
        {{"-c", "8001", "67108863"}, 1, "", "queueadm:command fail(1)\n" + u},
        {{"-l", "8000", "8192"}, 0, "", ""},
        {{"-l", "8000", "1500"}, 1, "", u},
        {{"-l", "8000", "1472"}, 1, "", u},
        {{"-l", "8000", "1536", "1000"}, 1, "", u},
        {{"-l", "8000", "1536", "1000", "2"}, 0, "", ""},
        {{"-a", "8000", "1000", "0", "2", "3"}, 0, "", ""},
        {{"-a", "8000", "1000", "0", "1", "3"}, 1, "", u},
        {{"-a", "8000", "1000", "0", "1", "3", "4"}, 0, "", ""},
        {{"-a", "8000", "1000", "8", "2", "3"}, 1, "", u},
        {{"-a", "8000", "1000", "0", "3", "3"}, 1, "", u},
        {{"-E", "8000", "1000", "5"}, 0, "", ""},
        {{"-E", "8000", "1000", "5", "9"}, 1, "", u},
        {{"-E", "8000", "1000", "8"}, 1, "", u},
        {{"-E", "8000", "1000", "7", "8"}, 0, "", ""},
        {{"-r", "8000", "1000", "0"}, 0, "", ""},
        {{"-d", "8000"}, 0, "", ""},
        {{"-d", "8000"}, 1, "", "queueadm:command fail(9)\n" + u},
    });
    // Shows the values the readers fill in: 65535 twice for a -l without stream and class, ratio 0
    // for a priority queue and ratio 1 for an -E without one. The -r row appears as add_queue with
    // three zeros at the end.
    EXPECT_EQ(trace(), (std::vector<std::string>{
                           "create_queue 8000 64 4096 -> ok",
                           "create_queue 8001 67108863 4294967232 -> bad status",
                           "set_qmax 8000 65535 65535 128 8192 -> ok",
                           "set_qmax 8000 1000 2 24 1536 -> ok",
                           "add_queue 8000 1000 0 2 3 0 -> ok",
                           "add_queue 8000 1000 0 1 3 4 -> ok",
                           "set_esparam 8000 1000 5 1 -> ok",
                           "set_esparam 8000 1000 7 8 -> ok",
                           "add_queue 8000 1000 0 0 0 0 -> ok",
                           "delete_queue 8000 -> ok",
                           "delete_queue 8000 -> bad status",
                       }));
}

// Checks pause, shaping, MAC interface and statistics of the Ethernet ports.
TEST_F(NpTools, Physportadm)
{
    const std::string u = usage("physportadm");
    ASSERT_EQ(u.rfind("Usage: physportadm <options> ...\n", 0), 0u);
    // Each word equals its position, so a printed number tells which word it came from. Receive
    // octets are word 10 and transmit octets word 1; fragment is word 20, printed ahead of word
    // 15. Words 7, 8, 9 and 21 are not printed.
    counters(NPSIM_CNT_ETHER, {1}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21});
    // Port 5 passes the tool, which does not limit port numbers, and is turned down by the NP with
    // code 1.
    run_golden("physportadm", {
        {{"-P", "2", "on"}, 0, "", ""},
        {{"-P", "2", "yes"}, 1, "", u},
        {{"-s", "2", "50000", "1600"}, 0, "", ""},
        {{"-s", "2", "50000"}, 1, "", u},
        {{"-M", "1", "full", "gmii"}, 0, "", ""},
        {{"-M", "3", "half", "mii"}, 0, "", ""},
        {{"-M", "4", "f", "m"}, 0, "", ""},
        {{"-M", "1", "x", "mii"}, 1, "", u},
        {{"-M", "5", "full", "mii"}, 1, "", "queueadm:command fail(1)\n" + u},
        {{"-A", "1", "1", "1"}, 1, "", u},
        {{"-p", "1", "1", "1"}, 1, "", u},
        {{"-S", "1"}, 0,
         "[receive]\n"
         "  octets:         10    frames:         11\n"
         "   mcast:         12     bcast:         13\n"
         " discard:         14  fragment:         20\n"
         "   align:         15    length:         16\n"
         " fcs err:         17  oversize:         18\n"
         "undersiz:         19\n"
         "[transmit]\n"
         "  octets:          1    frames:          2\n"
         "   mcast:          3     bcast:          4\n"
         " discard:          5     error:          6\n",
         ""},
    });
    // Ports are indexed by their own number, so index 2 is port 2.
    const npsim_state_t &st = *npsim_state();
    EXPECT_EQ(st.phports[2].recept_pause, 1);
    EXPECT_EQ(st.phports[2].shaping_rate, 50000u);
    // The modes follow read_mac_if: "full gmii" is 3, "half mii" is 0, and the abbreviated "f m"
    // is 2, the same as "full mii".
    EXPECT_EQ(st.phports[1].mac_if_mode, 3);
    EXPECT_EQ(st.phports[3].mac_if_mode, 0);
    EXPECT_EQ(st.phports[4].mac_if_mode, 2);
    EXPECT_EQ(trace().back(), "get_ph_statis 1 -> ok");
    // This fault lets the call through but spoils the reply status, so the tool prints the failure
    // line with code 5 and not "send fail".
    ASSERT_EQ(npsim_fault("set_ph_shaping", 1, NPSIM_FAULT_STATUS), 0);
    run_golden("physportadm", {{{"-s", "2", "1", "1"}, 1, "", "queueadm:command fail(5)\n" + u}});
}

// Covers debug mode, the debug counter and the table dumps. In this tool a bad number or a failed
// exchange still exits with 0 and an "Error:" line; status 1 is kept for malformed command lines,
// which also get the usage text.
TEST_F(NpTools, Macdiag)
{
    const std::string u = usage("macdiag");
    ASSERT_EQ(u.rfind("Usage: macdiag <options>\n  get mode", 0), 0u);
    // A set, start or stop prints the value it replaced, so the rows depend on their order. The
    // refused modes 6 and x leave mode 3 in place, as the state check further down confirms.
    run_golden("macdiag", {
        {{"get", "mode"}, 0, "debug mode : 0\n", ""},
        {{"set", "mode", "3"}, 0, "previous debug mode : 0\n", ""},
        {{"get", "mode"}, 0, "debug mode : 3\n", ""},
        {{"set", "mode", "6"}, 0, "", "Error:invalid number\n"},
        {{"set", "mode", "x"}, 0, "", "Error:invalid number\n"},
        {{"get", "counter"}, 0, "debug counter : stop\n", ""},
        {{"start", "counter"}, 0, "previous debug conter : stop\n", ""},
        {{"get", "counter"}, 0, "debug counter : start\n", ""},
    });
    // The clock is moved before the two sends, so both records carry the time 1500.
    npsim_clock_advance(1500);
    // Sent while the counter is started, so these two commands become records 0 and 1; their
    // ports, 2 and 7, appear in the sixth column.
    send(npc_mk_set_ph_shaping(2, 1000, 64));
    send(npc_mk_set_mac_if(7, 1));
    run_golden("macdiag", {
        {{"get", "buff"}, 0,
         "    0,       1500,     2,     0,     0,     2,     3,     0,     0,     0\n"
         "    1,       1500,     2,     1,     1,     7,     3,     0,     0,     0\n",
         ""},
        {{"stop", "counter"}, 0, "previous debug conter : start\n", ""},
        {{"get", "counter"}, 0, "debug counter : stop\n", ""},
    });
    // Stopping the counter keeps the records already taken.
    const tarn::test::Result state = run_program("npsim", {"state"});
    EXPECT_NE(state.out.find("\ndebug: mode 3, counter stopped, 2 records\n"), std::string::npos) << state.out;

    // The first word is a status, 0 here; then come six figures for the frame headers and six for
    // the frame buffers, in the order they are printed.
    counters(NPSIM_CNT_MEMINFO, {}, {0, 0x1000, 0x2000, 64, 10, 100, 20, 0x3000, 0x4000, 1536, 3, 50, 9});
    // These two settings return in the "get sc 1" dump as mac_if_mode 03 and recept_pause 01. The
    // debug_mode 03 beside them is left from the earlier "set mode 3".
    send(npc_mk_set_mac_if(1, 3));
    send(npc_mk_set_recept_pause(1, 1));
    // Port 5 is a well-formed argument out of range, so it gets "Error:invalid number" and status
    // 0. The last four rows have the wrong number of words or an unknown verb and get the usage
    // text and status 1.
    run_golden("macdiag", {
        {{"get", "meminfo"}, 0,
         "Frame Header\n"
         "Block Base      : 0x1000\n"
         "Index Base      : 0x2000\n"
         "Block Size      : 64\n"
         "Used Blocks     : 10\n"
         "Max Blocks      : 100\n"
         "Max Allocated   : 20\n"
         "----------------------------\n"
         "Frame Buffer\n"
         "Block Base      : 0x3000\n"
         "Index Base      : 0x4000\n"
         "Block Size      : 1536\n"
         "Used Blocks     : 3\n"
         "Max Blocks      : 50\n"
         "Max Allocated   : 9\n",
         ""},
        {{"get", "sc", "1"}, 0,
         "==== Ethernet Port 1 Software Control Table ====\n"
         "rx_bd_base        : 00200000\n"
         "tx_bd_base        : 00200800\n"
         "rx_bd_next        : 0000\n"
         "tx_bd_next        : 0000\n"
         "tx_bd_ack         : 0000\n"
         "max_frame         : 05ee\n"
         "rx_frames         : 00000000\n"
         "tx_frames         : 00000000\n"
         "shaping_rate      : 00000000\n"
         "shaping_burst     : 00000000\n"
         "mac_if_mode       : 03\n"
         "recept_pause      : 01\n"
         "state             : 01\n"
         "debug_mode        : 03\n",
         ""},
        {{"get", "sc", "5"}, 0, "", "Error:invalid number\n"},
        {{"get", "reg", "2"}, 0,
         "=== Ethernet Port 2 Register & Parameter RAM ===\n"
         "--- MAC registers ---\n"
         "maccfg1           : 00000005\n"
         "maccfg2           : 00007100\n"
         "ipgifg            : 40605060\n"
         "hafdup            : 00a1f037\n"
         "maxfrm            : 00000600\n"
         "ifstat            : 00000000\n"
         "macstnaddr1       : 0000a0de\n"
         "macstnaddr2       : 00000002\n"
         "--- Parameter RAM ---\n"
         "rbase             : 1000\n"
         "tbase             : 1800\n"
         "mrblr             : 0600\n"
         "maxflr            : 05ee\n"
         "minflr            : 0040\n"
         "pausetime         : 0000\n"
         "rfcr              : 10\n"
         "tfcr              : 10\n"
         "retlim            : 0f\n",
         ""},
        {{"get", "bd", "1"}, 0,
         "====== Ethernet Port 1 Buffer Descriptor =======\n"
         "TxBD\n"
         "[No] csr  leng bufp      [No] csr  leng bufp\n"
         "[ 0] 0000 0000 01000000  [ 1] 0000 0000 01000600\n"
         "[ 2] 0000 0000 01000c00  [ 3] 0000 0000 01001200\n"
         "[ 4] 0000 0000 01001800  [ 5] 0000 0000 01001e00\n"
         "[ 6] 0000 0000 01002400  [ 7] 2000 0000 01002a00\n"
         "RxBD\n"
         "[No] csr  leng bufp      [No] csr  leng bufp\n"
         "[ 0] 8000 0000 01003000  [ 1] 8000 0000 01003600\n"
         "[ 2] 8000 0000 01003c00  [ 3] 8000 0000 01004200\n"
         "[ 4] 8000 0000 01004800  [ 5] 8000 0000 01004e00\n"
         "[ 6] 8000 0000 01005400  [ 7] a000 0000 01005a00\n",
         ""},
        {{"get"}, 1, "", u},
        {{"get", "mode", "x"}, 1, "", u},
        {{"set", "mode"}, 1, "", u},
        {{"frob"}, 1, "", u},
    });
    // A nonzero first word is reported as the code, and no figures follow it.
    counters(NPSIM_CNT_MEMINFO, {}, {7});
    // The two faults take different paths through the tool: a failed call prints "Error:npc_call",
    // while a bad status prints its code, 5.
    ASSERT_EQ(npsim_fault("debug_mode", 1, NPSIM_FAULT_CALL), 0);
    ASSERT_EQ(npsim_fault("debug_counter", 1, NPSIM_FAULT_STATUS), 0);
    run_golden("macdiag", {
        {{"get", "meminfo"}, 0, "", "Error:MOSS does not ready. code=7\n"},
        {{"get", "mode"}, 0, "", "Error:npc_call\n"},
        {{"get", "counter"}, 0, "", "Error:MOSS does not ready. code=5\n"},
    });
    // Armed after the rows above, because the next npc_init would use it up.
    ASSERT_EQ(npsim_init_fault(1), 0);
    run_golden("macdiag", {{{"get", "mode"}, 0, "", "Error:npc_init\n"}});
}

}  // namespace
