/*
 * Checks the exact text that the answer functions write. Each case captures the output of one call
 * and compares it with a complete expected string, so punctuation, spaces and escaping count as
 * much as the wording. Three tests run through tables of code, input and message, and the last one
 * covers the length limit. A change of wording in the answers has to be made here as well.
 */
#include "answer.h"

#include "capture.h"

#include <gtest/gtest.h>

using namespace tarnconfig;

namespace {

// answer_ng is given finished text, while answer_ngf fills in a format, so 7 replaces the %d. The
// extra-word answer is plain text with a newline and has no code around it.
TEST(Answer, OkAndNg)
{
    EXPECT_EQ(capture([](FILE *f) { answer_ok(f); }), kOk);
    EXPECT_EQ(capture([](FILE *f) { answer_ng(f, 1202, "port 5 already exists."); }),
              ng(1202, "port 5 already exists."));
    EXPECT_EQ(capture([](FILE *f) { answer_ngf(f, 1303, "some stream belongs to port %d yet.", 7); }),
              ng(1303, "some stream belongs to port 7 yet."));
    EXPECT_EQ(capture([](FILE *f) { no_more_argument(f); }), "no more argument\n");
}

// The 103 rows pass a name, the others nullptr and a number. Names here that begin with a digit
// stand without quotes, while the others, the empty one too, are quoted. Markup characters are
// escaped in both forms, so a name holding closing tags cannot end the message early. The 111 row
// expects the general word object.
TEST(Answer, NotExist)
{
    struct Case {
        int code;
        const char *name;
        long number;
        const char *message;
    } cases[] = {
        {102, nullptr, 7, "port 7 does not exist."},
        {101, nullptr, 1, "blade 1 does not exist."},
        {103, "office", 0, "VLAN \"office\" does not exist."},
        {103, "10abc", 0, "VLAN 10abc does not exist."},
        {104, nullptr, 2, "SVLD 2 does not exist."},
        {105, nullptr, 3, "fdb 3 does not exist."},
        {106, nullptr, 3, "stream 3 does not exist."},
        {107, nullptr, 5, "queue 5 does not exist."},
        {108, nullptr, 3, "ether 3 does not exist."},
        {109, nullptr, 12, "classify profile 12 does not exist."},
        {110, nullptr, 4, "classify action 4 does not exist."},
        {103, "", 0, "VLAN \"\" does not exist."},
        {103, "a&b", 0, "VLAN \"a&amp;b\" does not exist."},
        {103, "x</errmsg></error><result>OK", 0,
         "VLAN \"x&lt;/errmsg&gt;&lt;/error&gt;&lt;result&gt;OK\" does not exist."},
        {103, "1<2", 0, "VLAN 1&lt;2 does not exist."},
        {111, nullptr, 9, "object 9 does not exist."},
    };
    // The code is printed when a row fails, since the rows share one expectation.
    for (const auto &c : cases)
        EXPECT_EQ(capture([&](FILE *f) { answer_not_exist(f, c.code, c.name, c.number); }),
                  ng(c.code, c.message))
            << c.code;
}

// Rates go in as bit/s and are shown divided by 1000: 63000 reads as 63. The largest one does not
// fit 32 bits, which is why value is int64_t. Bursts and queue sizes are shown as given. The
// endings differ on purpose of the comparison: 207, 208 and 218 have no full stop, and 210 ends in
// a newline. Code 299 expects just the number.
TEST(Answer, OutOfRange)
{
    struct Case {
        int code;
        int64_t value;
        const char *message;
    } cases[] = {
        {201, 4095, "VLAN id 4095 out of range. Valid range is 1-4094."},
        {202, -1, "PVID -1 out of range. Valid range is 0, 1-4094."},
        {203, 59, "aging 59 out of range. Valid range is 60-1000000."},
        {204, 0x10000, "tagtype 65536 out of range. Valid range is 0-ffff."},
        {205, 1, "learning limit 1 out of range. Valid range is 2-2048."},
        {206, 5, "port 5 out of range. Valid range is 1-4."},
        {207, 257, "stream 257 out of range. Valid range is 1-256"},
        {208, 8, "class 8 out of range. Valid range is 0-7"},
        {209, 63000, "rate 63 is out of range. Valid range 64-100000."},
        {209, 100000000000LL, "rate 100000000 is out of range. Valid range 64-100000."},
        {210, 5000000, "queue size 5000000 is out of range. Valid range under 4194304.\n"},
        {211, 33000, "burst 33000 is out of range. Valid range 80-32000."},
        {212, 65536, "protocol group 65536 is out of range."},
        {213, 65536, "ether type 65536 is out of range."},
        {214, 5, "mirror id 5 is out of range."},
        {215, 6, "mirror source type 6 is out of range."},
        {216, 7, "mirror source id 7 is out of range."},
        {217, 0, "mirror destination port 0 is out of range."},
        {218, 8, "stream priority 8 is out of range. Valid range is 0-7"},
        {299, 42, "42"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(capture([&](FILE *f) { answer_out_of_range(f, c.code, c.value); }), ng(c.code, c.message))
            << c.code;
}

// For 314 and 315 the message is the word alone, still escaped. The rows 318 to 321 expect two
// spaces before the quoted word.
TEST(Answer, Invalid)
{
    struct Case {
        int code;
        const char *word;
        const char *message;
    } cases[] = {
        {301, "some", "aftype \"some\" invalid."},
        {302, "x", "ingfil \"x\" invalid."},
        {303, "x", "accepttag \"x\" invalid."},
        {304, "x", "acceptptag \"x\" invalid."},
        {305, "x", "aging \"x\" invalid."},
        {306, "x", "sldbkr \"x\" invalid."},
        {307, "x", "VLAN id \"x\" invalid."},
        {308, "x", "tag \"x\" invalid."},
        {309, "zz", "tagtype \"zz\" invalid."},
        {310, "x", "simple loop detection \"x\" invalid."},
        {311, "x", "learning limit \"x\" invalid."},
        {312, "0:11:22:33:44:55", "mac address \"0:11:22:33:44:55\" invalid."},
        {313, "01:80:c2:00:00:05", "cannot specify reserved mac address \"01:80:c2:00:00:05\"."},
        {314, "maybe", "maybe"},
        {315, "perhaps", "perhaps"},
        {316, "g", "protocol group \"g\" invalid."},
        {317, "x", "ether type \"x\" invalid."},
        {318, "x", "mirror id  \"x\" invalid."},
        {319, "x", "mirror source type  \"x\" invalid."},
        {320, "x", "mirror source id  \"x\" invalid."},
        {321, "x", "mirror destination port  \"x\" invalid."},
        {301, "<all>", "aftype \"&lt;all&gt;\" invalid."},
        {314, "a&<b>", "a&amp;&lt;b&gt;"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(capture([&](FILE *f) { answer_invalid(f, c.code, c.word); }), ng(c.code, c.message))
            << c.code;
}

/* A formatted message never runs past its buffer and stays well-formed. */
TEST(Answer, LongFormattedMessageIsCut)
{
    std::string name(5000, 'a');
    // The text before the name is 20 characters long, so this one lands at kMessageMax - 20 in the
    // message, ahead of the cut.
    name[kMessageMax - 40] = '<'; /* inside the part that is kept */
    std::string out = capture([&](FILE *f) { answer_ngf(f, 1, "cannot create VLAN \"%s\".", name.c_str()); });
    // The 8 steps over the opening tag itself.
    auto begin = out.find("<errmsg>") + 8, end = out.find("</errmsg>");
    // Stops the test here if the closing tag is absent, because end is used below to compute a
    // length.
    ASSERT_NE(end, std::string::npos);
    std::string shown = out.substr(begin, end - begin);
    // Searching backwards from position 0 can match at the very start alone, so this tests the
    // beginning of the message.
    EXPECT_EQ(shown.rfind("cannot create VLAN \"aaa", 0), 0u);
    EXPECT_NE(shown.find("&lt;"), std::string::npos);
    EXPECT_EQ(shown.find('<'), std::string::npos);
    // One place of the buffer goes to the terminating zero, and the escape takes four characters
    // instead of one. The sum holds because the cut is made before escaping; the other way round
    // the escape could itself be cut in two.
    EXPECT_EQ(shown.size(), kMessageMax - 1 + 3); /* "<" became "&lt;" */
}

} // namespace
