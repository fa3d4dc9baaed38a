/*
 * The failure answers of a command family as rows: a database code and the
 * form of its message. One function turns a code into its answer.
 */
#pragma once

#include <cstdio>
#include <span>

namespace tarnconfig {

enum class Form {
    Text,     /* the message `before` as it stands */
    Number,   /* `before`, the object's number, `after` */
    NotExist, /* the missing-object answer for the object's number */
};

struct Failure {
    int code;           /* 0: any code no earlier row names */
    Form form;
    const char *before; /* the message, or its part before the number */
    const char *after;  /* Number: the part after it */
};

/* Answers NG for `code` from the first row that names it, or from the row
 * with code 0; `number` is the object the sentence names. */
void answer_failure(FILE *out, std::span<const Failure> rows, int code, long number);

} // namespace tarnconfig
