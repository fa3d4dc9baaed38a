// The target vif: an L3 virtual interface's frames and discards.

#include "ms.h"

namespace ms {

// Prints the frame and discard counts of one L3 interface, whose number must not be 0 or above 64.
// The number is checked before the NP is asked, and the document is begun only once the reply has
// been read, so a failing call writes nothing to it.
int ms_vif(int argc, Args argv, Doc &d)
{
    int vif = 0;
    if (argc < 1 || !ms_read_int(argv[0], &vif) || vif == 0 || vif > 64)
        return MOSSSTAT_E_PARAM;
    NpCall np;
    if (int e = np.open())
        return e;
    // Without a command the error is one of resources, otherwise one of the exchange.
    if (np.send(npc_mk_get_l3_statis(vif)) != 0)
        return np.cmd() ? MOSSSTAT_E_IO : MOSSSTAT_E_NORES;
    const npc_l3_statis_t *s = nullptr;
    if (npc_rd_get_l3_statis(np.cmd(), &s) != 0 || !s)
        return MOSSSTAT_E_IO;
    d.begin(1, "data");
    d.begin(2, "interface");
    d.value(3, "number", Type::int_, "%d", vif);
    d.begin(4, "receive");
    d.value(5, "inFrames", Type::counter, "%lu", static_cast<unsigned long>(s->inFrames));
    d.value(5, "inDiscards", Type::counter, "%lu", static_cast<unsigned long>(s->inDiscards));
    d.end();
    d.begin(4, "transmit");
    d.value(5, "outFrames", Type::counter, "%lu", static_cast<unsigned long>(s->outFrames));
    d.value(5, "outDiscards", Type::counter, "%lu", static_cast<unsigned long>(s->outDiscards));
    d.close_to(0);
    return 0;
}

}  // namespace ms
