/*
 * Builds XML through a Writer, into a stream or a fixed buffer, and compares the exact text. Calls
 * chain on one writer, which keeps track of the open elements, and end() closes the innermost.
 * Order matters: attributes come before text and children. A call out of order or a full buffer
 * makes ok() false, and later calls print nothing more; complete() also asks that no element is
 * left open. The answer envelopes are built on the same writer.
 */
#include "support/capture.h"
#include "tarn/xmlanswer.h"
#include "tarn/xmlwriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using tarn::test::capture;
using tarn::xml::Style;
using tarn::xml::Writer;

TEST(XmlWriter, Escaping)
{
    // A well-formed sequence for a character XML does not allow gives a single question mark, as
    // the three bytes of U+FFFE do, while malformed input gives one for each byte.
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
        {"tab\tand\nline\rend", false, "tab\tand\nline\rend"},
        // Whatever a name holds, the answer stays well-formed.
        {"bell\x07" "esc\x1b", false, "bell?esc?"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", false, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"bad\xff\xc3.\xc0\xaf\xed\xa0\x80", false, "bad?" "?.?" "?" "?" "?" "?"},
        {"cut\xe2\x82", false, "cut??"},
        // U+FFFE and U+FFFF are no XML characters; their neighbours are.
        {"a\xef\xbf\xbe" "b\xef\xbf\xbf" "c", false, "a?b?c"},
        {"\xef\xbf\xbd\xef\xbf\xbc\xf0\x90\x80\x80", false, "\xef\xbf\xbd\xef\xbf\xbc\xf0\x90\x80\x80"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(capture([&](FILE *f) { tarn::xml::put_escaped(f, c.in, c.attribute); }), c.out) << c.in;
}

TEST(XmlWriter, LinesAndIndents)
{
    const std::string got = capture([](FILE *f) {
        // The first number is the spaces per level, the second the level to start at: Style{2, 2}
        // further down indents its first line by 2 * 2 = 4.
        Writer w(f, Style{2, 0});
        w.start_block("response").leaf("result", "OK").start_block("config");
        // Text calls append to the same line, and textf escapes after formatting, so the & of its
        // format string comes out as &amp; too.
        w.start("command").attribute("type", "a\"<b").text("x ").textf("%d&%s", 7, "y").end();
        w.start("empty").end();
        // An empty block still puts its end tag on a line of its own, unlike the element from
        // start() above.
        w.start_block("none").end();
        w.end().end();
        EXPECT_TRUE(w.complete());
    });
    EXPECT_EQ(got, "<response>\n"
                   "  <result>OK</result>\n"
                   "  <config>\n"
                   "    <command type=\"a&quot;&lt;b\">x 7&amp;y</command>\n"
                   "    <empty></empty>\n"
                   "    <none>\n"
                   "    </none>\n"
                   "  </config>\n"
                   "</response>\n");
    // A fragment that another answer encloses starts at its depth.
    EXPECT_EQ(capture([](FILE *f) { Writer(f, Style{2, 2}).leaf("linkstate", "up"); }),
              "    <linkstate>up</linkstate>\n");
}

TEST(XmlWriter, InlineEmptyAndMarginElements)
{
    const std::string got = capture([](FILE *f) {
        Writer w(f, Style{1, 0});
        w.start_block("response").start_block("ports");
        // Only the inline element itself is indented and ends the line; its children follow each
        // other with no break between them.
        w.start_inline("port").leaf("id", "3").leaff("tag", "%s", "o<n").end();
        w.start_inline("none").end();
        // The unindented leaf starts at the margin without changing the depth, so the next leaf is
        // back at three spaces.
        w.start_block("entry").leaf_unindented("mac_address", "00:11").leaf("age", "5").end();
        w.end();
        // end_empty() closes the element itself, so no end() belongs to it.
        w.start("data").attribute("file", "/tmp/f\"1").end_empty();
        w.end();
        EXPECT_TRUE(w.complete());
    });
    EXPECT_EQ(got, "<response>\n"
                   " <ports>\n"
                   "  <port><id>3</id><tag>o&lt;n</tag></port>\n"
                   "  <none></none>\n"
                   "  <entry>\n"
                   "<mac_address>00:11</mac_address>\n"
                   "   <age>5</age>\n"
                   "  </entry>\n"
                   " </ports>\n"
                   " <data file=\"/tmp/f&quot;1\"/>\n"
                   "</response>\n");
}

TEST(XmlWriter, MisuseStopsTheWriter)
{
    struct Case {
        const char *what;
        void (*misuse)(Writer &);
        // Output up to the misuse; null leaves it unchecked. The start tag stays "<a" because its
        // ">" is held back until content arrives, as an attribute could still follow.
        const char *printed;
    } cases[] = {
        {"end without element", [](Writer &w) { w.end(); }, ""},
        {"text in a block", [](Writer &w) { w.start_block("a").text("x"); }, "<a"},
        {"child of a line element", [](Writer &w) { w.start("a").start("b"); }, "<a"},
        {"late attribute", [](Writer &w) { w.start("a").text("x").attribute("k", "v"); }, "<a>x"},
        {"text outside", [](Writer &w) { w.text("x"); }, ""},
        {"block inside an inline element", [](Writer &w) { w.start_inline("a").start_block("b"); }, "<a"},
        {"empty element after its text", [](Writer &w) { w.start("a").text("x").end_empty(); }, "<a>x"},
        {"empty name", [](Writer &w) { w.start(""); }, ""},
        {"too deep",
         [](Writer &w) {
             // The <= opens one block more than kMaxDepth, and that last one must fail.
             for (int i = 0; i <= Writer::kMaxDepth; ++i)
                 w.start_block("d");
         },
         nullptr},
    };
    for (const auto &c : cases) {
        char buf[4096];
        Writer w(buf, sizeof buf, Style{0, 0});
        c.misuse(w);
        EXPECT_FALSE(w.ok()) << c.what;
        const std::string before = buf;
        // These calls are valid in themselves; they must add nothing because the error stays set.
        w.start("more").text("text").end();
        EXPECT_EQ(std::string(buf), before) << c.what;
        if (c.printed) {
            EXPECT_EQ(before, c.printed) << c.what;
        }
    }
    char buf[64];
    Writer open_left(buf, sizeof buf);
    open_left.start_block("a");
    EXPECT_TRUE(open_left.ok());
    EXPECT_FALSE(open_left.complete());
}

TEST(XmlWriter, BufferIsCutNeverOverrun)
{
    char buf[12];
    std::memset(buf, 'z', sizeof buf);
    // The writer is told of 10 of the 12 bytes, so the last two keep their 'z' unless it writes
    // past its limit.
    Writer w(buf, 10);
    w.leaf("result", "OK");
    EXPECT_FALSE(w.ok());
    // Nine characters and the terminating zero fill the 10 bytes: the cut text is still a C
    // string.
    EXPECT_EQ(std::string(buf), "<result>O");
    EXPECT_EQ(buf[10], 'z');

    char fits[32];
    Writer v(fits, sizeof fits);
    v.leaf("a", "b");
    EXPECT_TRUE(v.complete());
    EXPECT_EQ(std::string(fits), "<a>b</a>\n");
}

TEST(XmlAnswer, Envelopes)
{
    auto ok = [](unsigned unit) {
        return capture([&](FILE *f) {
            Writer w(f, Style{unit, 0});
            tarn::xml::answer_ok(w);
        });
    };
    auto ng = [](unsigned unit, int code, std::initializer_list<std::string_view> message) {
        return capture([&](FILE *f) {
            Writer w(f, Style{unit, 0});
            tarn::xml::answer_ng(w, code, message);
        });
    };
    EXPECT_EQ(ok(2), "<response>\n  <result>OK</result>\n</response>\n");
    EXPECT_EQ(ok(1), "<response>\n <result>OK</result>\n</response>\n");
    EXPECT_EQ(ng(2, 1202, {"port 5 already exists."}),
              "<response>\n  <result>NG</result>\n  <error>\n    <errcode>1202</errcode>\n"
              "    <errmsg>port 5 already exists.</errmsg>\n  </error>\n</response>\n");
    EXPECT_EQ(ng(2, 103, {"VLAN \"", "a<b", "\" x."}),
              "<response>\n  <result>NG</result>\n  <error>\n    <errcode>103</errcode>\n"
              "    <errmsg>VLAN \"a&lt;b\" x.</errmsg>\n  </error>\n</response>\n");
    // With no message pieces the errmsg element is still printed, empty.
    EXPECT_EQ(ng(1, 100, {}),
              "<response>\n <result>NG</result>\n <error>\n  <errcode>100</errcode>\n"
              "  <errmsg></errmsg>\n </error>\n</response>\n");
}

} // namespace
