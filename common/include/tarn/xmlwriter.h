/*
 * The XML writer every answer, display and report of the system goes
 * through.
 *
 * Layout: one element a line. An element is either a line element, whose
 * text follows its start tag on the same line,
 *
 *     <errcode>1202</errcode>
 *
 * or a block element, whose start and end tags stand on lines of their own
 * with the child elements between them:
 *
 *   <error>
 *     <errcode>1202</errcode>
 *   </error>
 *
 * An inline element stands on one line with its child line elements:
 *
 *   <port><id>3</id><tag>on</tag></port>
 *
 * A line is indented by Style::unit blanks for every level of depth, counted
 * from Style::base (the depth of the first element the writer prints, for a
 * fragment that another program's answer encloses).
 *
 * Escaping, the one rule for every piece of text and attribute value:
 *   - "&", "<" and ">" become "&amp;", "&lt;" and "&gt;"; inside an
 *     attribute value "\"" becomes "&quot;" too;
 *   - what no XML 1.0 document may hold, whatever its escaping, is written
 *     as one "?" each: a control character other than tab, line feed and
 *     carriage return; a byte that does not belong to a well-formed UTF-8
 *     sequence (an overlong form, a surrogate, a value above U+10FFFF, a
 *     cut sequence: each such byte gives one "?"); the characters U+FFFE
 *     and U+FFFF (one "?" for the three bytes);
 *   - every other byte is written as it is.
 * So an answer stays well-formed whatever bytes a user's name holds.
 *
 * Misuse (text in a block element, an attribute after the start tag was
 * closed, an end without an open element, more than kMaxDepth levels, a
 * child inside a line element) stops the writer: it prints nothing more and
 * ok() turns false. Element and attribute names come from the program and
 * are written as given.
 */
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string_view>

namespace tarn::xml {

/* Where the writer's bytes go: a stream, or a buffer that is kept
 * NUL-terminated and never written past its end (what does not fit is cut
 * and truncated() turns true). */
class Sink {
public:
    explicit Sink(std::FILE *out) : file_(out) {}
    Sink(char *buf, std::size_t cap);

    void put(std::string_view bytes);
    bool truncated() const { return truncated_; }
    /* Bytes held in the buffer (0 for a stream). */
    std::size_t size() const { return len_; }

private:
    std::FILE *file_ = nullptr;
    char *buf_ = nullptr;
    std::size_t cap_ = 0;
    std::size_t len_ = 0;
    bool truncated_ = false;
};

/* Whether the escaping rule above writes `text` without a "?" in place of
 * any of it: a reader of the document gets every byte back. */
bool carried(std::string_view text);

/* Writes `text` by the escaping rule above. */
void put_escaped(Sink &out, std::string_view text, bool in_attribute = false);
void put_escaped(std::FILE *out, std::string_view text, bool in_attribute = false);

struct Style {
    unsigned unit = 2; /* blanks per level */
    unsigned base = 0; /* level of the first element */
};

class Writer {
public:
    static constexpr int kMaxDepth = 16;
    static constexpr std::size_t kNameMax = 47;  /* longest element name */
    static constexpr std::size_t kFormatMax = 512; /* longest textf() piece */

    explicit Writer(std::FILE *out, Style style = {}) : sink_(out), style_(style) {}
    Writer(char *buf, std::size_t cap, Style style = {}) : sink_(buf, cap), style_(style) {}
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    /* Opens a line element. */
    Writer &start(std::string_view name) { return open(name, false); }
    /* Opens a block element. */
    Writer &start_block(std::string_view name) { return open(name, true); }
    /* Opens an inline element: its children are line elements written on
     * its own line. */
    Writer &start_inline(std::string_view name) { return open(name, true, true); }
    /* A line element written at the left margin whatever the depth. */
    Writer &leaf_unindented(std::string_view name, std::string_view piece);
    /* Finishes the start tag of the innermost element, so that another
     * writer on the same stream may print its content. */
    Writer &settle()
    {
        if (!failed_)
            close_start_tag();
        return *this;
    }
    /* Closes the element just opened, which has neither text nor children,
     * as an empty element: <name attr="..."/>. */
    Writer &end_empty();
    /* Adds an attribute to the element just opened. */
    Writer &attribute(std::string_view name, std::string_view value);
    /* Adds a piece of text to the open line element. */
    Writer &text(std::string_view piece);
    /* Adds a printf-formatted piece (cut at kFormatMax bytes). */
    Writer &textf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    /* Closes the innermost open element. */
    Writer &end();

    /* A line element with one piece of text. */
    Writer &leaf(std::string_view name, std::string_view piece) { return start(name).text(piece).end(); }
    Writer &leaff(std::string_view name, const char *format, ...) __attribute__((format(printf, 3, 4)));

    /* No misuse so far and nothing cut. */
    bool ok() const { return !failed_ && !sink_.truncated(); }
    /* ok(), and every element closed. */
    bool complete() const { return ok() && depth_ == 0; }
    int depth() const { return depth_; }

private:
    struct Level {
        char name[kNameMax + 1];
        std::size_t len;
        bool block;
        bool inline_; /* children stay on this element's line */
    };

    Writer &open(std::string_view name, bool block, bool inline_ = false);
    bool in_inline() const { return depth_ > 0 && stack_[depth_ - 1].inline_; }
    Writer &vtextf(const char *format, va_list args);
    void close_start_tag();
    void indent(int level);
    Writer &fail();

    Sink sink_;
    Style style_;
    Level stack_[kMaxDepth];
    int depth_ = 0;
    bool tag_open_ = false; /* the innermost start tag still takes attributes */
    bool failed_ = false;
    bool unindented_ = false; /* the next element starts at the margin */
};

} // namespace tarn::xml
