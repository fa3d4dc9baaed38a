/* A program without a message table: pr_errmsg refuses and prints nothing.
   Exits 0 when that holds. */
#include "errtext.h"

#include <stdio.h>
#include <unistd.h>

int main(void)
{
    int fds[2];
    if (pipe(fds) != 0 || dup2(fds[1], STDOUT_FILENO) < 0)
        return 2;
    close(fds[1]);
    int r = pr_errmsg(0, "x");
    fflush(stdout);
    close(STDOUT_FILENO);
    char byte;
    ssize_t got = read(fds[0], &byte, 1);
    return r == -1 && got == 0 ? 0 : 1;
}
