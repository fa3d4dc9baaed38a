// vrrpview and vrrpnotify against a runtime table that the test fills as
// running daemons would.
#include "gatelock.h"
#include "support/golden.h"
#include "vrrptab.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <sys/shm.h>

// Runs the two command line programs and compares their output with expected text. The fixture
// removes the old table; fill() then writes two used entries and a freed one through the library,
// and the programs find that table by its key. vrrp_semid serves the library's locks in the test
// process, so SetUp has to open it before fill() runs. Expected answers are put together from
// string pieces that mirror the values in fill(), so a change there must be carried into them. For
// vrrpnotify the path also runs back: the test reads from the table what the program left there.
int32_t vrrp_semid = -1;

namespace {

using tarn::test::GoldenRow;

void run_rows(const std::string &program, const std::vector<GoldenRow> &rows)
{
    tarn::test::run_golden(program, rows);
}

// The failure answer of vrrpview, with code and message nested in an error element. vrrpnotify
// uses a flatter form, built in its own test.
std::string ng(int code, const std::string &message)
{
    return "<response>\n <result>NG</result>\n <error>\n  <errcode>" + std::to_string(code) +
           "</errcode>\n  <errmsg>" + message + "</errmsg>\n </error>\n</response>\n";
}

const std::string kViewUsage =
    "Usage: vrrpview [[-n config_no | -i ifname [-v vrid]] [-c | -s | -a]\n"
    "  -h           : Display this short inlined help\n"
    "  -n config_no : Display configuration number\n"
    "  -i ifname    : Display interface name\n"
    "  -v vrid      : Display id of the virtual server [1-255]\n"
    "  -s           : Display option (Statistical infomaition)\n"
    "  -c           : Display option (Configuration infomaition)\n"
    "  -a           : Display option (Vrrp all infomaition)\n";
const std::string kNotifyUsage = "usage: vrrpnotify [-s][-x] CMD OPT1 OPT2..\n"
                                 "\t--- OPTION ---\n"
                                 "\t\t-s :silent mode\n"
                                 "\t\t-x :xml output mode\n"
                                 "\t--- COMMAND ---\n"
                                 "\t\tclearstat\n"
                                 "\t\tchangepri <config_no> <priority>\n";

// Success without data. vrrpview gives it when a search over instances finds none, and vrrpnotify
// -x when a request is accepted.
const std::string kPlain = "<response>\n <result>OK</result>\n</response>\n";

class VrrpCommands : public testing::Test {
protected:
    void SetUp() override
    {
        // The expected state_chg_time is written in UTC: 1700000000 is 2023/11/14 22:13:20 there.
        // Another time zone would shift it.
        setenv("TZ", "UTC0", 1);
        vrrp_semid = sem_open(VRRP_SEM_KEY);
        ASSERT_GE(vrrp_semid, 0);
        int id = shmget(VRRP_SHM_KEY, 0, 0);
        // A table left by an earlier test would break the tests that expect none. The next
        // vrrp_shm_init creates it again.
        if (id >= 0)
            shmctl(id, IPC_RMID, nullptr);
    }

    // Entry 1: master on eth0 with two addresses and a password; entry 2:
    // backup on a name with markup, listening to master 10.0.0.9; entry 3
    // taken and freed again.
    void fill()
    {
        // Mode 0 records no owner, so vrrpd_pid stays 0, as the all view expects for entry 2.
        vrrp_shm_entry_t *e = vrrp_shm_init(1, "eth0", 10, 0);
        ASSERT_FALSE(VRRP_SHM_FAILED(e));
        vrrp_state_t s = {};
        s.vrid = 10;
        s.priority = 150;
        s.naddr = 2;
        // Shown divided by a million: this one appears as 1, and the 3000000 of entry 2 as 3.
        s.adver_int = 1000000;
        s.preempt = 1;
        s.status = VRRP_STATE_MASTER;
        s.auth_type = VRRP_AUTH_PASS;
        std::memcpy(s.auth_data, "secret12", 8);
        s.ipaddr = inet_addr("10.0.0.1");
        s.state_chg_time = 1700000000;
        s.adver_pckt_sndcnt = 40;
        s.err_ttl_cnt = 1;
        s.err_addrlist_cnt = 2;
        s.mast_ipaddr = inet_addr("10.0.0.77");  // stale: not shown in master
        s.mast_priority = 77;
        vrrp_vaddr_t list[2] = {{inet_addr("10.0.0.100"), {}}, {inet_addr("10.0.0.101"), {}}};
        ASSERT_EQ(vrrp_shm_write2(nullptr, &s, list, e, 1), 0);
        // Each vrrp_shm_init attaches again, so the mapping is dropped before the next entry is
        // taken.
        vrrp_shm_close();

        // The name holds the characters that XML reserves, so the views must print it as
        // e&lt;1&gt;&amp;, while the -i option takes it raw.
        e = vrrp_shm_init(2, "e<1>&", 20, 0);
        ASSERT_FALSE(VRRP_SHM_FAILED(e));
        vrrp_state_t b = {};
        b.vrid = 20;
        b.priority = 100;
        b.naddr = 1;
        b.adver_int = 3000000;
        b.status = VRRP_STATE_BACKUP;
        // The flag is printed the other way round: 1 appears as "disable" and 0, as in entry 1, as
        // "enable".
        b.no_vmac = 1;
        const uint8_t hw[6] = {0x02, 0xab, 0, 0, 0, 0x1f};
        std::memcpy(b.hwaddr, hw, 6);
        b.ipaddr = inet_addr("10.0.1.2");
        b.mast_ipaddr = inet_addr("10.0.0.9");
        b.mast_priority = 200;
        b.mas_to_bck_cnt = 1;
        b.bck_to_mas_cnt = 2;
        b.adver_pckt_rcvcnt = 30;
        const uint32_t errs[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        // One copy fills eight counters, which relies on them lying side by side from err_ttl_cnt
        // to err_addrlist_cnt. The distinct values 1 to 8 reveal two swapped counters, and their
        // sum gives the expected err_all_cnt of 36.
        std::memcpy(&b.err_ttl_cnt, errs, sizeof errs);
        vrrp_vaddr_t one = {inet_addr("10.0.1.100"), {}};
        ASSERT_EQ(vrrp_shm_write2(nullptr, &b, &one, e, 1), 0);
        vrrp_shm_close();

        e = vrrp_shm_init(3, "eth3", 30, 0);
        ASSERT_FALSE(VRRP_SHM_FAILED(e));
        // The delete zeroes the entry, lowers the count from 3 to 2 and detaches, so no close
        // follows.
        ASSERT_EQ(vrrp_shm_delete(e, 1), 0);
    }

    vrrp_req_t request(int n)
    {
        // Opening by number works for a free entry too, which lets the test look at entry 3. The
        // 0x11 takes the read lock for the open alone.
        vrrp_shm_entry_t *e = vrrp_shm_open(n, nullptr, 0, 0x11);
        EXPECT_FALSE(VRRP_SHM_FAILED(e));
        // Copied out before the close, after which e points into unmapped memory.
        vrrp_req_t r = e->req;
        vrrp_shm_close();
        return r;
    }
};

// These lines open entry 1 in every view that shows it, whichever option is given.
const std::string kEntry1Head = "\t<config_no type=\"int\">1</config_no>\n"
                                "\t<ifname type=\"string\">eth0</ifname>\n"
                                "\t<vrid type=\"int\">10</vrid>\n"
                                "\t<v_ipaddr type=\"ipaddr\">10.0.0.100</v_ipaddr>\n"
                                "\t<v_ipaddr type=\"ipaddr\">10.0.0.101</v_ipaddr>\n";
const std::string kEntry1State = "\t<status type=\"string\">master</status>\n"
                                 "\t<state_chg_time type=\"time\">2023/11/14 22:13:20</state_chg_time>\n"
                                 "\t<ipaddr type=\"ipaddr\">10.0.0.1</ipaddr>\n"
                                 "\t<priority type=\"int\">150</priority>\n"
                                 "\t<mast_ipaddr type=\"ipaddr\">10.0.0.1</mast_ipaddr>\n"
                                 "\t<mast_priority type=\"int\">150</mast_priority>\n";
const std::string kEntry2Head = "\t<config_no type=\"int\">2</config_no>\n"
                                "\t<ifname type=\"string\">e&lt;1&gt;&amp;</ifname>\n"
                                "\t<vrid type=\"int\">20</vrid>\n"
                                "\t<v_ipaddr type=\"ipaddr\">10.0.1.100</v_ipaddr>\n";

// The outer element is the section name with an "s" added, so vrrp_state_info blocks stand inside
// vrrp_state_infos. The mode word depends on how instances were chosen: "disp" for one,
// "ifalldisp" for a name alone, "alldisp" without a choice.
std::string answer(const std::string &mode, const std::string &section, const std::string &body)
{
    return "<response>\n <data>\n <showmode>" + mode + "</showmode>\n   <" + section + "s>\n" +
           body + "   </" + section + "s>\n </data>\n <result>OK</result>\n</response>\n";
}

// One instance's element; answers with several instances join such blocks in entry order.
std::string block(const std::string &name, const std::string &lines)
{
    return "     <" + name + ">\n" + lines + "     </" + name + ">\n";
}

TEST_F(VrrpCommands, ViewRefusesOptionsInCommandLineOrder)
{
    // No table exists here, so these answers come from the options alone. For a clashing pair the
    // code belongs to the option that comes second: -i then -n gives 111, -n then -i gives 113.
    // The limits are tried just outside: 5 and 0 for four entries, 256 for a vrid, 17 characters
    // for a name. Repeating -c is no clash and ends in the plain answer.
    run_rows("vrrpview", {
        {{"-n", "5"}, 0, ng(110, "Config_no is outside the range."), ""},
        {{"-n", "0"}, 0, ng(110, "Config_no is outside the range."), ""},
        {{"-i", "eth0", "-n", "1"}, 0, ng(111, "-n option overlaps with -i option."), ""},
        {{"-i", "abcdefghijklmnopq"}, 0, ng(112, "ifname max length over."), ""},
        {{"-n", "1", "-i", "eth0"}, 0, ng(113, "-i option overlaps with -n option."), ""},
        {{"-i", "eth0", "-v", "256"}, 0, ng(114, "Vrid is outside the range."), ""},
        {{"-v", "3"}, 0, ng(115, "Ifname is not specified."), ""},
        {{"-c", "-s"}, 0, ng(117, "-s option overlaps with -c or -a option."), ""},
        {{"-s", "-c"}, 0, ng(116, "-c option overlaps with -s or -a  option."), ""},
        {{"-c", "-a"}, 0, ng(118, "-a option overlaps with -s or -c option."), ""},
        {{"-c", "-c"}, 0, kPlain, ""},
        {{"-q"}, 0, "", ""},
        {{"-n", "1", "extra"}, 0, "", ""},
        {{"-h"}, 1, "", kViewUsage},
    });
}

TEST_F(VrrpCommands, ViewWithoutTableAnswersPlainOrNotEnabled)
{
    // A search that may match several instances answers plainly when it finds none. Naming a
    // single one, by number or by name with vrid, is an error instead; in the latter case the
    // message says 0, as no number was given.
    run_rows("vrrpview", {
        {{}, 0, kPlain, ""},
        {{"-i", "eth0"}, 0, kPlain, ""},
        {{"-n", "1"}, 0, ng(120, "vrrp 1 does not exist or it is not enable."), ""},
        {{"-i", "eth0", "-v", "1"}, 0, ng(120, "vrrp 0 does not exist or it is not enable."), ""},
    });
}

TEST_F(VrrpCommands, ViewShowsEachViewOfTheRunningInstances)
{
    fill();
    // With no_vmac at 0 the address shown is the VRRP virtual MAC, whose last byte is the vrid: 10
    // is 0A. The password is masked.
    const std::string conf1 = "\t<priority type=\"int\">150</priority>\n"
                              "\t<auth_type type=\"string\">auth_pass</auth_type>\n"
                              "\t<auth_data type=\"string\">********</auth_data>\n"
                              "\t<adver_int type=\"int\">1</adver_int>\n"
                              "\t<preempt type=\"string\">enable</preempt>\n"
                              "\t<no_vmac type=\"string\">enable</no_vmac>\n"
                              "\t<vmac_addr type=\"string\">00-00-5E-00-01-0A</vmac_addr>\n";
    const std::string state2 = "\t<status type=\"string\">backup</status>\n"
                               "\t<state_chg_time type=\"time\">1970/01/01 00:00:00</state_chg_time>\n"
                               "\t<ipaddr type=\"ipaddr\">10.0.1.2</ipaddr>\n"
                               "\t<priority type=\"int\">100</priority>\n"
                               "\t<mast_ipaddr type=\"ipaddr\">10.0.0.9</mast_ipaddr>\n"
                               "\t<mast_priority type=\"int\">200</mast_priority>\n";
    const std::string counters2 = "\t<mas_to_bck_cnt type=\"counter\">1</mas_to_bck_cnt>\n"
                                  "\t<bck_to_mas_cnt type=\"counter\">2</bck_to_mas_cnt>\n"
                                  "\t<adver_pckt_sndcnt type=\"counter\">0</adver_pckt_sndcnt>\n"
                                  "\t<adver_pckt_rcvcnt type=\"counter\">30</adver_pckt_rcvcnt>\n"
                                  "\t<err_ttl_cnt type=\"counter\">1</err_ttl_cnt>\n"
                                  "\t<err_ver_cnt type=\"counter\">2</err_ver_cnt>\n"
                                  "\t<err_plen_cnt type=\"counter\">3</err_plen_cnt>\n"
                                  "\t<err_autyp_cnt type=\"counter\">4</err_autyp_cnt>\n"
                                  "\t<err_autpas_cnt type=\"counter\">5</err_autpas_cnt>\n"
                                  "\t<err_interval_cnt type=\"counter\">6</err_interval_cnt>\n"
                                  "\t<err_sumchk_cnt type=\"counter\">7</err_sumchk_cnt>\n"
                                  "\t<err_addrlist_cnt type=\"counter\">8</err_addrlist_cnt>\n"
                                  "\t<err_all_cnt type=\"counter\">36</err_all_cnt>\n";
    // Holds no priority line, unlike conf1, because it is used only in the all view, where the
    // state lines already give the priority.
    const std::string conf2 = "\t<auth_type type=\"string\">auth_none</auth_type>\n"
                              "\t<auth_data type=\"string\"></auth_data>\n"
                              "\t<adver_int type=\"int\">3</adver_int>\n"
                              "\t<preempt type=\"string\">disable</preempt>\n"
                              "\t<no_vmac type=\"string\">disable</no_vmac>\n"
                              "\t<vmac_addr type=\"string\">02-AB-00-00-00-1F</vmac_addr>\n";
    // The zeros are fields that fill() never set; naddr and hwaddr come from the record.
    const std::string daemon2 = "\t<ms_down_timer type=\"int\">0</ms_down_timer>\n"
                                "\t<adver_timer type=\"int\">0</adver_timer>\n"
                                "\t<hwaddr type=\"string\">02-AB-00-00-00-1F</hwaddr>\n"
                                "\t<vrrpd_pid type=\"int\">0</vrrpd_pid>\n"
                                "\t<naddr type=\"int\">1</naddr>\n"
                                "\t<wantstate type=\"int\">0</wantstate>\n"
                                "\t<sockfd type=\"int\">0</sockfd>\n"
                                "\t<initf type=\"int\">0</initf>\n";
    // used_cnt is 2 although three entries were taken, since the third was freed. The keys and the
    // offset print in hex, the size in decimal.
    const std::string head = "   <vrrp_com_info>\n"
                             "\t<shmem_key type=\"int\">0x56525001</shmem_key>\n"
                             "\t<sem_key type=\"int\">0x56525010</sem_key>\n"
                             "\t<shmem_size type=\"int\">1328</shmem_size>\n"
                             "\t<top_addr_offset type=\"int\">0x20</top_addr_offset>\n"
                             "\t<max_cnt type=\"int\">4</max_cnt>\n"
                             "\t<used_cnt type=\"int\">2</used_cnt>\n"
                             "   </vrrp_com_info>\n";
    // Entry 1 in the all view goes on with its counters and daemon fields;
    // the answer is checked up to them, and entry 2 whole.
    const std::string all1_start = "     <vrrp_all_info>\n" + kEntry1Head + kEntry1State +
                                   conf1.substr(conf1.find("\t<auth_type"));
    // Run directly rather than through run_rows, because only parts of this answer are compared.
    tarn::test::Result whole = tarn::test::run_program("vrrpview", {"-a"});
    // Cutting conf1 at auth_type drops its priority line, which the all view prints once, among
    // the state lines.
    ASSERT_NE(whole.out.find(head + "   <vrrp_all_infos>\n" + all1_start), std::string::npos) << whole.out;
    EXPECT_NE(whole.out.find(block("vrrp_all_info", kEntry2Head + state2 + conf2 + counters2 + daemon2) +
                             "   </vrrp_all_infos>\n </data>\n <result>OK</result>\n</response>\n"),
              std::string::npos)
        << whole.out;

    // The statistics view keeps just the first line of state2, the status, ahead of the counters.
    // The last rows part three misses: the freed entry 3 gives 120, an unknown name the plain
    // answer, and a known name with the wrong vrid 109.
    run_rows("vrrpview", {
        {{"-n", "1"}, 0, answer("disp", "vrrp_state_info", block("vrrp_state_info", kEntry1Head + kEntry1State)), ""},
        {{"-n", "1", "-c"}, 0, answer("disp", "vrrp_conf_info", block("vrrp_conf_info", kEntry1Head + conf1)), ""},
        {{"-i", "e<1>&", "-v", "20", "-s"}, 0,
         answer("disp", "vrrp_statistics_info",
                block("vrrp_statistics_info", kEntry2Head + state2.substr(0, state2.find('\n') + 1) + counters2)), ""},
        {{"-i", "e<1>&"}, 0, answer("ifalldisp", "vrrp_state_info", block("vrrp_state_info", kEntry2Head + state2)), ""},
        {{}, 0, answer("alldisp", "vrrp_state_info",
                       block("vrrp_state_info", kEntry1Head + kEntry1State) +
                           block("vrrp_state_info", kEntry2Head + state2)), ""},
        {{"-n", "3"}, 0, ng(120, "vrrp 3 does not exist or it is not enable."), ""},
        {{"-i", "eth9"}, 0, kPlain, ""},
        {{"-i", "eth0", "-v", "11"}, 0, ng(109, "Other errors occurred."), ""},
    });
}

TEST_F(VrrpCommands, NotifyPostsRequestsIntoUsedEntries)
{
    const std::string ok = kPlain;
    // Here the code and message stand directly under response, and the message ends in a space.
    auto ng_notify = [](int code, const std::string &m) {
        return "<response>\n <result>NG</result>\n <errcode>" + std::to_string(code) +
               "</errcode>\n <errmsg>" + m + " </errmsg>\n</response>\n";
    };
    // Without a table nothing is there to tell.
    run_rows("vrrpnotify", {
        {{"-x", "changepri", "2", "150"}, 0, ok, ""},
        {{"clearstat"}, 0, "", ""},
    });
    fill();
    // The rows act on one table in order, and the checks below rest on that. Entry 3 is free and 7
    // is out of range, yet both get the same error. Without -x the failed commands print nothing
    // and expect 1 where the -x rows expect 0. -s also silences the usage text that a bad option
    // brings.
    run_rows("vrrpnotify", {
        {{"-x", "changepri", "2", "150"}, 0, ok, ""},
        {{"-x", "changepri", "3", "100"}, 0, ng_notify(3, "vrrp 3 does not exist or it is not enable."), ""},
        {{"-x", "changepri", "7", "100"}, 0, ng_notify(3, "vrrp 7 does not exist or it is not enable."), ""},
        {{"-x", "changepri", "2"}, 0, ng_notify(2, "invalid args"), ""},
        {{"-x", "changepri", "x", "1"}, 0, ng_notify(2, "invalid args"), ""},
        {{"changepri", "3", "100"}, 1, "", ""},
        {{"-x", "bogus"}, 0, "", ""},
        {{"bogus"}, 1, "", ""},
        {{"-q", "clearstat"}, 1, "", kNotifyUsage},
        {{"-x"}, 1, "", kNotifyUsage},
        {{"-s", "clearstat"}, 0, "", ""},
        {{"-s", "-q", "clearstat"}, 1, "", ""},
    });
    vrrp_req_t r2 = request(2);
    EXPECT_EQ(r2.pending, 1);
    // The changepri row set bit 2 and the later clearstat row added bit 1, leaving the priority of
    // 150 as it was.
    EXPECT_EQ(r2.bits, 3u);  // change priority, then clear
    EXPECT_EQ(r2.priority, 150);
    vrrp_req_t r1 = request(1);
    EXPECT_EQ(r1.pending, 1);
    // Entry 1 was named by no changepri row, so only the clearstat bit reached it.
    EXPECT_EQ(r1.bits, 1u);
    vrrp_req_t r3 = request(3);
    // Clearstat passes over free entries and changepri refused this one, so the zeros from the
    // delete remain.
    EXPECT_EQ(r3.pending, 0);
    EXPECT_EQ(r3.bits, 0u);
}

}  // namespace
