/*
 * liberrtext: error reports of the management commands.
 *
 * A command exports its table `errmsg_data`: pairs (code, message format)
 * with the codes 100, 101, 102, ... in order and no terminator.
 * pr_errmsg(n, ...) formats the message of entry n (code 100 + n) with the
 * further arguments and prints the NG answer on standard output:
 *
 *   <response>
 *    <result>NG</result>
 *    <error>
 *     <errcode>100 + n</errcode>
 *     <errmsg>the formatted message</errmsg>
 *    </error>
 *   </response>
 *
 * with the message escaped as every answer is (arguments may carry outside
 * text; the rule is in common's tarn/xmlwriter.h). It answers n,
 * or -1 without printing anything when n is negative or no table is found.
 *
 * Defining the table: write, at file scope of the program,
 *
 *   ERRTEXT_TABLE = { {100, "..."}, {101, "... %s ..."}, ... };
 *
 * (the macro gives the C++ form `extern "C"` linkage and keeps the symbol
 * visible). Linking the program with liberrtext then exports the table by
 * itself, because the library refers to `errmsg_data`; no -rdynamic is
 * needed. Since the table has no terminator, pr_errmsg cannot check n
 * against its end: the caller passes only numbers its table holds. A
 * program may instead hand its table over with errtext_set_table(), which
 * lets pr_errmsg refuse an n beyond the count.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct errmsg_entry {
    int32_t code;
    const char *msg;
} errmsg_entry_t;

int pr_errmsg(int n, ...);

/* Uses `table` of `count` entries instead of the exported `errmsg_data`
   (a null table goes back to it). Answers 0, or -1 for a negative count. */
int errtext_set_table(const errmsg_entry_t *table, int count);

#ifdef __cplusplus
}
#define ERRTEXT_TABLE \
    extern "C" __attribute__((visibility("default"), used)) const errmsg_entry_t errmsg_data[]
#else
#define ERRTEXT_TABLE \
    __attribute__((visibility("default"), used)) const errmsg_entry_t errmsg_data[]
#endif
