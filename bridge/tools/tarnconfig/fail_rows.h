/*
 * Failure answers as rows: a command lists, for the codes the library may
 * give, the answer each code gets, and one call prints the row that matches
 * (the last row, code 0, stands for every other code). Whatever the row, the
 * library's code is the errcode.
 */
#ifndef TARNCONFIG_FAIL_ROWS_H
#define TARNCONFIG_FAIL_ROWS_H

#include <cstdint>
#include <cstdio>
#include <initializer_list>

namespace tarnconfig {

struct FailRow {
    uint32_t code;      /* the library's code; 0 for any other */
    const char *format; /* message with up to three %d, or null ... */
    int a = 0, b = 0, c = 0;
};

/* ... null: the missing-object answer of the code, for the number `a`. */
inline FailRow missing(uint32_t code, int number) { return FailRow{code, nullptr, number}; }

void answer_failure(FILE *out, uint32_t code, std::initializer_list<FailRow> rows);

} // namespace tarnconfig

#endif
