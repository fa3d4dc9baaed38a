// A station learned the way the learner hands it to the bridge database: a
// broadcast IPv4 frame from the station on a port, with the indication the
// NP makes for an address it does not hold yet.
#pragma once

#include <cstdint>
#include <cstring>

#include "nplearn.h"
#include "tarnfdb.h"

namespace tarn::test {

// What tarnfdb_add_dfil_by_learn_ind answers for the station on `port`
// (1-10 or 101-164).
inline int learn_station(tarnfdb_desc_t *d, int port, const uint8_t mac[6])
{
    uint8_t head[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    memcpy(head + 6, mac, 6);
    head[12] = 0x08;
    npc_learn_ind_t ind;
    npc_learn_fill(&ind, port, port <= 10 ? port : port - 90, 0, -1);
    return tarnfdb_add_dfil_by_learn_ind(d, head, &ind);
}

}  // namespace tarn::test
