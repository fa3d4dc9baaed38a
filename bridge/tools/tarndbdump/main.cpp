// tarndbdump: prints what the bridge database holds, for a person: the
// summary and history, the physical ports, every bridge port with its local
// forwarding entries, the VLANs with their members and the protocol groups,
// and the VLANs' static and learned entries. A diagnosis aid; the front end
// never reads it.
#include <cstdio>

#include "tarnfdb.h"
#include "fdb.h"
#include "vlans.h"

namespace {

const char *type_word(unsigned t)
{
    switch (t) {
    case TARNFDB_PT_ETHER: return "ether";
    case TARNFDB_PT_VIF: return "vif";
    default: return "none";
    }
}

void dump_local_entries(int port)
{
    tarnfdb_ropebuf_t *rb = tarnfdb_alloc_ropebuf(32, sizeof(tarnfdb_filinfo_t));
    if (!rb)
        return;
    tarnfdb_filcursor_t cur{};
    unsigned shown = 0;
    int rc;
    do {
        rc = tarnfdb_get_all_lfil(port, &cur, rb);
        if (rc < 0)
            break;
        const auto *e = static_cast<const tarnfdb_filinfo_t *>(rb->first);
        for (unsigned i = 0; i < rb->filled; i++, shown++)
            printf("%s%02x:%02x:%02x:%02x:%02x:%02x/%s/%s%s", shown % 4 ? "  " : "    local ",
                   e[i].mac[0], e[i].mac[1], e[i].mac[2], e[i].mac[3], e[i].mac[4], e[i].mac[5],
                   e[i].fil_flag & 4 ? "discard" : "receive",
                   e[i].fil_permit == 1 ? "sys" : "usr", shown % 4 == 3 ? "\n" : "");
    } while (rc == 1);
    if (shown % 4)
        putchar('\n');
    tarnfdb_free_ropebuf(rb);
}

} // namespace

int main()
{
    unsigned s[4], h[7];
    if (tarnfdb_get_summary(s) < 0 || tarnfdb_get_history(h) < 0) {
        puts("bridge database: not available");
        return 1;
    }
    printf("bridge database\n  VIDs %u-%u, VLANs %u of %u\n", s[0], s[1], s[3], s[2]);
    printf("  history: ports created %u, deleted %u; VLANs created %u, deleted %u; "
           "memberships added %u, removed %u\n",
           h[0], h[1], h[2], h[3], h[5], h[6]);
    puts("physical ports");
    for (int n = 1; n <= 4; n++) {
        uint32_t out[3], err;
        if (tarnfdb_get_phinfo(n, out, &err) == 0)
            printf("  ether %u shaping rate %u burst %u\n", out[0], out[1], out[2]);
    }
    puts("bridge ports");
    tarnfdb_ropebuf_t *rb = tarnfdb_alloc_ropebuf(16, sizeof(tarnfdb_portinfo_t));
    if (!rb)
        return 1;
    tarnfdb_cursor_t cur{};
    int rc;
    do {
        rc = tarnfdb_get_all_portinfo(&cur, rb);
        if (rc < 0)
            break;
        const auto *e = static_cast<const tarnfdb_portinfo_t *>(rb->first);
        for (unsigned i = 0; i < rb->filled; i++) {
            const tarnfdb_portinfo_t &p = e[i];
            printf("  port %u %s phport %u %s flags 0x%04x pri %u tagtype 0x%04x pvid %u "
                   "aging %u loop-breaker %u/%u memberships %u\n",
                   p.port, type_word(p.part.p_type), p.part.phport,
                   p.optate ? "enabled" : "disabled", p.part.p_flag, p.part.pri,
                   p.part.tagtype, p.part.pvid, p.aging, p.sldbkr_on, p.sldbkr_state, p.npv);
            dump_local_entries(int(p.port));
        }
    } while (rc == 1);
    if (rc < 0)
        puts("  (none)");
    tarnfdb_free_ropebuf(rb);
    dump_vlans();
    dump_entries();
    return 0;
}
