// linktabshow: prints the port link table.
//
//   linktabshow             the whole table and the writer call log
//   linktabshow calls       the writer call log only, one call a line
//   linktabshow clearcalls  empties the call log
//
// Bridge-port records are shown when the port exists or a link state was
// written for it; dependency entries when they belong to a port.
#include "linktab.h"

#include <cstdio>
#include <cstring>

namespace {

// The caller passes the value that counts as up, and every other value reads as "down". A link of
// 0 therefore prints "down" unless the caller catches it first, as the bridge port line does.
const char *updown(int link, int up)
{
    return link == up ? "up" : "down";
}

const char *enabled(int admin)
{
    return admin == 1 ? "enabled" : "disabled";
}

const char *speed(int s)
{
    // Codes outside 1 to 3 print "?", so an unset speed stays visible.
    return s == 3 ? "1000M" : s == 2 ? "100M" : s == 1 ? "10M" : "?";
}

int print_calls()
{
    // Static storage keeps a buffer of 64 bytes per log entry off the stack.
    static char buf[LINKTAB_CALLLOG_SIZE * 64];
    if (linktab_calllog(buf, sizeof buf) < 0)
        return -1;
    // The log text goes out through fputs, so a percent sign in it is not taken as a format.
    std::fputs(buf, stdout);
    return 0;
}

void print_vlans(int port)
{
    int vids[LINKTAB_PORT_VLANS];
    int n = linktab_port_vlans(port, vids, LINKTAB_PORT_VLANS);
    std::printf(", vlans ");
    // No VLANs and a failed lookup both give "-", because a negative count lands here too.
    if (n <= 0)
        std::printf("-");
    // The second bound stops the loop at the end of the array if the count exceeds its capacity.
    // VLANs 10 and 20 print as "10,20".
    for (int i = 0; i < n && i < LINKTAB_PORT_VLANS; ++i)
        std::printf(i == 0 ? "%d" : ",%d", vids[i]);
}

int print_table(void *base)
{
    // Each call takes the previous section's pointer, so the order is fixed. Byte pointers let the
    // offsets below be computed in bytes.
    auto *ether = static_cast<unsigned char *>(linktab_ether_init(base));
    auto *bp = static_cast<unsigned char *>(linktab_bp_init(ether));
    auto *sync = static_cast<unsigned char *>(linktab_linksync_init(bp));
    if (ether == nullptr || bp == nullptr || sync == nullptr)
        return -1;

    linktab_ether_head_t eh;
    if (linktab_ether_read(ether, &eh) != 0)
        return -1;
    std::printf("ether header: flags 0x%02x\n", eh.flags);
    for (int i = 0; i < LINKTAB_ETHER_PORTS; ++i) {
        linktab_ether_rec_t r;
        // Slot 0 belongs to the header, so record i starts (1 + i) record sizes in; the first port
        // is at one record size.
        if (linktab_ether_read(ether + sizeof r * (1 + i), &r) != 0)
            return -1;
        std::printf("ether %d: number %d, bridge port %d, admin %s, link %s, speed %s, duplex %s, "
                    "down marker %d, flags 0x%02x, ups %u, downs %u\n",
                    i + 1, r.ether, r.bport, enabled(r.admin), updown(r.link, 1), speed(r.speed),
                    r.duplex == 1 ? "full" : "half", r.down, r.flags, static_cast<unsigned>(r.upcount),
                    static_cast<unsigned>(r.downcount));
    }

    for (int port = 0; port < LINKTAB_BP_RECORDS; ++port) {
        linktab_bp_rec_t r;
        // This section is read without a header slot: port 0 is at offset 0.
        if (linktab_bp_read(bp + sizeof r * port, &r) != 0)
            return -1;
        // A free record still shows if its link or depstate is nonzero, which exposes leftover
        // state.
        if (r.inuse == 0 && r.link == 0 && r.depstate == 0)
            continue;
        std::printf("bridge port %d: %s, kind %d, npport %d, ether %d, admin %s, link %s, "
                    "depstate %d, flags 0x%02x",
                    port, r.inuse ? "in use" : "free", r.kind, r.npport, r.ether, enabled(r.admin),
                    r.link == 0 ? "unknown" : updown(r.link, 1), r.depstate, r.flags);
        if (r.inuse)
            print_vlans(port);
        std::printf("\n");
    }

    linktab_sync_head_t sh;
    if (linktab_linksync_read(sync, &sh) != 0)
        return -1;
    std::printf("dependency header: flags 0x%02x\n", sh.flags);
    for (int i = 0; i < LINKTAB_SYNC_ENTRIES; ++i) {
        linktab_sync_ent_t e;
        if (linktab_linksync_read(sync + sizeof e * (1 + i), &e) != 0)
            return -1;
        if (e.inuse == 0 && e.bport == 0)
            continue;
        std::printf("dependency %d: port %d, %s, mode %s, depend %s, ports ", i, e.bport,
                    e.inuse ? "in use" : "free", e.mode == LINKTAB_MODE_AND ? "and" : "or",
                    e.depend == LINKTAB_DEPEND_PORTS ? "port" : e.depend == LINKTAB_DEPEND_VLAN ? "vlan" : "-");
        // All four slots are printed whatever the count says.
        for (int s = 0; s < 4; ++s)
            std::printf(s == 0 ? "%d" : ",%d", e.ports[s]);
        std::printf(", count %d, active %d, forced %d, state %d, ups %d, downs %d, flags 0x%02x\n",
                    e.nports, e.active, e.forced, e.state, e.upcount, e.downcount, e.flags);
    }
    std::printf("calls:\n");
    return print_calls();
}

}  // namespace

int main(int argc, char **argv)
{
    const char *what = argc > 1 ? argv[1] : "";
    // Bad arguments end with status 2 before the table is opened.
    if (argc > 2 || (argc == 2 && std::strcmp(what, "calls") != 0 && std::strcmp(what, "clearcalls") != 0)) {
        std::fprintf(stderr, "usage: linktabshow [calls|clearcalls]\n");
        return 2;
    }
    void *base = linktab_whole_open(1);
    if (base == nullptr) {
        std::fprintf(stderr, "linktabshow: no link table\n");
        return 1;
    }
    int r;
    if (std::strcmp(what, "calls") == 0)
        r = print_calls();
    else if (std::strcmp(what, "clearcalls") == 0)
        r = linktab_calllog_clear();
    else
        r = print_table(base);
    // Closing comes before the result check, so success and failure both release the table.
    linktab_close();
    // A failure partway through may follow lines already printed, so the exit status decides
    // whether the output is complete.
    if (r != 0) {
        std::fprintf(stderr, "linktabshow: cannot read the link table\n");
        return 1;
    }
    return 0;
}
