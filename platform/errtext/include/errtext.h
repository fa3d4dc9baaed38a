/*
 * liberrtext: error reports of the management commands. A command exports
 * its table `errmsg_data`: pairs (code, message format) with the codes 100,
 * 101, 102, ... in order and no terminator; pr_errmsg(n, ...) reports the
 * message of code 100 + n formatted with the further arguments.
 */
#ifndef ERRTEXT_H
#define ERRTEXT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct errmsg_entry {
    int32_t code;
    const char *msg;
} errmsg_entry_t;

int pr_errmsg(int n, ...);

#ifdef __cplusplus
}
#endif

#endif
