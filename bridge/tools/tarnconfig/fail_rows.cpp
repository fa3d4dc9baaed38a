/*
 * Prints the answer of the first row whose code matches or is 0, so a code-0 row hides any after
 * it, and a list without one may print nothing.
 */
#include "fail_rows.h"

#include "answer.h"

namespace tarnconfig {

void answer_failure(FILE *out, uint32_t code, std::initializer_list<FailRow> rows)
{
    const int errcode = static_cast<int>(code);
    for (const FailRow &r : rows) {
        if (r.code != 0 && r.code != code)
            continue;
        if (!r.format)
            return answer_not_exist(out, errcode, nullptr, r.a);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        return answer_ngf(out, errcode, r.format, r.a, r.b, r.c);
#pragma GCC diagnostic pop
    }
}

} // namespace tarnconfig
