// tarncheck: checks a running system's bridge database. It walks both
// segments for broken invariants and compares the database with what the NP
// holds, and prints what differs:
//
//   integrity: ok | integrity: <the first broken invariant>
//   np: ok        | np: <one line per difference>, then "np: N differences"
//
// Exit status 0 when everything agrees, 1 when something differs, 2 when
// the database or the NP could not be read.
#include <cstdio>

#include "tarnfdb.h"
#include "tarnfdb_test.h"

namespace {

void print_difference(const char *line, void *) { printf("np: %s\n", line); }

} // namespace

int main()
{
    int status = 0;
    char msg[256];
    const int walked = tarnfdb_check_integrity(msg, sizeof msg);
    if (walked == 0) {
        puts("integrity: ok");
    } else if (walked == -1) {
        printf("integrity: %s\n", msg);
        status = 1;
    } else {
        puts("integrity: the database cannot be read");
        return 2;
    }
    const int differences = tarnfdb_compare_np(print_difference, nullptr);
    if (differences == 0) {
        puts("np: ok");
    } else if (differences > 0) {
        printf("np: %d difference%s\n", differences, differences == 1 ? "" : "s");
        status = 1;
    } else {
        puts("np: the NP cannot be read");
        return 2;
    }
    return status;
}
