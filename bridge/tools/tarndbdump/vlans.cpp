// The VLAN part of tarndbdump (see vlans.h).
#include "vlans.h"

#include <cstdio>

#include "tarnfdb.h"

namespace {

const char *member_kind(unsigned pv_flag)
{
    if (pv_flag & TARNFDB_PV_TAGGED)
        return "tagged";
    return pv_flag & TARNFDB_PV_PROTOCOL ? "protocol" : "untagged";
}

void dump_vlan(const tarnfdb_vlaninfo_t &v)
{
    // The name is printed as the database holds it, between quotes.
    printf("  vlan %u \"%.31s\" flags 0x%04x members %u untagged %u pvid ports %u entries %u\n", v.vid, v.name,
           v.vlan_flag, v.npv, v.upv, v.npvid, v.nfil);
    for (unsigned i = 0; i < v.npv && i < 8; i++) {
        const tarnfdb_vlanmember_t &m = v.member[i];
        printf("    port %u %s", m.port, member_kind(m.pv_flag));
        if (m.pv_flag & TARNFDB_PV_TAGGED)
            printf(" tagtype 0x%04x", m.tagtype);
        putchar('\n');
    }
}

} // namespace

void dump_vlans()
{
    puts("VLANs");
    tarnfdb_ropebuf_t *rb = tarnfdb_alloc_ropebuf(16, sizeof(tarnfdb_vlaninfo_t));
    if (!rb)
        return;
    tarnfdb_cursor_t cur{};
    int rc;
    do {
        rc = tarnfdb_get_all_vlaninfo(&cur, rb);
        if (rc < 0)
            break;
        const auto *e = static_cast<const tarnfdb_vlaninfo_t *>(rb->first);
        for (unsigned i = 0; i < rb->filled; i++)
            dump_vlan(e[i]);
    } while (rc == 1);
    if (rc < 0)
        puts("  (none)");
    tarnfdb_free_ropebuf(rb);

    tarnfdb_protgroup_table_t t;
    uint32_t err;
    if (tarnfdb_get_protgroup_info(&t, &err) != 0 || t.count == 0)
        return;
    puts("protocol groups");
    for (unsigned g = 0; g < t.count && g < 8; g++) {
        printf("  group %u:", t.group[g].group);
        for (unsigned k = 0; k < t.group[g].nprot && k < 8; k++)
            printf(" 0x%04x", t.group[g].etype[k]);
        putchar('\n');
    }
}
