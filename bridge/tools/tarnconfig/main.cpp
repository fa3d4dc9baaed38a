/*
 * tarnconfig: performs one bridge configuration change given as a command
 * sentence in its arguments and prints the answer. The exit status is 0
 * whatever happened; the answer carries the outcome.
 */
#include "invocation.h"

#include <cstdio>

int main(int argc, char **argv)
{
    tarnconfig::run(argc, argv, stdout);
    fflush(stdout);
    return 0;
}
