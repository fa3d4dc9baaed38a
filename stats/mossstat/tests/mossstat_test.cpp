// mossstat against the simulated NP's counters and a maintenance store laid
// out in the test's own IPC namespace: each row a command line and its
// exact document.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "npsim.h"
#include "store_fixture.h"
#include "support/golden.h"
#include "tarnfdb.h"
#include "tarnfdb_vlan.h"

namespace {

using tarn::test::AnswerRow;
using tarn::test::run_answers;

// Expected whole, both for a run with no arguments and for "help"; the failing rows below answer a
// response document instead. A change to the command's help text has to be matched here character
// for character.
const std::string kUsage =
    "Usage: mossstat <target> ...\n"
    "  <target> :\n"
    "    regs <etherno>\n"
    "    ether {<etherno>|all} [octet_only]\n"
    "    port <portno> [exclude_class] [octet_only]\n"
    "    vlan <vlanname> <portno> [octet_only]\n"
    "    stream <portno/spno> [exclude_class] [octet_only]\n"
    "    vif <num>\n"
    "    clear {all|ether|port|vlan|stream|vif}\n"
    "    meminfo\n"
    "    help\n";

// The closing part of a failed document. It has no opening response tag, so it can follow either
// kHead alone or data that was already written when the failure came. The "mossstat:" prefix is
// added here, so callers pass the bare message.
std::string ng(int code, const char *msg)
{
    return " <result>NG</result>\n <error>\n  <errcode type=\"int\">" + std::to_string(code) +
           "</errcode>\n  <errmsg>mossstat:" + msg + "</errmsg>\n </error>\n</response>\n";
}
// The closing part of a successful document. Straight after kHead it is the complete answer of a
// command that prints no data, such as "clear".
const std::string kOk = " <result>OK</result>\n</response>\n";
const std::string kHead = "<response>\n";
// A refused command line answers code 22 with no data element before the error.
std::string param() { return kHead + ng(22, "parameter error"); }

// A value element.
std::string v(int sp, const std::string &name, const char *type, const std::string &value)
{
    // A null type leaves the attribute out altogether, as the name elements and the "meminfo"
    // values need. An empty string would instead print type="".
    std::string attr = type ? std::string(" type=\"") + type + "\"" : "";
    // The cast selects the repeat-count constructor without a sign conversion warning. `sp` must
    // not be negative: it would turn into an enormous count and the constructor would throw. The
    // value is inserted as it stands, without XML escaping.
    return std::string(static_cast<size_t>(sp), ' ') + "<" + name + attr + ">" + value + "</" + name + ">\n";
}
std::string line(int sp, const std::string &text) { return std::string(static_cast<size_t>(sp), ' ') + text + "\n"; }

// Adds a simulated NP and a VLAN database to the maintenance store of StoreTest. A test fills the
// NP words with counter(), the stored 64-bit values with value(), then runs the command and
// compares its document and, in many tests, the requests the NP saw. The bare calls to reg, put,
// ring and drop are not defined here and come from the base fixture.
class Mossstat : public perfmon_test::StoreTest {
protected:
    void SetUp() override
    {
        // gtest calls only the most derived SetUp, so the base's has to be called by hand, and
        // before anything that uses the store.
        StoreTest::SetUp();
        ASSERT_EQ(npsim_reset(), 0);
        int caps[3] = {200, 64, 2048};
        ASSERT_EQ(tarnfdb_init(caps), 0);
        // The Vlan test depends on this id: it stores its NP words under the key {10, 7} and
        // expects the number 10 in the document.
        int vid = 10;
        uint32_t err = 0;
        ASSERT_EQ(tarnfdb_create_vlan("office", &vid, &err), 0);
        // Cleared last, so that nothing done during set-up appears in the traces that the tests
        // compare as whole lists.
        npsim_trace_clear();
    }
    // A counter of mtype m registered in `slot`, its value high:low.
    void value(int m, unsigned slot, const char *g, const char *s, const char *i, uint32_t high,
               uint32_t low)
    {
        // The sample goes into click 0 with the reading time 100 s. The high word comes before the
        // low one here, the reverse of their order in smtnce_sample_t, so value(..., 1, 5) stores
        // 1:5, that is 4294967301.
        reg(m, slot, g, s, i);
        put(m, 0, slot, 100, 0, high, low);
    }
    void counter(int family, std::vector<int32_t> keys, std::vector<uint32_t> words)
    {
        // A list shorter than the full record is allowed. PortOctets gives 17 words and expects 0
        // for classes 3 to 7, whose octet words start at index 19.
        ASSERT_EQ(npsim_counter_set(family, keys.data(), words.data(), static_cast<int>(words.size())), 0);
    }
    std::vector<std::string> trace()
    {
        // An entry that cannot be fetched is skipped, so it shows up as a missing line in the
        // caller's comparison and not as an error of its own.
        std::vector<std::string> t;
        char buf[NPSIM_TRACE_TEXT];
        for (uint32_t i = 0; i < npsim_trace_count(); ++i) {
            if (npsim_trace_get(i, buf, sizeof buf) == 0)
                t.emplace_back(buf);
        }
        return t;
    }
};

TEST_F(Mossstat, UsageAndParameterErrors)
{
    // 31 characters, used below as the name that is too long for the VLAN database.
    const std::string long_name(31, 'v');
    // The numeric rows sit just outside the accepted ranges: "ether all" covers ports 1 to 4, so 5
    // is one too many, and vif 0 and 65 are the neighbours of 1 and 64.
    run_answers("mossstat", {
        {{}, kUsage},
        {{"help"}, kUsage},
        {{"regs", "1"}, param()},
        {{"bogus"}, param()},
        {{"ether"}, param()},
        {{"ether", "5"}, param()},
        {{"ether", "x"}, param()},
        {{"port"}, param()},
        {{"stream", "3"}, param()},
        {{"stream", "3/"}, param()},
        {{"vif", "0"}, param()},
        {{"vif", "65"}, param()},
        {{"vif"}, param()},
        {{"clear"}, param()},
        {{"clear", "everything"}, param()},
        {{"vlan", "office"}, param()},
        {{"vlan", "office", "x"}, param()},
        // Names the database cannot hold or does not hold: nothing is sent.
        {{"vlan", long_name, "1"}, param()},
        {{"vlan", "nosuch", "1"}, param()},
        // The command holds no database descriptor.
        {{"vlan2", "3", "office", "1"}, param()},
        {{"vlan2", "-1", "office", "1"}, param()},
    });
    // An empty trace shows that the rows were refused before any request went to the NP. The
    // documents alone could not tell this.
    EXPECT_EQ(trace(), std::vector<std::string>{});
}

// Ethernet port 3: the 32-bit rule, high word 1 and low 5; one rate.
TEST_F(Mossstat, EtherFull)
{
    // Word i holds 100 + i, so an expected number names its source: inFrames 110 is word 10 and
    // outFrames 101 is word 1. Words 0 to 8 are the transmit side and 9 to 20 the receive side,
    // though the document prints receive first.
    std::vector<uint32_t> w(21);
    for (unsigned i = 0; i < 21; ++i)
        w[i] = 100 + i;
    w[0] = 7;  // outOctets
    w[9] = 5;  // inOctets
    // The two octet words equal the low words stored below, so the extension sees no wrap and the
    // stored high words stay: 1:5 is 4294967296 + 5 = 4294967301.
    counter(NPSIM_CNT_ETHER, {3}, w);
    value(SMTNCE_OV2FE, 0, "ether", "inoctets", "3", 1, 5);
    value(SMTNCE_OV2FE, 1, "ether", "outoctets", "3", 0, 7);
    // A port other than 1 or 2 uses type 2 for its values, and its rates are in type 2 + 5 = 7.
    // The tables are separate, so slots 0 and 1 can be used in each.
    reg(SMTNCE_RATE2FE, 0, "ether", "inrate", "3");
    reg(SMTNCE_RATE2FE, 1, "ether", "outrate", "3");
    // 3,750,000 octets in 30 s: 1000 kb/s over the last click.
    put(SMTNCE_RATE2FE, 0, 0, 100, 0, 0, 0, SMTNCE_SAMPLE_VALID, 1);
    // 3,750,000 octets are 30,000,000 bits, and over the 30 s between the samples that makes 1000
    // kb/s. No sample is put for "outrate" in slot 1, so both transmit rates are expected as 0.
    put(SMTNCE_RATE2FE, 1, 0, 130, 0, 0, 3750000, SMTNCE_SAMPLE_VALID, 2);
    // Clicks 0 and 1 are written, so the next click to write and the number written are both 2.
    // The long-term rate spans six clicks, and with only two in the ring the document expects 0
    // for it.
    ring(SMTNCE_RATE2FE, 2, 2);
    const char *c = "counter";
    const std::string doc =
        kHead + line(1, "<data>") + line(2, "<ether>") + v(3, "number", "int", "3") + line(4, "<receive>") +
        v(5, "inOctets", "counter64", "4294967301") + v(5, "inOctetsHL", "counterHL", "1:5") +
        v(5, "inRateS", "rate", "1000") + v(5, "inRateL", "rate", "0") + v(5, "inFrames", c, "110") +
        v(5, "inMCastFrames", c, "111") + v(5, "inBCastFrames", c, "112") + v(5, "inDiscards", c, "113") +
        v(5, "inAlignment", c, "114") + v(5, "inLengthErr", c, "115") + v(5, "inFCSErr", c, "116") +
        v(5, "inOversize", c, "117") + v(5, "inUndersize", c, "118") + v(5, "inFragment", c, "119") +
        v(5, "inJabber", c, "120") + line(4, "</receive>") + line(4, "<transmit>") +
        v(5, "outOctets", "counter64", "7") + v(5, "outOctetsHL", "counterHL", "0:7") +
        v(5, "outRateS", "rate", "0") + v(5, "outRateL", "rate", "0") + v(5, "outFrames", c, "101") +
        v(5, "outMCastFrames", c, "102") + v(5, "outBCastFrames", c, "103") + v(5, "outDiscards", c, "104") +
        v(5, "outErrors", c, "105") + v(5, "outCollisionFrames", c, "106") +
        v(5, "outExcessiveCollisions", c, "107") + v(5, "outLateCollisions", c, "108") +
        line(4, "</transmit>") + line(2, "</ether>") + line(1, "</data>") + kOk;
    // The second row shows that an unknown trailing word is ignored: "foo" still gives the full
    // document, not the parameter error.
    run_answers("mossstat", {{{"ether", "3"}, doc}, {{"ether", "3", "foo"}, doc}});
    EXPECT_EQ(trace(), (std::vector<std::string>{"get_ph_statis 3 -> ok", "get_ph_statis 3 -> ok"}));
}

// Ethernet ports 1 and 2 count in 31 bits, the others in 32: the same
// stored value and reading give other 64-bit values.
TEST_F(Mossstat, EtherWrapRules)
{
    // Both ports get the same reading, 5 in word 9, and the same stored value, 0x7FFFFFF0. Only
    // the counter width differs between them.
    for (int32_t port : {1, 3}) {
        counter(NPSIM_CNT_ETHER, {port}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 5});
        const std::string idx = std::to_string(port);
        // This has to agree with the type that belongs to the port number. A counter registered in
        // the other table would not be found under this port's type.
        const int m = port == 1 ? SMTNCE_OV1 : SMTNCE_OV2FE;
        value(m, 0, "ether", "inoctets", idx.c_str(), 0, 0x7FFFFFF0u);
        value(m, 1, "ether", "outoctets", idx.c_str(), 0, 0);
        reg(m + SMTNCE_RATE_OFFSET, 0, "ether", "inrate", idx.c_str());
        reg(m + SMTNCE_RATE_OFFSET, 1, "ether", "outrate", idx.c_str());
    }
    // The initializer follows the struct's order: seconds, milliseconds, low, high, flags,
    // reserved. These copies mirror what value() stored for the two ports.
    smtnce_sample_t s31{100, 0, 0x7FFFFFF0u, 0, SMTNCE_SAMPLE_VALID, 0}, s32 = s31;
    // The expected values come from the library's own rules, so this test checks which rule the
    // command picks for a port, not the arithmetic of the rule.
    libsmtnce_ovtype1_octet_mainte(&s31, 5);
    libsmtnce_ovtype2_octet_mainte(&s32, 5);
    // Guards the test itself. If both rules gave the same value, the loop below would pass even
    // when the command applied one rule to both ports.
    ASSERT_NE(uint64_t{s31.high} << 32 | s31.low, uint64_t{s32.high} << 32 | s32.low);
    for (auto [port, s] : {std::pair{1, s31}, std::pair{3, s32}}) {
        auto r = tarn::test::run_program("mossstat", {"ether", std::to_string(port)});
        const std::string hl = std::to_string(s.high) + ":" + std::to_string(s.low);
        // Searching for both elements as one string also requires them to be adjacent and to
        // agree. The high word is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined.
        EXPECT_NE(r.out.find(v(5, "inOctets", "counter64", std::to_string(uint64_t{s.high} << 32 | s.low)) +
                             v(5, "inOctetsHL", "counterHL", hl)),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(kOk), std::string::npos);
    }
}

// Ports 1, 2 and 4 have no maintenance counters: each element ends where the
// query failed, closed; port 3 prints whole; the first failure's code.
TEST_F(Mossstat, EtherAllReportsTheFirstFailure)
{
    // Registers both values and both rates for port 3, because a port prints whole only when each
    // of its queries finds its counter.
    value(SMTNCE_OV2FE, 0, "ether", "inoctets", "3", 0, 0);
    value(SMTNCE_OV2FE, 1, "ether", "outoctets", "3", 0, 0);
    reg(SMTNCE_RATE2FE, 0, "ether", "inrate", "3");
    reg(SMTNCE_RATE2FE, 1, "ether", "outrate", "3");
    std::vector<tarn::test::Result> r{tarn::test::run_program("mossstat", {"ether", "all"})};
    ASSERT_EQ(r.size(), 1u);
    // For a port without counters the receive element is opened and closed empty, and no transmit
    // element follows.
    const std::string failed = line(2, "<ether>") + v(3, "number", "int", "1") + line(4, "<receive>") +
                               line(4, "</receive>") + line(2, "</ether>");
    // The 8 is the length of the data line: one space, the six characters of the tag and the
    // newline.
    EXPECT_EQ(r[0].out.substr(0, kHead.size() + 8 + failed.size()), kHead + line(1, "<data>") + failed);
    // Finding octets under port 3 shows that the loop goes on after ports 1 and 2 have failed.
    EXPECT_NE(r[0].out.find("<number type=\"int\">3</number>\n    <receive>\n     <inOctets"), std::string::npos);
    EXPECT_NE(r[0].out.find("<number type=\"int\">4</number>\n    <receive>\n    </receive>"), std::string::npos);
    // The error stands once, after the data element is closed. Port 3's success in between does
    // not turn the result back to OK.
    const std::string tail = line(2, "</ether>") + line(1, "</data>") + ng(5, "I/O error");
    EXPECT_EQ(r[0].out.substr(r[0].out.size() - tail.size()), tail);
    // One NP request for each of the four ports: the failure of a store query does not stop the
    // requests for the ports after it.
    EXPECT_EQ(trace().size(), 4u);
}

// No maintenance counter is registered in this test. The short form prints the raw 32-bit NP words
// as type "counter" and needs nothing from the store.
TEST_F(Mossstat, EtherOctets)
{
    // Word 0 is outOctets and word 9 inOctets. The largest 32-bit value must print as unsigned,
    // not as -1.
    counter(NPSIM_CNT_ETHER, {1}, {4294967295u, 0, 0, 0, 0, 0, 0, 0, 0, 9});
    counter(NPSIM_CNT_ETHER, {2}, {20, 0, 0, 0, 0, 0, 0, 0, 0, 21});
    // The short form wraps its ports in an extra element, even for a single port, so everything is
    // indented deeper than in the full form.
    auto one = [](int n, const char *in, const char *out) {
        return line(3, "<ether>") + v(4, "number", "int", std::to_string(n)) + line(5, "<receive>") +
               v(6, "inOctets", "counter", in) + line(5, "</receive>") + line(5, "<transmit>") +
               v(6, "outOctets", "counter", out) + line(5, "</transmit>") + line(3, "</ether>");
    };
    auto doc = [](const std::string &ethers) {
        return kHead + line(1, "<data>") + line(2, "<ethers>") + ethers + line(2, "</ethers>") +
               line(1, "</data>") + kOk;
    };
    run_answers("mossstat", {
        {{"ether", "2", "octet_only"}, doc(one(2, "21", "20"))},
        {{"ether", "all", "octet_only"},
         doc(one(1, "9", "4294967295") + one(2, "21", "20") + one(3, "0", "0") + one(4, "0", "0"))},
    });
    // The trace arguments are the first port and the number of ports. "all" reads ports 1 to 4
    // with a single request, unlike the full form, which asks port by port.
    EXPECT_EQ(trace(), (std::vector<std::string>{"get_ph_statis_octet 2 1 -> ok", "get_ph_statis_octet 1 4 -> ok"}));
}

// A failed NP send ends the target: 5, what was written stays, the data
// element closed. No channel: 12.
TEST_F(Mossstat, NpFailures)
{
    // Each fault is set for one call. A call that fails and a call answered with a bad status must
    // both end as code 5 here, although "clear" tells them apart.
    ASSERT_EQ(npsim_fault("get_port_statis", 1, NPSIM_FAULT_CALL), 0);
    ASSERT_EQ(npsim_fault("get_l3_statis", 1, NPSIM_FAULT_STATUS), 0);
    run_answers("mossstat", {
        {{"port", "5"}, kHead + ng(5, "I/O error")},
        {{"vif", "5"}, kHead + ng(5, "I/O error")},
    });
    // Here it is the opening of the channel that fails, before any request, and this gets its own
    // code 12.
    ASSERT_EQ(npsim_init_fault(1), 0);
    run_answers("mossstat", {{{"vif", "5"}, kHead + ng(12, "no resource")}});
}

TEST_F(Mossstat, PortFull)
{
    // Word i holds i + 1. Words 0 to 9 are the port's own counters, in the order they print apart
    // from the classes. From word 10 each class has three: octets, frames and discards, and 10 + 3
    // * 8 gives the 34 words.
    std::vector<uint32_t> w(34);
    for (unsigned i = 0; i < 34; ++i)
        w[i] = i + 1;
    counter(NPSIM_CNT_PORT, {101}, w);
    for (unsigned cls = 0; cls < 8; ++cls) {
        const std::string idx = "101/" + std::to_string(cls);
        // The class number is stored as the high word with a low word of 0, so the reading only
        // fills in the low part. Class 2 reads word 16, which is 17, and gives 2:17 = 8589934609.
        value(SMTNCE_OV2CLASSIFY, cls, "classify", "inoctets", idx.c_str(), cls, 0);
        // A rate counter must be registered even though no samples are put for it; the expected
        // rate is then 0.
        reg(SMTNCE_RATE2CLASSIFY, cls, "classify", "inrate", idx.c_str());
    }
    const char *c = "counter";
    std::string classes;
    for (unsigned cls = 0; cls < 8; ++cls) {
        const uint32_t in = w[10 + 3 * cls];
        // The two rate lines are indented by 5 where their neighbours have 6. The document is
        // compared exactly, so this has to stay in step with the command's output.
        classes += line(5, "<class>") + v(6, "number", "int", std::to_string(cls)) +
                   v(6, "inOctets", "counter64", std::to_string(uint64_t{cls} * 4294967296u + in)) +
                   v(6, "inOctetsHL", "counterHL", std::to_string(cls) + ":" + std::to_string(in)) +
                   v(5, "inRateS", "rate", "0") + v(5, "inRateL", "rate", "0") +
                   v(6, "inFrames", c, std::to_string(w[11 + 3 * cls])) +
                   v(6, "inDiscards", c, std::to_string(w[12 + 3 * cls])) + line(5, "</class>");
    }
    // The class block is passed in whole, with its surrounding element, because "exclude_class"
    // drops that element as well and does not leave it empty.
    auto doc = [&](const std::string &cl) {
        return kHead + line(1, "<data>") + line(2, "<port>") + v(3, "number", "int", "101") +
               line(3, "<receive>") + v(4, "inDisable", c, "1") + v(4, "inNoforward", c, "2") +
               v(4, "inAFType", c, "3") + v(4, "inDiscards", c, "4") + line(4, "<otherVLAN>") +
               v(5, "inOctets", c, "5") + v(5, "inFrames", c, "6") + v(5, "inDiscards", c, "7") +
               line(4, "</otherVLAN>") + cl + line(3, "</receive>") + line(3, "<transmit>") +
               v(4, "outDisable", c, "8") + v(4, "outNoforward", c, "9") + line(4, "<otherVLAN>") +
               v(5, "outDiscards", c, "10") + line(4, "</otherVLAN>") + line(3, "</transmit>") +
               line(2, "</port>") + line(1, "</data>") + kOk;
    };
    run_answers("mossstat", {
        {{"port", "101"}, doc(line(4, "<classes>") + classes + line(4, "</classes>"))},
        {{"port", "101", "exclude_class"}, doc("")},
    });
    // Class 3 not registered: the document stops there, closed, with 5.
    memset(&store.table(SMTNCE_OV2CLASSIFY)[3], 0, sizeof(smtnce_counter_t));
    // Zeroing the definition of slot 3 cleared its in-use flag and its names, so the lookup of
    // "101/3" fails after classes 0 to 2 have printed. Only the end of the document is compared.
    std::vector<tarn::test::Result> r{tarn::test::run_program("mossstat", {"port", "101"})};
    // The open elements are closed from the inside out, and no transmit element appears because
    // the failure came during receive.
    const std::string tail = line(5, "<class>") + v(6, "number", "int", "3") + line(5, "</class>") +
                             line(4, "</classes>") + line(3, "</receive>") + line(2, "</port>") +
                             line(1, "</data>") + ng(5, "I/O error");
    ASSERT_EQ(r.size(), 1u);
    ASSERT_GE(r[0].out.size(), tail.size());
    EXPECT_EQ(r[0].out.substr(r[0].out.size() - tail.size()), tail);
}

TEST_F(Mossstat, PortOctets)
{
    // Words 10, 13 and 16 are the octets of classes 0, 1 and 2. Their sum is 4294967302, which
    // wraps in 32 bits to the 6 expected as the port's inOctets.
    counter(NPSIM_CNT_PORT, {3}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4294967295u, 0, 0, 2, 0, 0, 5});
    std::string classes;
    const char *in[8] = {"4294967295", "2", "5", "0", "0", "0", "0", "0"};
    for (int cls = 0; cls < 8; ++cls)
        classes += line(5, "<class>") + v(6, "number", "int", std::to_string(cls)) +
                   v(6, "inOctets", "counter", in[cls]) + line(5, "</class>");
    auto doc = [&](const std::string &cl) {
        return kHead + line(1, "<data>") + line(2, "<port>") + v(3, "number", "int", "3") +
               line(3, "<receive>") + v(4, "inOctets", "counter", "6") + cl + line(3, "</receive>") +
               line(2, "</port>") + line(1, "</data>") + kOk;
    };
    const std::string with = doc(line(4, "<classes>") + classes + line(4, "</classes>"));
    // The port total is 6 in the last row too: it is summed from the classes even when they are
    // not printed.
    run_answers("mossstat", {
        {{"port", "3", "octet_only"}, with},
        // "exclude_class" counts only before "octet_only".
        {{"port", "3", "octet_only", "exclude_class"}, with},
        {{"port", "3", "exclude_class", "octet_only"}, doc("")},
    });
}

TEST_F(Mossstat, Vlan)
{
    // The NP key is the VLAN id and then the port, while the index text in the store is the port
    // and then the VLAN name, "7:office". The words are octets, frames and discards, first
    // received and then sent.
    counter(NPSIM_CNT_PV, {10, 7}, {1000, 2, 3, 4000, 5, 6});
    value(SMTNCE_OV2PVLAN, 0, "portvlan", "inoctets", "7:office", 0, 1000);
    // The stored low word equals the reading, so the high word stays: 2 * 4294967296 + 4000 =
    // 8589938592.
    value(SMTNCE_OV2PVLAN, 1, "portvlan", "outoctets", "7:office", 2, 4000);
    reg(SMTNCE_RATE2PVLAN, 0, "portvlan", "inrate", "7:office");
    reg(SMTNCE_RATE2PVLAN, 1, "portvlan", "outrate", "7:office");
    const char *c = "counter";
    const std::string frame = kHead + line(1, "<data>") + line(2, "<vlan>") + v(3, "name", nullptr, "office") +
                              v(3, "number", "int", "10") + line(3, "<port>") + v(4, "number", "int", "7");
    const std::string end = line(3, "</port>") + line(2, "</vlan>") + line(1, "</data>") + kOk;
    // The full form gives outOctets twice, first as the extended 64-bit value and later as the raw
    // counter 4000. The receive side has only the extended one.
    run_answers("mossstat", {
        {{"vlan", "office", "7"},
         frame + line(4, "<receive>") + v(5, "inOctets", "counter64", "1000") +
             v(5, "inOctetsHL", "counterHL", "0:1000") + v(5, "inRateS", "rate", "0") +
             v(5, "inRateL", "rate", "0") + v(5, "inFrames", c, "2") + v(5, "inDiscards", c, "3") +
             line(4, "</receive>") + line(4, "<transmit>") + v(5, "outOctets", "counter64", "8589938592") +
             v(5, "outOctetsHL", "counterHL", "2:4000") + v(5, "outRateS", "rate", "0") +
             v(5, "outRateL", "rate", "0") + v(5, "outOctets", c, "4000") + v(5, "outFrames", c, "5") +
             v(5, "outDiscards", c, "6") + line(4, "</transmit>") + end},
        {{"vlan", "office", "7", "octet_only"},
         frame + line(4, "<receive>") + v(5, "inOctets", c, "1000") + line(4, "</receive>") +
             line(4, "<transmit>") + v(5, "outOctets", c, "4000") + line(4, "</transmit>") + end},
    });
    EXPECT_EQ(trace(), (std::vector<std::string>{"get_pv_statis 10 7 -> ok", "get_pv_statis_octet 10 7 -> ok"}));
}

// Stream 3/1 (identifier 512): classes 0 and 2 in use; their sums carry
// into the high word; the octet form ignores the in-use bit.
TEST_F(Mossstat, Stream)
{
    // Eight classes of ten words. Within a class, word 0 is the in-use mark, 1 octets, 2 frames, 3
    // discards outside the colors, then a pair of frames and discards each for GREEN, YELLOW and
    // RED.
    std::vector<uint32_t> w(80);
    // These point into `w` and are read again when the documents are built, so the vector must not
    // be resized after this.
    uint32_t *k0 = &w[0], *k2 = &w[20], *k5 = &w[50];
    const uint32_t c0[10] = {1, 4294967295u, 10, 1, 2, 3, 4, 5, 6, 7};
    const uint32_t c2[10] = {1, 1, 20, 2, 0, 0, 0, 0, 0, 1};
    // Not in use but full of 99s: if the full form took this class in, its totals would change.
    // The short form does print its 99 octets.
    const uint32_t c5[10] = {0, 99, 99, 99, 99, 99, 99, 99, 99, 99};
    std::copy(c0, c0 + 10, k0);
    std::copy(c2, c2 + 10, k2);
    std::copy(c5, c5 + 10, k5);
    counter(NPSIM_CNT_STREAM, {512}, w);
    // Only classes 0 and 2 are registered. This is enough because class 5 is not in use, so the
    // full form makes no store query for it.
    value(SMTNCE_OV2CLASS, 0, "class", "outoctets", "3/1/0", 0, 4294967295u);
    value(SMTNCE_OV2CLASS, 1, "class", "outoctets", "3/1/2", 0, 1);
    reg(SMTNCE_RATE2CLASS, 0, "class", "outrate", "3/1/0");
    reg(SMTNCE_RATE2CLASS, 1, "class", "outrate", "3/1/2");
    const char *c = "counter";
    auto color = [&](const char *name, uint32_t f, uint32_t d) {
        return line(8, "<color>") + v(9, "name", nullptr, name) + v(9, "outFrames", c, std::to_string(f)) +
               v(9, "outDiscards", c, std::to_string(d)) + line(8, "</color>");
    };
    // `disc` is passed in because the class figure is a sum: word 3 plus the discards of the three
    // colors. For class 0 that is 1 + 3 + 5 + 7 = 16 and for class 2 it is 2 + 1 = 3, giving the
    // stream's 19.
    auto cls = [&](int n, const uint32_t *k, const char *octets, const char *hl, uint32_t disc) {
        return line(6, "<class>") + v(7, "number", "int", std::to_string(n)) + line(7, "<colors>") +
               color("GREEN", k[4], k[5]) + color("YELLOW", k[6], k[7]) + color("RED", k[8], k[9]) +
               line(7, "</colors>") + line(7, "<clstats>") + v(8, "outOctets", "counter64", octets) +
               v(8, "outOctetsHL", "counterHL", hl) + v(8, "outRateS", "rate", "0") +
               v(8, "outRateL", "rate", "0") + v(8, "outFrames", c, std::to_string(k[2])) +
               v(8, "outDiscards", c, std::to_string(disc)) + line(7, "</clstats>") + line(6, "</class>");
    };
    auto doc = [&](const std::string &classes, const char *oct, const char *hl, const char *frames,
                   const char *disc) {
        return kHead + line(1, "<data>") + line(2, "<port>") + v(3, "number", "int", "3") +
               line(3, "<stream>") + v(4, "number", "int", "1") + line(4, "<transmit>") + classes +
               line(5, "<ststats>") + v(6, "outOctets", "counter64", oct) + v(6, "outOctetsHL", "counterHL", hl) +
               v(6, "outRateS", "rate", "0") + v(6, "outRateL", "rate", "0") + v(6, "outFrames", c, frames) +
               v(6, "outDiscards", c, disc) + line(5, "</ststats>") + line(4, "</transmit>") +
               line(3, "</stream>") + line(2, "</port>") + line(1, "</data>") + kOk;
    };
    std::string octets;
    // Word 1 of each class, raw: all eight classes are listed, including those with nothing
    // counted.
    const char *raw[8] = {"4294967295", "0", "1", "0", "0", "99", "0", "0"};
    for (int n = 0; n < 8; ++n)
        octets += line(6, "<class>") + v(7, "number", "int", std::to_string(n)) +
                  v(7, "outOctets", c, raw[n]) + line(6, "</class>");
    auto octet_doc = [&](const std::string &classes) {
        return kHead + line(1, "<data>") + line(2, "<port>") + v(3, "number", "int", "3") +
               line(3, "<stream>") + v(4, "number", "int", "1") + line(4, "<transmit>") + classes +
               line(4, "</transmit>") + line(3, "</stream>") + line(2, "</port>") + line(1, "</data>") + kOk;
    };
    run_answers("mossstat", {
        {{"stream", "3/1"},
         doc(line(5, "<classes>") + cls(0, k0, "4294967295", "0:4294967295", 1 + 3 + 5 + 7) +
                 cls(2, k2, "1", "0:1", 2 + 1) + line(5, "</classes>"),
             "4294967296", "1:0", "30", "19")},
        // The sums are made while the classes print.
        {{"stream", "3/1", "exclude_class"}, doc("", "0", "0:0", "0", "0")},
        {{"stream", "3/1", "octet_only"}, octet_doc(line(5, "<classes>") + octets + line(5, "</classes>"))},
        {{"stream", "3/1", "exclude_class", "octet_only"}, octet_doc("")},
    });
    // "exclude_class" changes only what is printed; the request sent to the NP is the same with
    // and without it.
    EXPECT_EQ(trace(), (std::vector<std::string>{"get_stream_statis 512 -> ok", "get_stream_statis 512 -> ok",
                                                 "get_stream_statis_octet 512 -> ok",
                                                 "get_stream_statis_octet 512 -> ok"}));
}

TEST_F(Mossstat, Vif)
{
    // 64 is the highest interface number accepted. The four words come in the order they print:
    // received frames and discards, then sent frames and discards.
    counter(NPSIM_CNT_L3, {64}, {1, 2, 3, 4});
    const char *c = "counter";
    run_answers("mossstat", {
        {{"vif", "64"},
         kHead + line(1, "<data>") + line(2, "<interface>") + v(3, "number", "int", "64") +
             line(4, "<receive>") + v(5, "inFrames", c, "1") + v(5, "inDiscards", c, "2") +
             line(4, "</receive>") + line(4, "<transmit>") + v(5, "outFrames", c, "3") +
             v(5, "outDiscards", c, "4") + line(4, "</transmit>") + line(2, "</interface>") +
             line(1, "</data>") + kOk},
        // Below 0 goes to the NP, which knows no such interface.
        {{"vif", "-1"}, kHead + ng(5, "I/O error")},
    });
}

TEST_F(Mossstat, Meminfo)
{
    // Word 0 is the status, then six words for each pool: block base, index base, block size,
    // blocks in use, maximum, and the most ever allocated. The document prints the maximum before
    // the blocks in use.
    counter(NPSIM_CNT_MEMINFO, {}, {0, 0x10000, 0x20000, 64, 1, 3, 2, 0, 0, 128, 2147483647, 0, 0});
    auto pool = [](const char *name, const char *bb, const char *ib, const char *size, const char *max,
                   const char *used, const char *up, const char *ma, const char *mp) {
        return line(4, "<memory_blocks>") + v(6, "used_for", nullptr, name) + v(6, "block_base", nullptr, bb) +
               v(6, "index_base", nullptr, ib) + v(6, "block_size", nullptr, size) +
               v(6, "max_blocks", nullptr, max) + line(6, "<used_blocks>") + v(8, "number", nullptr, used) +
               v(8, "percent", nullptr, up) + line(6, "</used_blocks>") + line(6, "<max_allocated>") +
               v(8, "number", nullptr, ma) + v(8, "percent", nullptr, mp) + line(6, "</max_allocated>") +
               line(4, "</memory_blocks>");
    };
    // Percentages are cut off, not rounded: 2 of 3 is 66.66. A base of 0 prints as "(nil)".
    run_answers("mossstat", {{{"meminfo"},
        kHead + line(2, "<data>") + pool("Frame Header", "0x10000", "0x20000", "64", "3", "1", "33.33", "2", "66.66") +
            // No maximum: 0.00; a count past 21474836 blocks still right.
            pool("Frame Buffer", "(nil)", "(nil)", "128", "0", "2147483647", "0.00", "0", "0.00") +
            line(2, "</data>") + kOk}});
    // 30,000,000 blocks in use out of 30,000,000. Times 100 that is 3,000,000,000, more than a
    // signed 32-bit integer holds, and the answer must still be 100.00.
    counter(NPSIM_CNT_MEMINFO, {}, {0, 0, 0, 0, 30000000, 30000000, 0, 0, 0, 0, 0, 0, 0});
    std::vector<tarn::test::Result> r{tarn::test::run_program("mossstat", {"meminfo"})};
    EXPECT_NE(r[0].out.find("<number>30000000</number>\n        <percent>100.00</percent>"), std::string::npos)
        << r[0].out;
    // A status other than 0 is the code itself.
    counter(NPSIM_CNT_MEMINFO, {}, {7});
    // The NP's status 7 is passed on as the error code, and no data element is opened.
    run_answers("mossstat", {{{"meminfo"}, kHead + ng(7, "unknown error")}});
}

TEST_F(Mossstat, Clear)
{
    // Each group starts with its own non-zero value, so the checks after each "clear" can tell
    // which groups it touched.
    value(SMTNCE_OV2FE, 0, "ether", "inoctets", "3", 4, 4);
    value(SMTNCE_OV2CLASS, 0, "class", "outoctets", "3/1/0", 5, 5);
    value(SMTNCE_OV2CLASSIFY, 0, "classify", "inoctets", "3/0", 6, 6);
    counter(NPSIM_CNT_L3, {1}, {1, 2, 3, 4});
    counter(NPSIM_CNT_ETHER, {3}, {9});
    run_answers("mossstat", {{{"clear", "vif"}, kHead + kOk}});
    uint32_t words[4];
    int32_t key = 1;
    ASSERT_EQ(npsim_counter_get(NPSIM_CNT_L3, &key, words, 4), 4);
    EXPECT_EQ(words[0], 0u);
    // "clear vif" leaves the store alone; "clear stream" clears "class".
    EXPECT_EQ(store.sample(SMTNCE_OV2CLASS, 0, 0)->low, 5u);
    run_answers("mossstat", {{{"clear", "stream"}, kHead + kOk}});
    EXPECT_EQ(store.sample(SMTNCE_OV2CLASS, 0, 0)->low, 0u);
    // The other groups must survive: only the class values went to 0.
    EXPECT_EQ(store.sample(SMTNCE_OV2FE, 0, 0)->low, 4u);
    run_answers("mossstat", {{{"clear", "ether"}, kHead + kOk}});
    EXPECT_EQ(store.sample(SMTNCE_OV2FE, 0, 0)->low, 0u);
    EXPECT_EQ(store.sample(SMTNCE_OV2CLASSIFY, 0, 0)->low, 6u);
    run_answers("mossstat", {{{"clear", "all"}, kHead + kOk}});
    EXPECT_EQ(store.sample(SMTNCE_OV2CLASSIFY, 0, 0)->low, 0u);
    // These are the NP's selection bits, and they are not the mask of libsmtnce_Clear_Stats: there
    // 0x10 means "class", while here it selects the interfaces. "all" sends every bit set.
    EXPECT_EQ(trace(), (std::vector<std::string>{"clear_statis 0x10 -> ok", "clear_statis 0x8 -> ok",
                                                 "clear_statis 0x1 -> ok", "clear_statis 0xffffffff -> ok"}));
    // Without a store: the maintenance library's code; a refused NP clear:
    // the NP's code.
    drop();
    ASSERT_EQ(npsim_fault("clear_statis", 1, NPSIM_FAULT_STATUS), 0);
    // The store is already gone at this point, yet the NP's refusal is the code reported: a failed
    // NP clear takes precedence over the missing store.
    run_answers("mossstat", {{{"clear", "port"}, kHead + ng(NPC_ERR_REFUSED, "I/O error")}});
    ASSERT_EQ(npsim_fault("clear_statis", 1, NPSIM_FAULT_CALL), 0);
    // The order of the rows matters. The fault lasts for one call, so the first row uses it up and
    // gets -1; the second passes the NP and fails at the store; "clear vif" needs no store and
    // succeeds.
    run_answers("mossstat", {
        {{"clear", "port"}, kHead + ng(-1, "unknown error")},
        {{"clear", "port"}, kHead + ng(SMTNCE_ERR_SHM, "unknown error")},
        {{"clear", "vif"}, kHead + kOk},
    });
}

}  // namespace
