/*
 * wrensbp: a bridge port's admin or link state set through libwrenctl, as
 * the link manager sets it; for the main job and by hand. A plain C program
 * on the library's header.
 *
 *   wrensbp admin|link <0|1> <bridge port> [<blade>]
 *
 * Prints "wren_sbpadmin(...) = N" or "wren_sbplink(...) = N"; exit status 0
 * when N is 0, 1 otherwise, 2 for a usage error.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "wrenctl.h"

int main(int argc, char **argv)
{
    if (argc < 4 || argc > 5 || (strcmp(argv[1], "admin") != 0 && strcmp(argv[1], "link") != 0)) {
        fputs("usage: wrensbp admin|link <0|1> <bridge port> [<blade>]\n", stderr);
        return 2;
    }
    const int admin = strcmp(argv[1], "admin") == 0;
    const int flag = atoi(argv[2]), port = atoi(argv[3]);
    const int blade = argc == 5 ? atoi(argv[4]) : 0;
    const int rc = admin ? wren_sbpadmin(flag, port, blade) : wren_sbplink(flag, port, blade);
    printf("wren_sb%s(%d, %d, %d) = %d\n", admin ? "padmin" : "plink", flag, port, blade, rc);
    return rc == 0 ? 0 : 1;
}
