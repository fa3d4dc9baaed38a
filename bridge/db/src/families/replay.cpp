// Replay of the physical-port shaping and of the bridge ports with their
// settings. A line is written only where a setting differs from what the
// port had when it was created, so a fresh port replays as one line.
#include "families/phport.h"
#include "families/replay.h"
#include "tarnfdb.h"

namespace tarn::db {

namespace {

// A port whose tag type equals this gets no tagtype line. It must match the type a newly created
// port has, or the rebuilt port would differ.
constexpr uint16_t kDefaultTagType = 0x8100;
constexpr uint32_t kDefaultAging = 300;

// " burst N byte" when the burst is not the default; the command reads a
// bare burst as kbytes, so the unit word keeps the exact byte count.
void add_burst(ReplayOut &out, uint32_t burst)
{
    if (burst != kDefaultBurst)
        out.add(" burst %u byte", burst);
}

const char *type_word(unsigned type)
{
    return type == TARNFDB_PT_ETHER ? "ether" : type == TARNFDB_PT_VIF ? "vif" : "none";
}

void replay_tagging(const PortRec &p, ReplayOut &out)
{
    // The same flag leads to opposite lines by port type: an ether port is taken to start with
    // both flags set, so a clear flag is written as "on", while a vif port is taken to start with
    // both clear, so a set flag is written as "off". A port of another type gets no line here.
    const int n = p.port_id;
    const uint16_t f = p.part.p_flag;
    if (p.part.p_type == TARNFDB_PT_ETHER) {
        if (!(f & TARNFDB_PF_TAGGED))
            out.line("set port %d ignoretag on", n);
        if (!(f & TARNFDB_PF_PTAGGED))
            out.line("set port %d ignoreptag on", n);
    } else if (p.part.p_type == TARNFDB_PT_VIF) {
        if (f & TARNFDB_PF_TAGGED)
            out.line("set port %d ignoretag off", n);
        if (f & TARNFDB_PF_PTAGGED)
            out.line("set port %d ignoreptag off", n);
    }
}

void replay_classes(const PortRec &p, ReplayOut &out)
{
    const int n = p.port_id;
    // The stream number is stored from 0 and written from 1: stored 0 with priority 3 and color 0
    // gives "1/3/green". All three at zero is the default and writes nothing.
    if (p.def_spno || p.def_pri || p.def_color)
        out.line("set port %d default_class %u/%u/%s", n, p.def_spno + 1, p.def_pri,
                 replay_color(p.def_color));
    if (p.part.p_flag & TARNFDB_PF_COSEDIT)
        out.line("set port %d cosedit on", n);
    // The bit mask is printed in hex and the values keep their places between seven commas, an
    // unset bit leaving its place empty. With valbit 5, cosmap[0] = 2 and cosmap[2] = 6 the line
    // ends in "bit 5 val 2,,6,,,,,".
    if (p.valbit) {
        out.begin();
        out.add("set port %d cosmap bit %x val ", n, p.valbit);
        for (unsigned i = 0; i < 8; ++i) {
            if (i)
                out.add(",");
            if (p.valbit & (1u << i))
                out.add("%u", p.cosmap[i]);
        }
        out.finish();
    }
    for (int c = 0; c < 8; ++c) {
        const tarnfdb_policing_t &pol = p.policing[c];
        // A zero rate means the class has no policing. The other rates are stored a thousand times
        // finer than the command's figure, so 64000 is written as 64.
        if (pol.rate == 0)
            continue;
        out.begin();
        out.add("set port %d class_policing class %d on rcolor %s rate %u", n, c,
                replay_color(pol.color), pol.rate / 1000);
        add_burst(out, pol.burst);
        out.finish();
    }
}

void replay_links(const PortRec &p, ReplayOut &out)
{
    const int n = p.port_id;
    if (p.link_mode != 1)
        out.line("set port %d link_mode or", n);
    // Bit q - 1 of link_list stands for port q, so a list of 0b0101 is written as "1,3". The flag
    // `first` picks the format without the leading comma.
    if (p.link_depend != 1) {
        out.begin();
        out.add("set port %d link_depend port ", n);
        bool first = true;
        for (int q = 1; q <= 4; ++q) {
            if (p.link_list & (1u << (q - 1))) {
                out.add(first ? "%d" : ",%d", q);
                first = false;
            }
        }
        out.finish();
    }
    if (p.bw_mode)
        out.line("set port %d bandwidth frame_gap", n);
    // Pairs a bit of link_frames with its command word. Bit 1 has no entry, so it writes nothing
    // even when set.
    static constexpr struct {
        unsigned bit;
        const char *word;
    } kFrames[] = {{0, "bpdu"}, {2, "lag"}, {3, "pae"}};
    for (const auto &fr : kFrames)
        if (p.link_frames & (1u << fr.bit))
            out.line("set port %d link_frame %s forward", n, fr.word);
}

void replay_port(const PortRec &p, ReplayOut &out)
{
    const int n = p.port_id;
    // The create line comes first because the lines after it name the port, and enable comes last
    // so that the port has its settings before it starts.
    out.line("create port %d npport %u portType %s", n, p.part.phport, type_word(p.part.p_type));
    if (!(p.part.p_flag & TARNFDB_PF_UNTAGGED))
        out.line("set port %d aftype tagonly", n);
    replay_tagging(p, out);
    if (p.part.tagtype != kDefaultTagType)
        out.line("set port %d tagtype %x", n, p.part.tagtype);
    if (p.aging != kDefaultAging)
        out.line("set port %d aging %u", n, p.aging);
    replay_classes(p, out);
    replay_links(p, out);
    if (p.part.p_flag & TARNFDB_PF_IGNOREFDB)
        out.line("set port %d ignorefdb on", n);
    if (p.optate == 1)
        out.line("enable port %d", n);
}

} // namespace

const char *replay_color(unsigned color)
{
    // Color 0 and any value not listed come out as "green", so callers can pass a color without
    // checking it first.
    switch (color) {
    case 1: return "yellow";
    case 2: return "red";
    case 255: return "discard";
    default: return "green";
    }
}

void reconfig_ether(Db &db, ReplayOut &out)
{
    for (int n = 1; n <= 4; ++n) {
        uint32_t info[3];
        // The failure test must stay first: info is not initialised, and only a successful read
        // makes info[1], the rate, and info[2], the burst, fit to look at. A zero rate means no
        // shaping.
        if (get_phinfo(db, n, info).failed() || info[1] == 0)
            continue;
        out.begin();
        out.add("set ether %d shaping on rate %u", n, info[1] / 1000);
        add_burst(out, info[2]);
        out.finish();
    }
}

void reconfig_port(Db &db, ReplayOut &out)
{
    for (const PortRec *p = PortT::List::at(db.cfg, db.hdr().port_head); p;
         p = PortT::List::at(db.cfg, p->next))
        replay_port(*p, out);
}

} // namespace tarn::db
