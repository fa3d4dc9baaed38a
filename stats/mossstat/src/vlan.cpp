// The target vlan: a bridge port's traffic within one VLAN, the VLAN named
// as the bridge database knows it.

#include <cstring>

#include "ms.h"
#include "tarnfdb.h"
#include "tarnfdb_vlan.h"

namespace ms {
namespace {

// Prints what one bridge port carried within one VLAN. ms_vlan hands the database lookup to
// ms_vlan_named, which takes any lookup function with its context, turns the name into a number,
// reads the port and picks the full or the octet-only form. The NP is asked by VLAN number, but
// the maintenance counters are keyed by port and name, so both are passed down.
unsigned long ul(uint32_t v) { return static_cast<unsigned long>(v); }

// Has the shape of VidOf and needs no context. The detailed error is dropped, since the caller
// only tests for non-zero.
int vid_of_database(void *, const char *name, int *vid)
{
    uint32_t err = 0;
    return tarnfdb_get_vid(name, vid, &err);
}

// The frame both forms share, down to the open "<port>".
void open_frame(const char *name, int vid, int port, Doc &d)
{
    d.begin(1, "data");
    d.begin(2, "vlan");
    d.text(3, "name", name);
    d.value(3, "number", Type::int_, "%d", vid);
    d.begin(3, "port");
    d.value(4, "number", Type::int_, "%d", port);
}

}  // namespace

int ms_vlan(int argc, Args argv, Doc &d)
{
    return ms_vlan_named(argc, argv, d, vid_of_database, nullptr);
}

int ms_vlan_named(int argc, Args argv, Doc &d, VidOf vid_of, void *ctx)
{
    if (argc < 2)
        return MOSSSTAT_E_PARAM;
    const char *name = argv[0];
    // A name the database cannot hold, or does not hold, names no VLAN: the
    // NP is not asked.
    if (std::strlen(name) > kVlanNameMax)
        return MOSSSTAT_E_PARAM;
    int vid = 0;
    if (vid_of(ctx, name, &vid) != 0)
        return MOSSSTAT_E_PARAM;
    int port = 0;
    if (!ms_read_int(argv[1], &port))
        return MOSSSTAT_E_PARAM;
    // Any other third word is ignored and gives the full form.
    if (argc >= 3 && std::strcmp(argv[2], "octet_only") == 0)
        return ms_vlan_get_octet_only(name, vid, port, d);
    return ms_vlan_get_statis(name, vid, port, d);
}

int ms_vlan_get_statis(const char *name, int vid, int port, Doc &d)
{
    NpCall np;
    if (int e = np.open())
        return e;
    if (np.send(npc_mk_get_pv_statis(vid, port)) != 0)
        return np.cmd() ? MOSSSTAT_E_IO : MOSSSTAT_E_NORES;
    const npc_pv_statis_t *s = nullptr;
    if (npc_rd_get_pv_statis(np.cmd(), &s) != 0 || !s)
        return MOSSSTAT_E_IO;
    // Begun only after the reply is in hand, so an NP failure leaves the document untouched.
    open_frame(name, vid, port, d);
    d.begin(4, "receive");
    mainte_query_t q;
    // The index is the port, a colon and the VLAN's name, such as "7:office". ms_key cuts it at 35
    // characters, so all three parts have to fit.
    ms_key(q, "portvlan", "inoctets", s->inOctets, "%d:%s", port, name);
    if (!ms_print_value(d, 5, "inOctets", "inOctetsHL", q) ||
        !ms_print_rates(d, 5, "inRateS", "inRateL", q, "inrate", "%1.0f"))
        return MOSSSTAT_E_IO;
    d.value(5, "inFrames", Type::counter, "%lu", ul(s->inFrames));
    d.value(5, "inDiscards", Type::counter, "%lu", ul(s->inDiscards));
    d.end();
    d.begin(4, "transmit");
    // The key is built anew because the rate query left "inrate" as the statistic and the raw
    // count must now be the outgoing one.
    ms_key(q, "portvlan", "outoctets", s->outOctets, "%d:%s", port, name);
    if (!ms_print_value(d, 5, "outOctets", "outOctetsHL", q) ||
        !ms_print_rates(d, 5, "outRateS", "outRateL", q, "outrate", "%1.0f"))
        return MOSSSTAT_E_IO;
    d.value(5, "outOctets", Type::counter, "%lu", ul(s->outOctets));
    d.value(5, "outFrames", Type::counter, "%lu", ul(s->outFrames));
    d.value(5, "outDiscards", Type::counter, "%lu", ul(s->outDiscards));
    d.close_to(0);
    return 0;
}

int ms_vlan_get_octet_only(const char *name, int vid, int port, Doc &d)
{
    NpCall np;
    if (int e = np.open())
        return e;
    if (np.send(npc_mk_get_pv_statis_octet(vid, port)) != 0)
        return np.cmd() ? MOSSSTAT_E_IO : MOSSSTAT_E_NORES;
    const npc_octet_pair_t *s = nullptr;
    if (npc_rd_get_pv_statis_octet(np.cmd(), &s) != 0 || !s)
        return MOSSSTAT_E_IO;
    open_frame(name, vid, port, d);
    d.begin(4, "receive");
    // Printed as the NP's 32-bit count; this form makes no maintenance query and so has no high
    // word or rates.
    d.value(5, "inOctets", Type::counter, "%lu", ul(s->inOctets));
    d.end();
    d.begin(4, "transmit");
    d.value(5, "outOctets", Type::counter, "%lu", ul(s->outOctets));
    d.close_to(0);
    return 0;
}

}  // namespace ms
