// What the comparison of the database with the NP calls, object by object,
// when it is asked to mend what differs: the database's object to be sent
// to the NP whole (`held` when the NP holds it already), or an object only
// the NP holds, to be removed from it. The comparison decides what differs;
// the families' NP steps do the sending (families/repair.h).
#pragma once

#include <cstdint>

#include "blocks/layout.h"

namespace tarn::db {

class NpMend {
public:
    virtual void port(const PortRec &p, bool held) = 0;
    virtual void phport(const PhportRec &ph) = 0;
    virtual void entry(const FdbTable &t, const FilRec &f, bool held) = 0;
    virtual void vlan(const VlanRec &v, bool held) = 0;
    virtual void member(const VlanRec &v, const PvRec &pv, bool held) = 0;
    // Every group the NP holds (`held`, in its order) to be replaced by the
    // database's.
    virtual void protgroups(const uint16_t *held, int n) = 0;
    virtual void stream(const StreamRec &s, bool held) = 0;
    virtual void queue(const QueueRec &q, const StreamRec *in, bool held) = 0;
    virtual void lines(int profile, const ClassifyRec *c) = 0;
    virtual void binding(const PvRec &pv) = 0;
    virtual void mirror(int m) = 0;

    virtual void np_port(int npport) = 0;
    virtual void np_entry(uint16_t fid, const uint8_t mac[6]) = 0;
    virtual void np_vlan(int vid) = 0;
    virtual void np_member(int vid, int npport) = 0;
    virtual void np_stream(int si) = 0;
    virtual void np_queue(int qi) = 0;
    virtual void np_binding(int vid, int npport) = 0;

protected:
    ~NpMend() = default;
};

} // namespace tarn::db
