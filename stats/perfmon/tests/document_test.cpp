// The status and history documents, byte for byte.

#include "store_fixture.h"
#include "support/capture.h"

namespace {

using perfmon_test::StoreTest;
using tarn::test::capture;

// Puts registrations and samples straight into the test store, lets the library write its XML
// documents into a captured stream and compares the whole text, so a changed blank or line break
// fails too. The status document shows times and registrations; the history document adds the
// clicks, for which put() fills the samples and ring() sets the current position. Counter numbers
// are slot + 1, so an unused slot leaves a gap in them.
TEST_F(StoreTest, StatusDocument)
{
    smtnce_typedesc_t *d = store.desc(3);
    d->start_sec = 100;
    d->start_ms = 20;
    d->last_sec = 130;
    d->last_ms = 20;
    reg(3, 0, "portvlan", "inoctets", "5:office");
    reg(3, 2, "portvlan", "outoctets", "5:<lab>&co");
    const std::string out = capture([](FILE *f) { EXPECT_EQ(libsmtnce_write_status(f, 3), 0); });
    EXPECT_EQ(out,
              "<response>\n"
              " <result>OK</result>\n"
              " <data>\n"
              "   <mtnce>\n"
              "     <starttime>100:20</starttime>\n"
              "     <lasttime>130:20</lasttime>\n"
              "     <counters>\n"
              "       <counter><cid>1</cid><grp>portvlan</grp><stat>inoctets</stat><index>5:office</index></counter>\n"
              "       <counter><cid>3</cid><grp>portvlan</grp><stat>outoctets</stat><index>5:&lt;lab&gt;&amp;co</index></counter>\n"
              "     </counters>\n"
              "   </mtnce>\n"
              " </data>\n"
              "</response>\n");
    // 11 is one past the last mtype and is answered with an error code.
    EXPECT_EQ(libsmtnce_write_status(stdout, 11), SMTNCE_ERR_ARGS);
}

TEST_F(StoreTest, HistoryDocument)
{
    reg(6, 0, "ether", "inrate", "1", 1);
    // Registered with 0 where its neighbours have 1 and 2: its recalcu row is U throughout,
    // although two valid clicks, 50 and 80, lie 30 s apart.
    reg(6, 1, "ether", "outrate", "1", 0);
    reg(6, 3, "ether", "inrate", "2", 2);
    // Three clicks written at positions 0-2 (current 3); the newest first.
    put(6, 0, 0, 100, 0, 0, 1000, SMTNCE_SAMPLE_VALID, 1);
    // VALID together with FAILED prints as E in each row of this click, although the sample
    // carries a low of 4000.
    put(6, 1, 0, 130, 0, 0, 4000, SMTNCE_SAMPLE_VALID | SMTNCE_SAMPLE_FAILED, 2);
    put(6, 2, 0, 160, 500, 1, 0xA, SMTNCE_SAMPLE_VALID, 3);
    // Without the VALID flag the oldest column of this counter prints as U.
    put(6, 0, 1, 0, 0, 0, 0, 0, 1);
    put(6, 1, 1, 130, 0, 0, 50, SMTNCE_SAMPLE_VALID, 2);
    put(6, 2, 1, 160, 0, 0, 80, SMTNCE_SAMPLE_VALID, 3);
    put(6, 2, 3, 160, 0, 0, 80, SMTNCE_SAMPLE_VALID, 3);
    // Current is one past the newest click, so 3 makes position 2 the newest. Positions beyond the
    // three written get no column.
    ring(6, 3, 3);
    const std::string out = capture([](FILE *f) { EXPECT_EQ(libsmtnce_write_log(f, 6), 0); });
    // Columns run from newest to oldest: 160:500, then E, then 100:0. low is decimal and lowX the
    // same number in hexadecimal, so 1000 reads 3E8 and 10 reads A.
    EXPECT_EQ(out,
              "<response>\n"
              " <result>OK</result>\n"
              " <data>\n"
              "  <maintenance>\n"
              "   <header>\n"
              "      <mtype>6:RATE1</mtype>\n"
              "      <counters>\n"
              "       <counter><cid>1</cid><grp>ether</grp><stat>inrate</stat><index>1</index></counter>\n"
              "       <counter><cid>2</cid><grp>ether</grp><stat>outrate</stat><index>1</index></counter>\n"
              "       <counter><cid>4</cid><grp>ether</grp><stat>inrate</stat><index>2</index></counter>\n"
              "      </counters>\n"
              "    </header>\n"
              "    <stats>\n"
              "     <stat><cid>1</cid>\n"
              "      <clicks>160:500 E 100:0</clicks>\n"
              "      <high>1 E 0</high>\n"
              "      <low>10 E 1000</low>\n"
              "      <lowX>A E 3E8</lowX>\n"
              // The click before the newest failed, and no click is older
              // than the oldest: no rate from either.
              "      <recalcu>0.00 E 0.00</recalcu>\n"
              "     </stat>\n"
              "     <stat><cid>2</cid>\n"
              "      <clicks>160:0 130:0 U</clicks>\n"
              "      <high>0 0 U</high>\n"
              "      <low>80 50 U</low>\n"
              "      <lowX>50 32 U</lowX>\n"
              "      <recalcu>U U U</recalcu>\n"
              "     </stat>\n"
              "     <stat><cid>4</cid>\n"
              "      <clicks>160:0 U U</clicks>\n"
              "      <high>0 U U</high>\n"
              "      <low>80 U U</low>\n"
              "      <lowX>50 U U</lowX>\n"
              "      <recalcu>0.00 U U</recalcu>\n"
              "     </stat>\n"
              "    </stats>\n"
              "  </maintenance>\n"
              " </data>\n"
              "</response>\n");
}

}  // namespace
