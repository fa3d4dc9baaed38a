// tarninit: creates and clears the bridge database at start-up.
#include <cstdio>

#include "tarnfdb.h"

int main()
{
    int caps[3] = {200, 64, 2048};
    if (tarnfdb_init(caps) < 0)
        puts("tarnfdb_init : fail");
    return 0;
}
