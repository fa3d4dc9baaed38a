// tarndbdump: prints what the bridge database holds, for a person: the
// summary and history, the physical ports, every bridge port with its local
// forwarding entries, the VLANs with their members and the protocol groups,
// the VLANs' static and learned entries, and every stream with its queues. A
// diagnosis aid; the front end never reads it.
//
//   tarndbdump                    the whole database, summarised
//   tarndbdump port <num>         one port's records in full (the library's display)
//   tarndbdump vlan <vid>         one VLAN's records in full
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

const char *qos_word(unsigned t)
{
    switch (t) {
    case 1: return "wfq";
    case 2: return "pq";
    default: return "none";
    }
}

// Each stream with its shaping, the actual rate the NP holds for it, and the
// queues of its classes.
void dump_streams()
{
    puts("streams");
    tarnfdb_ropebuf_t *rb = tarnfdb_alloc_ropebuf(16, sizeof(tarnfdb_streaminfo_t));
    if (!rb)
        return;
    tarnfdb_cursor_t cur{};
    int rc;
    do {
        rc = tarnfdb_get_all_streaminfo(&cur, rb);
        if (rc < 0)
            break;
        const auto *e = static_cast<const tarnfdb_streaminfo_t *>(rb->first);
        for (unsigned i = 0; i < rb->filled; i++) {
            const tarnfdb_streaminfo_t &st = e[i];
            printf("  stream %u/%u %s pri %u rate %u-%u burst %u-%u actual %u, queues hold %u units, %u bytes\n",
                   st.streamno / 256 + 1, st.streamno % 256 + 1, qos_word(st.qos_type), st.priority, st.minrate,
                   st.maxrate, st.minburst, st.maxburst, st.np_info[0], st.units_sum, st.length_sum);
            for (unsigned c = 0; c < 8; c++) {
                uint32_t q[6], err;
                if (tarnfdb_get_queue_info(int(st.streamno * 8 + c), q, &err) == 0)
                    printf("    queue class %u: %u units, %u bytes, %s pri %u ratio %u\n", c, q[1], q[2],
                           qos_word(q[3]), q[4], q[5]);
            }
        }
    } while (rc == 1);
    if (rc < 0)
        puts("  (none)");
    tarnfdb_free_ropebuf(rb);
}

// "port <num>" or "vlan <vid>": the library's debug display of the one
// object. Exit status 0, 1 when the database refused (its code on standard
// error), 2 for other words.
int display_one(const char *what, const char *number)
{
    char *end = nullptr;
    const long n = std::strtol(number, &end, 10);
    const bool port = std::strcmp(what, "port") == 0;
    if (*number == '\0' || *end != '\0' || n < 0 || n > 0xFFFF || (!port && std::strcmp(what, "vlan") != 0)) {
        std::fputs("usage: tarndbdump [port <num> | vlan <vid>]\n", stderr);
        return 2;
    }
    uint32_t err = 0;
    if ((port ? tarnfdb_display_port_data(int(n), &err) : tarnfdb_display_vlan_data(int(n), &err)) == 0)
        return 0;
    std::fprintf(stderr, "tarndbdump: %s %ld: error %u\n", what, n, err);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3)
        return display_one(argv[1], argv[2]);
    if (argc != 1)
        return display_one("", "");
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
    dump_streams();
    return 0;
}
