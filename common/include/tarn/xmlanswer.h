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
 * entity references ("\"" too inside an attribute value); any other byte is
 * written as it is.
 */
#ifndef TARN_XMLANSWER_H
#define TARN_XMLANSWER_H

#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace tarn::xml {

/* Writes `text` to `out`, replacing the characters that XML reserves. */
inline void put_escaped(FILE *out, std::string_view text, bool in_attribute = false)
{
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char *entity = nullptr;
        switch (text[i]) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = in_attribute ? "&quot;" : nullptr; break;
        default: break;
        }
        if (entity) {
            fwrite(text.data() + start, 1, i - start, out);
            fputs(entity, out);
            start = i + 1;
        }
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
