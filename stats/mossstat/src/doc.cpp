// The response document: its frame, its elements, the result block, and
// the dispatch of one run's words to a target.

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ms.h"
#include "tarn/numread.h"

namespace ms {

uint32_t ms_flags = 0;

namespace {

// The attribute text after each value element's name.
const char *const type_int = " type=\"int\"";
const char *const type_counter = " type=\"counter\"";
const char *const type_counter64 = " type=\"counter64\"";
const char *const type_counterHL = " type=\"counterHL\"";
const char *const type_rate = " type=\"rate\"";

// Each text starts with its own blank, so value() can set it straight after the element name.
// Type::none gives an empty text and the tag stays bare.
const char *attribute(Type t)
{
    switch (t) {
    case Type::int_: return type_int;
    case Type::counter: return type_counter;
    case Type::counter64: return type_counter64;
    case Type::counterHL: return type_counterHL;
    case Type::rate: return type_rate;
    case Type::none: break;
    }
    return "";
}

// Twelve blanks, the widest indentation there is. begin() and end() take a view of the first `sp`
// of them, so `sp` must lie between 0 and 12.
constexpr char kBlanks[] = "            ";

}  // namespace

void Doc::raw(const char *text)
{
    sink_.put(text);
}

// The name is kept as a pointer until end() writes the closing tag, so the caller's text has to
// live that long; string literals do.
void Doc::begin(int sp, const char *name)
{
    sink_.put(std::string_view(kBlanks, static_cast<std::size_t>(sp)));
    sink_.put("<");
    sink_.put(name);
    sink_.put(">\n");
    // Nesting has to stay within kMaxDepth: a deeper element is written but not remembered, and
    // end() would then close its parent.
    if (depth_ < kMaxDepth)
        open_[depth_++] = Open{name, sp};
}

void Doc::end()
{
    if (depth_ == 0)
        return;
    const Open &o = open_[--depth_];
    sink_.put(std::string_view(kBlanks, static_cast<std::size_t>(o.sp)));
    sink_.put("</");
    sink_.put(o.name);
    sink_.put(">\n");
}

// A caller notes depth() before it opens elements and hands it back here to undo just its own. A
// depth at or above the present one closes nothing.
void Doc::close_to(int depth)
{
    while (depth_ > depth)
        end();
}

// The value is formatted first, cut at 63 characters, and goes into the line unescaped, so it is
// meant for numbers and not for a user's text.
void Doc::value(int sp, const char *name, Type t, const char *fmt, ...)
{
    char v[64];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(v, sizeof v, fmt, ap);
    va_end(ap);
    char line[160];
    std::snprintf(line, sizeof line, "%.*s<%s%s>%s</%s>\n", sp, kBlanks, name, attribute(t), v, name);
    sink_.put(line);
}

// Only the tags pass through the small line buffer. The value goes to the sink directly, so its
// length is not bound by the 64 bytes.
void Doc::text(int sp, const char *name, const char *value)
{
    char line[64];
    std::snprintf(line, sizeof line, "%.*s<%s>", sp, kBlanks, name);
    sink_.put(line);
    tarn::xml::put_escaped(sink_, value);
    std::snprintf(line, sizeof line, "</%s>\n", name);
    sink_.put(line);
}

void ms_header(Doc &d)
{
    d.raw("<response>\n");
}

// Codes without a case of their own, such as MOSSSTAT_E_NOTUSED and MOSSSTAT_E_MAINTE, share the
// last message; the number in errcode still tells them apart.
const char *ms_message(int code)
{
    switch (code) {
    case MOSSSTAT_E_IO: return "mossstat:I/O error";
    case MOSSSTAT_E_NORES: return "mossstat:no resource";
    case MOSSSTAT_E_PARAM: return "mossstat:parameter error";
    default: return "mossstat:unknown error";
    }
}

void ms_result(int code, Doc &d)
{
    // Whatever a failed target left open is closed first, innermost first.
    d.close_to(0);
    if (code == 0) {
        d.raw(" <result>OK</result>\n");
    } else {
        char block[160];
        std::snprintf(block, sizeof block,
                      " <result>NG</result>\n <error>\n  <errcode%s>%d</errcode>\n"
                      "  <errmsg>%s</errmsg>\n </error>\n",
                      type_int, code, ms_message(code));
        d.raw(block);
    }
    d.raw("</response>\n");
}

// On false `*v` is left as it was, so a caller's preset value survives.
bool ms_read_int(const char *word, int *v)
{
    auto n = tarn::read_dec(word);
    if (!n)
        return false;
    *v = *n;
    return true;
}

// Both parts are truncated, not rounded: 2 of 3 blocks gives p = 200, integer 66, remainder 2 and
// hundredths 200 / 3 = 66, printed as 66.66.
void percent(uint32_t part, uint32_t whole, uint64_t *integer, uint64_t *hundredths)
{
    // In 64 bits: part x 100 never overflows; a pool of no blocks is 0.00.
    if (whole == 0) {
        *integer = 0;
        *hundredths = 0;
        return;
    }
    const uint64_t p = uint64_t{part} * 100;
    *integer = p / whole;
    *hundredths = ((p - uint64_t{whole} * *integer) * 100) / whole;
}

void ms_document(const Target *targets, std::size_t n, int argc, Args argv, char *buf,
                 std::size_t cap)
{
    Doc d(buf, cap);
    ms_header(d);
    // Stays in force when there is no word or no row matches; a target that runs replaces it with
    // its own result.
    int code = MOSSSTAT_E_PARAM;
    if (argc >= 1) {
        for (std::size_t i = 0; i < n; ++i) {
            if (std::strcmp(argv[0], targets[i].word) == 0) {
                code = targets[i].run(argc - 1, argv + 1, d);
                break;
            }
        }
    }
    // Data a target wrote before it failed stays in the document, ahead of the NG block.
    ms_result(code, d);
}

void ms_fallback(char *buf, std::size_t cap)
{
    Doc d(buf, cap);
    ms_header(d);
    ms_result(MOSSSTAT_E_NORES, d);
}

}  // namespace ms
