// The mending of the NP from the database: each object the comparison finds
// different is sent whole with the NP steps its operations use, and what the
// NP holds alone is removed with the steps of the operations that delete it.
// Uses every family above it.
#pragma once

#include "blocks/db.h"
#include "blocks/mend.h"

namespace tarn::db {

class NpRepair final : public NpMend {
public:
    explicit NpRepair(Db &db) : db_(db) {}

    void port(const PortRec &p, bool held) override;
    void phport(const PhportRec &ph) override;
    void entry(const FdbTable &t, const FilRec &f, bool held) override;
    void vlan(const VlanRec &v, bool held) override;
    void member(const VlanRec &v, const PvRec &pv, bool held) override;
    void protgroups(const uint16_t *held, int n) override;
    void stream(const StreamRec &s, bool held) override;
    void queue(const QueueRec &q, const StreamRec *in, bool held) override;
    void lines(int profile, const ClassifyRec *c) override;
    void binding(const PvRec &pv) override;
    void mirror(int m) override;

    void np_port(int npport) override;
    void np_entry(uint16_t fid, const uint8_t mac[6]) override;
    void np_vlan(int vid) override;
    void np_member(int vid, int npport) override;
    void np_stream(int si) override;
    void np_queue(int qi) override;
    void np_binding(int vid, int npport) override;

private:
    Db &db_;
};

} // namespace tarn::db
