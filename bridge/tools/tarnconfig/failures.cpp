/*
 * Answers a code from the first row that names it or has code 0, so a code-0 row belongs last; the
 * caller's number shows only in the Number and NotExist forms.
 */
#include "failures.h"

#include "answer.h"

namespace tarnconfig {

void answer_failure(FILE *out, std::span<const Failure> rows, int code, long number)
{
    for (const Failure &f : rows) {
        if (f.code != code && f.code != 0)
            continue;
        switch (f.form) {
        case Form::Text:
            return answer_ng(out, code, f.before);
        case Form::Number:
            return answer_ngf(out, code, "%s%ld%s", f.before, number, f.after);
        case Form::NotExist:
            return answer_not_exist(out, code, nullptr, number);
        }
    }
    answer_ng(out, code, ""); /* only a table without its code-0 row gets here */
}

} // namespace tarnconfig
