// The debug displays of a port and of a VLAN: their exact text for a small
// bridge, and their refusals.
#include <cstdio>
#include <string>

#include "fixture.h"

using namespace tarn::db;
using tarn::test::DbTest;

namespace {

// Prints as 02:00:00:00:01:01 in the port display; the tests spell both addresses out as text, so
// a change here must be made there too.
const uint8_t kLocal[6] = {0x02, 0x00, 0x00, 0x00, 0x01, 0x01};
const uint8_t kStatic[6] = {0x00, 0x00, 0x5e, 0x00, 0x01, 0x0a};

// Port 1 (ether, phport 1) untagged in VLAN 10 and tagged in VLAN 20, with
// a local entry and stream 1 of the port holding RED on class 2, yellow;
// VLAN 10 also holds a static entry to port 1.
class DisplayTest : public DbTest {
protected:
    uint32_t err = 0;

    // The order matters: port 1 and VLANs 10 and 20 must exist before the memberships, entries and
    // stream that refer to them.
    void SetUp() override
    {
        // This override hides the base version, so it has to be called explicitly, before any
        // database call below.
        DbTest::SetUp();
        int v10 = 10, v20 = 20;
        ASSERT_EQ(tarnfdb_create_port(1, 1, TARNFDB_PT_ETHER, &err), 0);
        ASSERT_EQ(tarnfdb_create_vlan("v10", &v10, &err), 0);
        ASSERT_EQ(tarnfdb_create_vlan("v20", &v20, &err), 0);
        // The third argument comes back as pv_flag: 0 for this membership, 1 for the one in VLAN
        // 20.
        ASSERT_EQ(tarnfdb_add_port_to_vlan(10, 1, 0, 0x8100, 0, 0, &err), 0);
        ASSERT_EQ(tarnfdb_add_port_to_vlan(20, 1, 1, 0x88a8, 0, 0, &err), 0);
        ASSERT_EQ(tarnfdb_create_lfil(1, kLocal, 1, 0, &err), 0);
        ASSERT_EQ(tarnfdb_create_sfil(10, kStatic, 1, 0, 0, &err), 0);
        ASSERT_EQ(tarnfdb_create_stream(0, &err), 0);
        ASSERT_EQ(tarnfdb_add_stream_to_port(0, 1, 0, &err), 0);
        // The thresholds and drops are passed in pairs, 40 with 10 and 90 with 50, while the
        // display prints both thresholds first: 40, 90, 10, 50.
        ASSERT_EQ(tarnfdb_set_red_in_stream(0, 2, 1, 40, 10, 90, 50, &err), 0);
    }

    // Where a table lives in the configuration segment: the owner column.
    std::string offset_of(const FdbTable &t)
    {
        char s[16];
        // The table must lie inside the attached configuration segment, since the offset is its
        // distance from the start of that segment. An offset, unlike a pointer, does not depend on
        // where the segment is attached. The segment has 3544176 (hex 361470) bytes, so an offset
        // has at most six hex digits and is padded with zeros to eight.
        std::snprintf(s, sizeof s, "%08lx", static_cast<unsigned long>(reinterpret_cast<const uint8_t *>(&t) - db().cfg));
        return s;
    }
};

// The 24 RED lines of a stream: 100/0/0/0 everywhere but class 2, yellow.
std::string red_lines()
{
    std::string s;
    for (int c = 0; c < 8; ++c)
        for (int k = 0; k < 3; ++k) {
            // Must match the class and colour given to tarnfdb_set_red_in_stream in SetUp; colour
            // 1 is yellow.
            const bool set = c == 2 && k == 1;
            char line[200];
            // Eight classes times three colours give 24 blocks of five lines. A block stays below
            // 120 characters, so the buffer does not cut it short.
            std::snprintf(line, sizeof line,
                          "        class %d color %d\n          min_thresh %d\n          max_thresh %d\n"
                          "          min_drop   %d\n          max_drop %d\n",
                          c, k, set ? 40 : 100, set ? 90 : 0, set ? 10 : 0, set ? 50 : 0);
            s += line;
        }
    return s;
}

} // namespace

TEST_F(DisplayTest, PortDisplay)
{
    testing::internal::CaptureStdout();
    ASSERT_EQ(tarnfdb_display_port_data(1, &err), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // The comparison is exact, so spacing and punctuation count, including the semicolon after
    // PVID and the bracket before streamID.
    std::string want = "Port information\n"
                       "PortID : 1\n"
                       "p_flag : 173\n"
                       "p_type : ether\n"
                       "pri    : 0\n"
                       "phport : 1\n"
                       "tagtype: 8100\n"
                       "PVID   ; 10\n"
                       "optate : B_PORT_DOWN\n"
                       "uplink    : 0\n"
                       "aging     : 300\n"
                       "sldbkr_on : 0\n"
                       "cosmap    : 0, 0, 0, 0, 0, 0, 0, 0\n"
                       "valbit    : 00000000\n"
                       "def_spno  : 0\n"
                       "(streamID : 1\n"
                       "def_pri   : 0\n"
                       "def_color : 0\n"
                       "link_mode : 1\n"
                       "link_depend:1 list:00\n"
                       "npv       : 2\n";
    for (int c = 0; c < 8; ++c)
        want += "  class " + std::to_string(c) + "  color 0 rate 0 burst 0\n";
    // Memberships are expected in the order 10, 20. The LFDB part lists the port's own table only:
    // the static entry to port 1 belongs to VLAN 10 and does not appear.
    want += "FID    : c001\n"
            "PV:VID     : 10\n"
            "  :pv_flag : 0\n"
            "PV:VID     : 20\n"
            "  :pv_flag : 1\n"
            "Stream;streamno : 0\n"
            "       portno   : 1\n"
            "       sno_port : 0\n"
            "       priority : 7\n"
            "       qos_type : 0\n"
            "       minrate  : 0\n"
            "       minburst : 0\n"
            "       maxrate  : 0\n"
            "       maxburst : 0\n" +
            red_lines() +
            "LFDB entry\n"
            "mac                fil_flag  fil_type  fil_permit  lastValidate offset\n"
            "02:00:00:00:01:01  00000001  LOCAL     00000000    00000000     " +
            offset_of(lookup_port(db().cfg, 1)->fdb) + "\n";
    EXPECT_EQ(out, want);
}

TEST_F(DisplayTest, VlanDisplay)
{
    // Set before the capture starts; it supplies the 500 expected in the learnlimit line.
    ASSERT_EQ(tarnfdb_set_vlan_learninglimit(10, 500, &err), 0);
    testing::internal::CaptureStdout();
    ASSERT_EQ(tarnfdb_display_vlan_data(10, &err), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // The one entry counted by nfil and nfil_usr is the static one; the local entry is in the
    // port's table. FID a is 10 in hexadecimal. The offset column holds the place of the VLAN's
    // table, not of the entry.
    EXPECT_EQ(out, "VLAN information\n"
                   "VID       : 10\n"
                   "vlan_flag : 0\n"
                   "sld_lastMsgTick: 0\n"
                   "sld_msgcnt; 0\n"
                   "npv       : 1\n"
                   "upv       : 1\n"
                   "PV:portID:  1\n"
                   "  :pv_flag; 0\n"
                   "FID       : a\n"
                   "nfil      : 1\n"
                   "nfil_d    ; 0\n"
                   "nfil_sys  : 0\n"
                   "nfil_usr  : 1\n"
                   "learnlimit: 500\n"
                   "mac                fil_flag  fil_type  fil_permit  lastValidate offset   port\n"
                   "00:00:5e:00:01:0a  00000000  STATIC    00000000    00000000     " +
                       offset_of(lookup_vlan(db().cfg, 10)->fdb) + " 1\n");
}

// Refusals print nothing.
TEST_F(DisplayTest, UnknownPortOrVlan)
{
    // SetUp creates only port 1 and VLANs 10 and 20, so port 2 and VLAN 30 are unknown.
    const struct {
        int (*display)(int, uint32_t *);
        int id;
        uint32_t code;
    } rows[] = {
        {tarnfdb_display_port_data, 2, TARNFDB_E_NO_PORT},
        {tarnfdb_display_vlan_data, 30, TARNFDB_E_NO_VLAN},
    };
    for (const auto &r : rows) {
        // Each row needs its own capture, because GetCapturedStdout ends the current one.
        testing::internal::CaptureStdout();
        // Cleared so that a code left by an earlier call cannot satisfy the check.
        err = 0;
        EXPECT_EQ(r.display(r.id, &err), -1);
        EXPECT_EQ(err, r.code);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}
