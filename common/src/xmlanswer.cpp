/*
 * Writes a complete response element through a Writer, either a bare OK or an NG with its error
 * code and message.
 */
#include "tarn/xmlanswer.h"

namespace tarn::xml {

void answer_ok(Writer &w)
{
    w.start_block("response").leaf("result", "OK").end();
}

void answer_ng(Writer &w, int code, std::initializer_list<std::string_view> message)
{
    w.start_block("response").leaf("result", "NG").start_block("error");
    w.leaff("errcode", "%d", code).start("errmsg");
    for (std::string_view piece : message)
        w.text(piece);
    w.end().end().end();
}

} // namespace tarn::xml
