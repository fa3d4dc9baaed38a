// liberrtext: the NG answer built from the program's exported table.
#include "errtext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds the whole expected output, so the comparisons also fix the markup and line breaks. The
// message goes in as given, so a caller passes it already escaped.
std::string answer(int code, const std::string &message)
{
    return "<response>\n <result>NG</result>\n <error>\n  <errcode>" + std::to_string(code) +
           "</errcode>\n  <errmsg>" + message + "</errmsg>\n </error>\n</response>\n";
}

template <typename... Args>
std::string captured(int *result, int n, Args... args)
{
    // Capture has to start before the call and end after it, or the printed answer would be
    // missed.
    testing::internal::CaptureStdout();
    *result = pr_errmsg(n, args...);
    return testing::internal::GetCapturedStdout();
}

TEST(PrErrmsg, FormatsTheEntryOfTheExportedTable)
{
    struct Case {
        int n;
        const char *a;
        const char *b;
        std::string message;
    };
    // Control bytes other than tab and carriage return become a question mark. The three bytes ef
    // bf be encode one noncharacter and give one mark, and the stray ff gives the second.
    const Case cases[] = {
        {0, "Invalid argument", nullptr, "Can't get shared memory id (Invalid argument)."},
        {1, "vrrp", " 2", "vrrp 2 already exists."},
        {1, "<vrrp>", " \"a&b\"", "&lt;vrrp&gt; \"a&amp;b\" already exists."},
        {1, "tab\there", " bell\acr\r", "tab\there bell?cr\r already exists."},
        {1, "\xef\xbf\xbe\xff", " caf\xc3\xa9", "?? caf\xc3\xa9 already exists."},
        {3, nullptr, nullptr, "Plain text."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        int result = -2;
        std::string out = captured(&result, c.n, c.a, c.b);
        EXPECT_EQ(result, c.n);
        EXPECT_EQ(out, answer(100 + c.n, c.message));
    }
    // Entry 2 takes a string and a number, which the two string fields of Case cannot carry.
    int result = -2;
    EXPECT_EQ(captured(&result, 2, "count", 42), answer(102, "The count is 42."));
}

TEST(PrErrmsg, RefusesNegativeNumbers)
{
    int result = 0;
    EXPECT_EQ(captured(&result, -1, "x"), "");
    EXPECT_EQ(result, -1);
}

TEST(PrErrmsg, AHandedOverTableIsBoundsChecked)
{
    static const errmsg_entry_t own[] = {{100, "own %s"}, {101, "second"}};
    ASSERT_EQ(errtext_set_table(own, 2), 0);
    int result = 0;
    EXPECT_EQ(captured(&result, 0, "words"), answer(100, "own words"));
    EXPECT_EQ(captured(&result, 1), answer(101, "second"));
    // Index 2 exists in the exported table but not in this one of two entries, so the refusal
    // shows there is no fallback.
    EXPECT_EQ(captured(&result, 2), "");
    EXPECT_EQ(result, -1);
    EXPECT_EQ(errtext_set_table(own, -1), -1);

    // A null table brings the exported one back. Entry 3 lies past the end of own, so its answer
    // proves the switch.
    ASSERT_EQ(errtext_set_table(nullptr, 0), 0);
    EXPECT_EQ(captured(&result, 3), answer(103, "Plain text."));
}

}  // namespace
