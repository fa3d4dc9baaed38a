// tarncheck: checks a running system's bridge database. It walks both
// segments for broken invariants, compares the database object by object
// with what the NP holds and with what the configuration command has told
// the registry and the link table, and prints what differs:
//
//   integrity: ok | integrity: <the first broken invariant>
//   np: ok        | np: <one line per difference>, then "np: N differences"
//   registry: ok  | registry: <one line per difference>, then "registry: N differences"
//   linktab: ok   | linktab: <one line per difference>, then "linktab: N differences"
//
// tarncheck --repair makes the NP, the registry and the link table agree
// with the database again: it prints the same lines, each difference found
// being put right as it is found (objects the NP lacks or holds otherwise
// are sent with the operations' NP steps, objects only the NP holds are
// removed, registrations and link-table records are rewritten), and ends
// each party's lines with "<party>: N differences repaired", or "<party>: N
// differences, M left" when some could not be put right. A database that
// breaks an invariant is not repaired from: "repair: refused".
//
// Exit status 0 when everything agrees (after a repair, when everything
// agrees now), 1 when something differs (or is left), 2 when the database
// or the NP could not be read.
#include <cstdio>
#include <cstring>

#include "parties.h"
#include "tarnfdb.h"
#include "tarnfdb_test.h"

namespace {

// Prints one difference with the NP and counts it.
void print_difference(const char *line, void *ctx)
{
    printf("np: %s\n", line);
    ++*static_cast<int *>(ctx);
}

const char *plural(int n) { return n == 1 ? "" : "s"; }

// The closing line of one party; true when it agrees now.
bool close(const char *party, int found, int left, bool repair)
{
    if (found == 0)
        printf("%s: ok\n", party);
    else if (!repair)
        printf("%s: %d difference%s\n", party, found, plural(found));
    else if (left == 0)
        printf("%s: %d difference%s repaired\n", party, found, plural(found));
    else
        printf("%s: %d difference%s, %d left\n", party, found, plural(found), left);
    return repair ? left == 0 : found == 0;
}

} // namespace

int main(int argc, char **argv)
{
    const bool repair = argc == 2 && strcmp(argv[1], "--repair") == 0;
    if (argc > 2 || (argc == 2 && !repair)) {
        fprintf(stderr, "usage: tarncheck [--repair]\n");
        return 2;
    }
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
    if (repair && status != 0) {
        puts("repair: refused, the database breaks an invariant");
        return 1;
    }

    int found = 0;
    const int np = repair ? tarnfdb_repair_np(print_difference, &found)
                          : tarnfdb_compare_np(print_difference, &found);
    if (np < 0) {
        puts("np: the NP cannot be read");
        return 2;
    }
    if (!close("np", found, np, repair))
        status = 1;

    if (!read_told()) {
        puts("registry: the database cannot be read");
        return 2;
    }
    // A party is checked again after its repair: what is still found is left.
    found = check_registry(repair);
    if (!close("registry", found, repair && found ? check_registry(false, false) : found, repair))
        status = 1;
    found = check_linktab(repair);
    if (!close("linktab", found, repair && found ? check_linktab(false, false) : found, repair))
        status = 1;
    return status;
}
