// The comparison of the database with the NP (see check.h). The NP's side
// is read from the simulated NP's state; this file is the only part of the
// library that knows that state.
#include <cstdarg>
#include <cstdio>

#include "blocks/fil.h"
#include "blocks/np.h"
#include "check/check.h"
#include "npsim.h"

namespace tarn::db {
namespace {

class Comparison {
public:
    Comparison(Db &db, const npsim_state_t &np, DiffSink sink) : db_(db), np_(np), sink_(sink) {}

    int run()
    {
        bool held[NPSIM_PORTS] = {};
        for (PortRec *p = PortT::List::at(db_.cfg, db_.hdr().port_head); p;
             p = PortT::List::at(db_.cfg, p->next)) {
            const int n = np_port(p->port_id);
            if (n >= 0 && n < NPSIM_PORTS) {
                held[n] = true;
                port(*p, np_.ports[n]);
            }
            entries(p->fdb);
        }
        for (VlanRec *v = VlanT::List::at(db_.cfg, db_.hdr().vlan_head); v;
             v = VlanT::List::at(db_.cfg, v->next))
            entries(v->fdb);
        for (int n = 0; n < NPSIM_PORTS; n++)
            if (np_.ports[n].exists && !held[n])
                say("NP port %d: held by the NP, no bridge port maps to it", n);
        for (PhportRec *ph = PhportT::List::at(db_.cfg, db_.hdr().phport_head); ph;
             ph = PhportT::List::at(db_.cfg, ph->next)) {
            if (ph->number > NPSIM_PHPORTS)
                continue;
            const npsim_phport_t &q = np_.phports[ph->number];
            if (ph->rate != q.shaping_rate || ph->burst != q.shaping_burst)
                say("phport %u: shaping %u/%u in the database, %u/%u in the NP", ph->number,
                    ph->rate, ph->burst, q.shaping_rate, q.shaping_burst);
        }
        if (np_.fdb.count != entries_)
            say("forwarding entries: %u in the database, %u in the NP", entries_, np_.fdb.count);
        return differences_;
    }

private:
    void say(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        char line[200];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(line, sizeof line, fmt, ap);
        va_end(ap);
        differences_++;
        if (sink_.report)
            sink_.report(line, sink_.ctx);
    }

    void field(int port, const char *what, long in_db, long in_np)
    {
        if (in_db != in_np)
            say("port %d: %s is 0x%lx in the database, 0x%lx in the NP", port, what, in_db,
                in_np);
    }

    // The settings the system keeps mirrored. Priority and phport go to the
    // NP at creation only; a later change of them lives in the database alone.
    void port(const PortRec &p, const npsim_port_t &q)
    {
        const int n = p.port_id;
        if (!q.exists) {
            say("port %d: not held by the NP", n);
            return;
        }
        field(n, "p_flag", p.part.p_flag, long(q.p_flag));
        field(n, "p_type", p.part.p_type, q.p_type);
        field(n, "tagtype", p.part.tagtype, q.tagtype);
        field(n, "pvid", p.part.pvid, q.pvid);
        field(n, "fid", long(p.fdb.fid & 0xFFFF), q.fid);
        field(n, "enabled", long(p.optate), long(q.enabled));
        field(n, "cosmap mask", long(p.valbit), long(q.cos_mask));
        field(n, "default stream", long(p.def_spno), long(q.def_spno));
        field(n, "default priority", long(p.def_pri), long(q.def_pri));
        field(n, "default colour", long(p.def_color), long(q.def_color));
        field(n, "bandwidth mode", long(p.bw_mode), long(q.bw_calc_mode));
        for (int c = 0; c < 8; c++) {
            char what[40];
            snprintf(what, sizeof what, "class %d policing rate", c);
            field(n, what, long(p.policing[c].rate), long(q.policing[c].rate));
            snprintf(what, sizeof what, "class %d policing burst", c);
            field(n, what, long(p.policing[c].burst), long(q.policing[c].burst));
            snprintf(what, sizeof what, "cosmap %d", c);
            field(n, what, long(p.cosmap[c]), long(q.cosmap[c]));
        }
    }

    void entries(const FdbTable &t)
    {
        const uint16_t fid = uint16_t(t.fid);
        for (uint32_t b = 0; b < kFdbBuckets; b++)
            for (FilRec *f = db_.fil(t.bucket[b]); f; f = db_.fil(f->next)) {
                entries_++;
                const uint8_t *m = f->mac;
                const npsim_fdb_entry_t *e = npsim_fdb_find(fid, m);
                const int npport = np_port(int(f->port));
                const uint16_t want_port = npport < 0 ? 0xFFFF : uint16_t(npport);
                if (!e)
                    say("fdb 0x%x %02x:%02x:%02x:%02x:%02x:%02x: not held by the NP", fid, m[0],
                        m[1], m[2], m[3], m[4], m[5]);
                else if (e->flag != (f->fil_flag & 0xFF) || e->entry != db_.fil_off(f) ||
                         e->npport != want_port)
                    say("fdb 0x%x %02x:%02x:%02x:%02x:%02x:%02x: flag/entry/npport "
                        "0x%x/0x%x/%u in the database, 0x%x/0x%x/%u in the NP",
                        fid, m[0], m[1], m[2], m[3], m[4], m[5], f->fil_flag & 0xFF,
                        db_.fil_off(f), want_port, e->flag, e->entry, e->npport);
            }
    }

    Db &db_;
    const npsim_state_t &np_;
    DiffSink sink_;
    int differences_ = 0;
    uint32_t entries_ = 0;
};

} // namespace

int compare_np(Db &db, DiffSink sink)
{
    const npsim_state_t *np = npsim_state();
    if (!np)
        return -1;
    Comparison c(db, *np, sink);
    return c.run();
}

} // namespace tarn::db
