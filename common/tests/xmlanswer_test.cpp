/*
 * Captures what the XML answer functions print to a stream and compares it byte for byte: first
 * the escaping of text, then the success and error envelopes that put escaped text inside fixed
 * tags.
 */
#include "support/capture.h"
#include "tarn/xmlanswer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using tarn::test::capture;

TEST(XmlAnswer, Escaping)
{
    // Each byte that is no part of valid UTF-8 becomes one question mark: the overlong \xc0\xaf
    // gives two, the surrogate \xed\xa0\x80 three and the cut \xe2\x82 two. With `attribute` set,
    // double quotes are escaped as well.
    struct Case {
        const char *in;
        bool attribute;
        const char *out;
    } cases[] = {
        {"office", false, "office"},
        {"VLAN \"v1\" does not exist.", false, "VLAN \"v1\" does not exist."},
        {"a&b", false, "a&amp;b"},
        {"<x>", false, "&lt;x&gt;"},
        {"x</errmsg></error><result>OK", false, "x&lt;/errmsg&gt;&lt;/error&gt;&lt;result&gt;OK"},
        {"say \"hi\"", true, "say &quot;hi&quot;"},
        {"&&", false, "&amp;&amp;"},
        {"", false, ""},
        {"tab\tand\nline", false, "tab\tand\nline"},
        // Whatever a name holds, the answer stays well-formed.
        {"bell\x07" "esc\x1b", false, "bell?esc?"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", false, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"bad\xff\xc3.\xc0\xaf\xed\xa0\x80", false, "bad?" "?.?" "?" "?" "?" "?"},
        {"cut\xe2\x82", false, "cut??"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(capture([&](FILE *f) { tarn::xml::put_escaped(f, c.in, c.attribute); }), c.out) << c.in;
}

constexpr tarn::xml::AnswerStyle kStyle{"  ", "  ", "    "};

TEST(XmlAnswer, Envelopes)
{
    EXPECT_EQ(capture([](FILE *f) { tarn::xml::answer_ok(f, kStyle); }),
              "<response>\n  <result>OK</result>\n</response>\n");
    EXPECT_EQ(capture([](FILE *f) { tarn::xml::answer_ng(f, kStyle, 1202, {"port 5 already exists."}); }),
              "<response>\n  <result>NG</result>\n  <error>\n    <errcode>1202</errcode>\n"
              "    <errmsg>port 5 already exists.</errmsg>\n  </error>\n</response>\n");
    // The pieces are joined into one message and escaped on the way, so the quotes stay and only
    // a<b changes.
    EXPECT_EQ(capture([](FILE *f) { tarn::xml::answer_ng(f, kStyle, 103, {"VLAN \"", "a<b", "\" x."}); }),
              "<response>\n  <result>NG</result>\n  <error>\n    <errcode>103</errcode>\n"
              "    <errmsg>VLAN \"a&lt;b\" x.</errmsg>\n  </error>\n</response>\n");
}

} // namespace
