/*
 * The XML answer that commands print on standard output:
 *
 *   <response>
 *   <ri><result>OK</result>                  or   <ri><result>NG</result>
 *   </response>                                    <ei><error>
 *                                                  <fi><errcode>CODE</errcode>
 *                                                  <fi><errmsg>MESSAGE</errmsg>
 *                                                  <ei></error>
 *                                                  </response>
 *
 * where <ri>, <ei> and <fi> are the indents of the command family. Every piece
 * of text that enters an answer goes through put_escaped, so a name a user
 * typed can never close an element or open a new one: "&", "<" and ">" become
 * entity references ("\"" too inside an attribute value). Bytes that no XML
 * document may hold whatever their escaping (control characters other than
 * tab, line feed and carriage return, and bytes that are not well-formed
 * UTF-8) are written as "?", so an answer stays well-formed whatever a name
 * holds; any other byte is written as it is.
 */
#ifndef TARN_XMLANSWER_H
#define TARN_XMLANSWER_H

#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace tarn::xml {

/* Length of the well-formed UTF-8 sequence that starts at text[i], or 0. */
inline size_t utf8_length(std::string_view text, size_t i)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = b(i);
    size_t n;
    unsigned lo = 0x80, hi = 0xBF; /* allowed range of the second byte */
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;       /* no overlong forms */
        if (c == 0xED) hi = 0x9F;       /* no surrogates */
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;       /* nothing above U+10FFFF */
    } else {
        return 0;
    }
    if (i + n > text.size() || b(i + 1) < lo || b(i + 1) > hi)
        return 0;
    for (size_t k = 2; k < n; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF)
            return 0;
    return n;
}

/* Writes `text` to `out`, replacing the characters that XML reserves. */
inline void put_escaped(FILE *out, std::string_view text, bool in_attribute = false)
{
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const char *entity = nullptr;
        size_t len = 1;
        switch (c) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = in_attribute ? "&quot;" : nullptr; break;
        case '\t': case '\n': case '\r': break;
        default:
            if (c < 0x20 || (c >= 0x80 && (len = utf8_length(text, i)) == 0)) {
                entity = "?";
                len = 1;
            }
            break;
        }
        if (entity) {
            fwrite(text.data() + start, 1, i - start, out);
            fputs(entity, out);
            start = i + len;
        }
        i += len;
    }
    fwrite(text.data() + start, 1, text.size() - start, out);
}

/* The indents of one command family's answer. */
struct AnswerStyle {
    const char *result_indent; /* before <result> */
    const char *error_indent;  /* before <error> and </error> */
    const char *field_indent;  /* before <errcode> and <errmsg> */
};

inline void answer_ok(FILE *out, const AnswerStyle &s)
{
    fprintf(out, "<response>\n%s<result>OK</result>\n</response>\n", s.result_indent);
}

/*
 * The failure answer. The message is given in pieces that are written one
 * after the other, each escaped, so a long word needs no buffer.
 */
inline void answer_ng(FILE *out, const AnswerStyle &s, int code,
                      std::initializer_list<std::string_view> message)
{
    fprintf(out, "<response>\n%s<result>NG</result>\n%s<error>\n%s<errcode>%d</errcode>\n%s<errmsg>",
            s.result_indent, s.error_indent, s.field_indent, code, s.field_indent);
    for (std::string_view piece : message)
        put_escaped(out, piece);
    fprintf(out, "</errmsg>\n%s</error>\n</response>\n", s.error_indent);
}

} // namespace tarn::xml

#endif
