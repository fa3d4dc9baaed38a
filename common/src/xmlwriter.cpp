/*
 * Streams indented XML to a FILE or a bounded buffer, escaping text and attribute values on the
 * way. Open elements sit on a stack of fixed depth. A start tag stays open after open() so that
 * attributes can follow, and the next child, text or end() closes it. An element takes either
 * children (a block) or text, not both. The first misuse sets failed_, after which the building
 * calls write nothing, so a chain can run on without a check at each step.
 */
#include "tarn/xmlwriter.h"

#include <cstdarg>
#include <cstring>

namespace tarn::xml {

namespace {

/* Length of the well-formed UTF-8 sequence that starts at text[i], or 0. */
std::size_t utf8_length(std::string_view text, std::size_t i)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = b(i);
    std::size_t n;
    unsigned lo = 0x80, hi = 0xBF; /* allowed range of the second byte */
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0; /* no overlong forms */
        if (c == 0xED)
            hi = 0x9F; /* no surrogates */
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            lo = 0x90;
        if (c == 0xF4)
            hi = 0x8F; /* nothing above U+10FFFF */
    } else {
        return 0;
    }
    // The length test comes first so that no byte past the end is read. ED A0 80, which would be
    // U+D800, fails here because A0 is above 9F.
    if (i + n > text.size() || b(i + 1) < lo || b(i + 1) > hi)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF)
            return 0;
    return n;
}

/* U+FFFE and U+FFFF: EF BF BE and EF BF BF. */
bool is_noncharacter(std::string_view text, std::size_t i, std::size_t len)
{
    // A length of 3 guarantees that the two following bytes exist.
    return len == 3 && static_cast<unsigned char>(text[i]) == 0xEF &&
           static_cast<unsigned char>(text[i + 1]) == 0xBF &&
           static_cast<unsigned char>(text[i + 2]) >= 0xBE;
}

} // namespace

Sink::Sink(char *buf, std::size_t cap) : buf_(buf), cap_(cap)
{
    // With no capacity there is no room even for the terminator, so buf_ is not touched.
    if (cap_ > 0)
        buf_[0] = '\0';
    else
        truncated_ = true;
}

void Sink::put(std::string_view bytes)
{
    if (file_) {
        std::fwrite(bytes.data(), 1, bytes.size(), file_);
        return;
    }
    if (cap_ == 0)
        return;
    // One byte is kept for the terminator, so len_ never passes cap_ - 1. With cap_ 8 and len_ 5
    // the room is 2: "abc" stores "ab" and sets truncated_.
    std::size_t room = cap_ - 1 - len_;
    std::size_t n = bytes.size();
    if (n > room) {
        n = room;
        truncated_ = true;
    }
    std::memcpy(buf_ + len_, bytes.data(), n);
    len_ += n;
    buf_[len_] = '\0';
}

// True when put_escaped() would write the text without putting "?" in place of anything; both
// apply the same tests.
bool carried(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t len = 1;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
        if (c >= 0x80) {
            len = utf8_length(text, i);
            if (len == 0 || is_noncharacter(text, i, len))
                return false;
        }
        i += len;
    }
    return true;
}

void put_escaped(Sink &out, std::string_view text, bool in_attribute)
{
    // Start of the run not yet written. Plain bytes collect and go out in one piece before the
    // next entity: "a<b" is put as "a", "&lt;", "b".
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const char *entity = nullptr;
        std::size_t len = 1;
        switch (c) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = in_attribute ? "&quot;" : nullptr; break;
        case '\t': case '\n': case '\r': break;
        default:
            if (c < 0x20) {
                entity = "?";
            } else if (c >= 0x80) {
                len = utf8_length(text, i);
                // A malformed sequence costs one byte only, so what follows is judged afresh: E2
                // followed by "(" gives "?(". A noncharacter is replaced whole, three bytes by one
                // "?".
                if (len == 0)
                    len = 1, entity = "?";
                else if (is_noncharacter(text, i, len))
                    entity = "?";
            }
            break;
        }
        if (entity) {
            out.put(text.substr(start, i - start));
            out.put(entity);
            start = i + len;
        }
        i += len;
    }
    out.put(text.substr(start));
}

void put_escaped(std::FILE *out, std::string_view text, bool in_attribute)
{
    Sink sink(out);
    put_escaped(sink, text, in_attribute);
}

Writer &Writer::fail()
{
    failed_ = true;
    return *this;
}

void Writer::indent(int level)
{
    static constexpr char kBlanks[] = "                                ";
    // Deep levels can need more blanks than kBlanks holds, so they go out in chunks; the - 1
    // leaves out its terminator.
    std::size_t n = style_.unit * (style_.base + static_cast<unsigned>(level));
    while (n > 0) {
        std::size_t k = n < sizeof kBlanks - 1 ? n : sizeof kBlanks - 1;
        sink_.put({kBlanks, k});
        n -= k;
    }
}

void Writer::close_start_tag()
{
    if (!tag_open_)
        return;
    // A newline goes only after a block that is not inline. Elsewhere it would become part of the
    // content.
    const Level &l = stack_[depth_ - 1];
    sink_.put(l.block && !l.inline_ ? ">\n" : ">");
    tag_open_ = false;
}

Writer &Writer::open(std::string_view name, bool block, bool inline_)
{
    if (failed_)
        return *this;
    // All refusals come before any output, so a refused element leaves no partial tag. The length
    // limit also bounds the copy into Level::name.
    if (depth_ == kMaxDepth || name.empty() || name.size() > kNameMax)
        return fail();
    if (depth_ > 0 && !stack_[depth_ - 1].block)
        return fail();
    const bool inside_inline = in_inline();
    if (inside_inline && block)
        return fail();
    // Has to run before the push below, because it looks at the top of the stack, which must still
    // be the parent.
    close_start_tag();
    if (!inside_inline && !unindented_)
        indent(depth_);
    unindented_ = false;
    sink_.put("<");
    sink_.put(name);
    Level &l = stack_[depth_++];
    // The name is copied because end() writes it again, when the caller's string may be gone.
    std::memcpy(l.name, name.data(), name.size());
    l.len = name.size();
    l.block = block;
    l.inline_ = inline_;
    tag_open_ = true;
    return *this;
}

Writer &Writer::attribute(std::string_view name, std::string_view value)
{
    if (failed_)
        return *this;
    if (!tag_open_)
        return fail();
    sink_.put(" ");
    sink_.put(name);
    sink_.put("=\"");
    put_escaped(sink_, value, true);
    sink_.put("\"");
    return *this;
}

Writer &Writer::text(std::string_view piece)
{
    if (failed_)
        return *this;
    if (depth_ == 0 || stack_[depth_ - 1].block)
        return fail();
    close_start_tag();
    put_escaped(sink_, piece);
    return *this;
}

Writer &Writer::vtextf(const char *format, va_list args)
{
    char piece[kFormatMax + 1];
    int n = std::vsnprintf(piece, sizeof piece, format, args);
    if (n < 0)
        n = 0;
    // vsnprintf returns the length the full text would have had, so longer output is cut to
    // kFormatMax. An encoding error counts as empty text, which still closes the start tag.
    std::size_t len = static_cast<std::size_t>(n) < sizeof piece ? static_cast<std::size_t>(n) : kFormatMax;
    return text({piece, len});
}

Writer &Writer::textf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vtextf(format, args);
    va_end(args);
    return *this;
}

Writer &Writer::leaff(std::string_view name, const char *format, ...)
{
    start(name);
    va_list args;
    va_start(args, format);
    vtextf(format, args);
    va_end(args);
    return end();
}

Writer &Writer::end()
{
    if (failed_)
        return *this;
    if (depth_ == 0)
        return fail();
    const Level &l = stack_[depth_ - 1];
    close_start_tag();
    if (l.block && !l.inline_)
        indent(depth_ - 1);
    sink_.put("</");
    sink_.put({l.name, l.len});
    // Popped before in_inline() is asked, so the line break depends on the elements still open and
    // not on the one just ended.
    --depth_;
    sink_.put(in_inline() ? ">" : ">\n");
    return *this;
}

Writer &Writer::end_empty()
{
    if (failed_)
        return *this;
    // An open tag means nothing has gone into the element yet. After a child or any text, even an
    // empty piece, the short form is refused.
    if (!tag_open_)
        return fail();
    tag_open_ = false;
    --depth_;
    sink_.put(in_inline() ? "/>" : "/>\n");
    return *this;
}

Writer &Writer::leaf_unindented(std::string_view name, std::string_view piece)
{
    if (failed_)
        return *this;
    if (in_inline())
        return fail();
    // Holds for one element: open() skips the indentation and clears the flag.
    unindented_ = true;
    return leaf(name, piece);
}

} // namespace tarn::xml
