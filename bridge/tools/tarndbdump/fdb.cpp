// The forwarding-entry part of tarndbdump (see fdb.h).
#include "fdb.h"

#include <cstdio>

#include "tarnfdb.h"

namespace {

// Calls `fn` for every element of a listing that `fetch(cursor, buffer)`
// fills, chunk after chunk; false when the listing failed.
template <class Elem, class Cursor, class Fetch, class Fn>
bool each_element(unsigned chunk, Fetch fetch, Fn fn)
{
    tarnfdb_ropebuf_t *rb = tarnfdb_alloc_ropebuf(int(chunk), sizeof(Elem));
    if (!rb)
        return false;
    Cursor cur{};
    int rc;
    do {
        rc = fetch(&cur, rb);
        if (rc < 0)
            break;
        const auto *e = static_cast<const Elem *>(rb->first);
        for (unsigned i = 0; i < rb->filled; i++)
            fn(e[i]);
    } while (rc == 1);
    tarnfdb_free_ropebuf(rb);
    return rc >= 0;
}

void dump_vlan_entries(const tarnfdb_vlaninfo_t &v)
{
    if (v.nfil == 0)
        return;
    printf("  vlan %u \"%.31s\" entries %u\n", v.vid, v.name, v.nfil);
    const int vid = int(v.vid);
    const struct {
        const char *kind;
        int (*list)(int, tarnfdb_filcursor_t *, tarnfdb_ropebuf_t *);
    } kinds[] = {{"static", tarnfdb_get_all_sfil}, {"learned", tarnfdb_get_all_dfil}};
    for (const auto &k : kinds)
        each_element<tarnfdb_filinfo_t, tarnfdb_filcursor_t>(
            64, [&](tarnfdb_filcursor_t *c, tarnfdb_ropebuf_t *rb) { return k.list(vid, c, rb); },
            [&](const tarnfdb_filinfo_t &e) {
                printf("    %-7s %02x:%02x:%02x:%02x:%02x:%02x ", k.kind, e.mac[0], e.mac[1], e.mac[2],
                       e.mac[3], e.mac[4], e.mac[5]);
                if (e.fil_flag & 4)
                    printf("discard");
                else
                    printf("port %u", e.port);
                if (k.list == tarnfdb_get_all_dfil)
                    printf(" idle %us\n", e.age);
                else
                    printf(" flag 0x%02x %s\n", e.fil_flag, e.fil_permit == 1 ? "sys" : "usr");
            });
}

} // namespace

void dump_entries()
{
    puts("forwarding entries of VLANs");
    each_element<tarnfdb_vlaninfo_t, tarnfdb_cursor_t>(16, tarnfdb_get_all_vlaninfo, dump_vlan_entries);
}
