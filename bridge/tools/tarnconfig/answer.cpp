/*
 * Turns the results of the command handlers into the text a user sees, nearly all of it as XML
 * written through one shared style. Failures end in answer_ng_pieces, either directly or through
 * answer_ng, so there is a single place where an errmsg is handed to the writer. The wording for
 * missing objects, ranges and invalid words is looked up by answer code in constant tables, and a
 * code without an entry still gets a plainer answer. Nothing is kept between calls; each call
 * builds its own writer on the stream it is given.
 */
#include "answer.h"

#include "tarn/xmlanswer.h"

#include <cstdarg>
#include <initializer_list>
#include <iterator>

namespace tarnconfig {

namespace {

/* tarnconfig indents its answers by two blanks a level. */
constexpr tarn::xml::Style kStyle{2, 0};

// The message is passed on as separate pieces, so names and words of any length need no buffer
// here and are not cut at kMessageMax.
void answer_ng_pieces(FILE *out, int code, std::initializer_list<std::string_view> message)
{
    tarn::xml::Writer w(out, kStyle);
    tarn::xml::answer_ng(w, code, message);
}

/* Object words of the missing-object answers, codes 101-110. */
constexpr const char *kObjectWords[] = {
    "blade",            /* 101 */
    "port",             /* 102 */
    "VLAN",             /* 103 */
    "SVLD",             /* 104 */
    "fdb",              /* 105 */
    "stream",           /* 106 */
    "queue",            /* 107 */
    "ether",            /* 108 */
    "classify profile", /* 109 */
    "classify action",  /* 110 */
};
// The index is the code less 101, so 103 gives entry 2, "VLAN". The words must therefore stay in
// code order without gaps.
constexpr int kFirstObjectCode = 101;

struct RangeMessage {
    int code;
    const char *format; /* one %lld: the value, divided by `divisor` */
    int divisor;
};

// Found by code, so order and gaps do not matter. The ranges are wording only: nothing is checked
// here, and a limit changed where it is tested must be changed in its text too.
constexpr RangeMessage kRangeMessages[] = {
    {201, "VLAN id %lld out of range. Valid range is 1-4094.", 1},
    {202, "PVID %lld out of range. Valid range is 0, 1-4094.", 1},
    {203, "aging %lld out of range. Valid range is 60-1000000.", 1},
    {204, "tagtype %lld out of range. Valid range is 0-ffff.", 1},
    {205, "learning limit %lld out of range. Valid range is 2-2048.", 1},
    {206, "port %lld out of range. Valid range is 1-4.", 1},
    {207, "stream %lld out of range. Valid range is 1-256", 1},
    {208, "class %lld out of range. Valid range is 0-7", 1},
    {209, "rate %lld is out of range. Valid range 64-100000.", 1000}, /* shown in kbit/s */
    {210, "queue size %lld is out of range. Valid range under 4194304.\n", 1},
    {211, "burst %lld is out of range. Valid range 80-32000.", 1},
    {212, "protocol group %lld is out of range.", 1},
    {213, "ether type %lld is out of range.", 1},
    {214, "mirror id %lld is out of range.", 1},
    {215, "mirror source type %lld is out of range.", 1},
    {216, "mirror source id %lld is out of range.", 1},
    {217, "mirror destination port %lld is out of range.", 1},
    {218, "stream priority %lld is out of range. Valid range is 0-7", 1},
};

struct InvalidMessage {
    int code;
    const char *before; /* text before the word */
    const char *after;  /* text after it */
};

// Codes 314 and 315 have no entry, so answer_invalid shows the bare word for them.
constexpr InvalidMessage kInvalidMessages[] = {
    {301, "aftype \"", "\" invalid."},
    {302, "ingfil \"", "\" invalid."},
    {303, "accepttag \"", "\" invalid."},
    {304, "acceptptag \"", "\" invalid."},
    {305, "aging \"", "\" invalid."},
    {306, "sldbkr \"", "\" invalid."},
    {307, "VLAN id \"", "\" invalid."},
    {308, "tag \"", "\" invalid."},
    {309, "tagtype \"", "\" invalid."},
    {310, "simple loop detection \"", "\" invalid."},
    {311, "learning limit \"", "\" invalid."},
    {312, "mac address \"", "\" invalid."},
    {313, "cannot specify reserved mac address \"", "\"."},
    {316, "protocol group \"", "\" invalid."},
    {317, "ether type \"", "\" invalid."},
    {318, "mirror id  \"", "\" invalid."},
    {319, "mirror source type  \"", "\" invalid."},
    {320, "mirror source id  \"", "\" invalid."},
    {321, "mirror destination port  \"", "\" invalid."},
    {322, "VLAN name \"", "\" invalid."},
};

} // namespace

void answer_ok(FILE *out)
{
    tarn::xml::Writer w(out, kStyle);
    tarn::xml::answer_ok(w);
}

void answer_ng(FILE *out, int code, std::string_view message)
{
    answer_ng_pieces(out, code, {message});
}

void answer_ngf(FILE *out, int code, const char *format, ...)
{
    char message[kMessageMax];
    va_list ap;
    va_start(ap, format);
    int len = vsnprintf(message, sizeof message, format, ap);
    va_end(ap);
    // A formatting error gives a negative length, which would become a huge size_t below; it is
    // answered with an empty message instead.
    if (len < 0)
        len = 0;
    // vsnprintf returns the length the whole text would have had. For 300 characters only 255 are
    // in the buffer, so `kept` must be 255 or the view would reach past it.
    size_t kept = static_cast<size_t>(len) < sizeof message ? static_cast<size_t>(len) : sizeof message - 1;
    answer_ng(out, code, std::string_view(message, kept));
}

void answer_not_exist(FILE *out, int code, const char *name, long number)
{
    /* A code outside the table names no particular kind of object. */
    const char *object = "object";
    // Both bounds guard the table index; code 111, for example, keeps the word "object".
    if (code >= kFirstObjectCode && code < kFirstObjectCode + static_cast<int>(std::size(kObjectWords)))
        object = kObjectWords[code - kFirstObjectCode];
    if (!name) {
        // Enough for the blank, the sign, the 19 digits of a 64-bit number and the NUL.
        char digits[24];
        snprintf(digits, sizeof digits, " %ld", number);
        answer_ng_pieces(out, code, {object, digits, " does not exist."});
    } else if (name[0] >= '0' && name[0] <= '9') {
        // The name 12ab gives VLAN 12ab does not exist, without quotes; office is quoted, and so
        // is an empty name.
        answer_ng_pieces(out, code, {object, " ", name, " does not exist."});
    } else {
        answer_ng_pieces(out, code, {object, " \"", name, "\" does not exist."});
    }
}

void answer_out_of_range(FILE *out, int code, int64_t value)
{
    char message[kMessageMax];
    const char *format = "%lld"; /* a code outside the table shows the value itself */
    int divisor = 1;
    for (const auto &m : kRangeMessages) {
        if (m.code == code) {
            format = m.format;
            divisor = m.divisor;
            break;
        }
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format comes from the table, which the compiler cannot check, so each entry must take
    // exactly one %lld. The division drops the remainder: with code 209 a value of 63999 is shown
    // as 63.
    snprintf(message, sizeof message, format, static_cast<long long>(value / divisor));
#pragma GCC diagnostic pop
    answer_ng(out, code, message);
}

void answer_invalid(FILE *out, int code, std::string_view word)
{
    for (const auto &m : kInvalidMessages) {
        if (m.code == code) {
            answer_ng_pieces(out, code, {m.before, word, m.after});
            return;
        }
    }
    answer_ng(out, code, word);
}

// Plain text instead of an XML answer, so a handler that calls this returns without giving another
// answer.
void no_more_argument(FILE *out)
{
    fputs("no more argument\n", out);
}

} // namespace tarnconfig
