// The link table as it lies in its shared-memory segment.
//
//   offset  size  field
//        0    52  TableHead: magic, version, size, area offsets, call count
//       52   100  EtherArea: linktab_ether_head_t, linktab_ether_rec_t[4]
//      152  2048  linktab_bp_rec_t[256], by bridge port number
//     2200  1170  SyncArea: linktab_sync_head_t, linktab_sync_ent_t[64]
//     3370     2  padding
//     3372  6236  OwnArea: the writer call log, the VLANs of each port
//
// No pointers are stored; every multi-byte value is in host order.
#pragma once

#include "linktab.h"

#include <cstddef>
#include <cstdint>

namespace tarn::linktab {

inline constexpr uint32_t kMagic = 0x4C4B5442;  // "LKTB"
inline constexpr uint32_t kVersion = 1;

struct TableHead {
    uint32_t magic;       // kMagic once initialised
    uint32_t version;     // kVersion
    uint32_t size;        // sizeof(Table)
    uint32_t ether_off;   // LINKTAB_ETHER_OFFSET
    uint32_t bp_off;      // LINKTAB_BP_OFFSET
    uint32_t sync_off;    // LINKTAB_SYNC_OFFSET
    uint32_t own_off;     // offset of OwnArea
    uint32_t calls;       // writer calls since initialisation
    uint8_t reserved[20];
};
static_assert(offsetof(TableHead, calls) == 28);
static_assert(sizeof(TableHead) == 52);

struct EtherArea {
    linktab_ether_head_t head;
    linktab_ether_rec_t port[LINKTAB_ETHER_PORTS];
};
static_assert(offsetof(EtherArea, port) == 20);
static_assert(sizeof(EtherArea) == 100);

struct SyncArea {
    linktab_sync_head_t head;
    linktab_sync_ent_t ent[LINKTAB_SYNC_ENTRIES];
};
static_assert(offsetof(SyncArea, ent) == 18);
static_assert(sizeof(SyncArea) == 18 + 64 * 18);

// The writer operations, in the order of their names in kCallNames.
enum class Call : uint8_t {
    create_port = 1,
    delete_port,
    enable_port,
    disable_port,
    add_port_vlan,
    rm_port_vlan,
    set_port_linkmode,
    set_port_linkdepend,
};

struct CallRec {
    uint32_t seq;         // TableHead::calls at the time of the call
    uint8_t op;           // Call
    uint8_t nargs;        // 2 or 3
    uint8_t reserved[2];
    int32_t arg[3];
};
static_assert(offsetof(CallRec, arg) == 8);
static_assert(sizeof(CallRec) == 20);

struct CallLog {
    uint32_t next;        // slot of the next call
    uint32_t count;       // calls held, at most LINKTAB_CALLLOG_SIZE
    CallRec rec[LINKTAB_CALLLOG_SIZE];
};
static_assert(sizeof(CallLog) == 8 + 20 * LINKTAB_CALLLOG_SIZE);

// Bridge ports with a slot: 1-10 at 0-9, 101-164 at 10-73.
inline constexpr int kPortSlots = 74;

struct PortVlans {
    uint16_t count;       // ids held in vid[]
    uint16_t lost;        // ids added while vid[] was full
    uint16_t vid[LINKTAB_PORT_VLANS];
};
static_assert(sizeof(PortVlans) == 4 + 2 * LINKTAB_PORT_VLANS);

struct OwnArea {
    CallLog log;
    PortVlans vlans[kPortSlots];
};

struct Table {
    TableHead head;
    EtherArea ether;
    linktab_bp_rec_t bp[LINKTAB_BP_RECORDS];
    SyncArea sync;
    uint8_t pad[2];
    OwnArea own;
};
static_assert(offsetof(Table, ether) == LINKTAB_ETHER_OFFSET);
static_assert(offsetof(Table, ether.port) == LINKTAB_ETHER_OFFSET + 20);
static_assert(offsetof(Table, bp) == LINKTAB_BP_OFFSET);
static_assert(offsetof(Table, sync) == LINKTAB_SYNC_OFFSET);
static_assert(offsetof(Table, sync.ent) == LINKTAB_SYNC_OFFSET + 18);
static_assert(offsetof(Table, own) == 3372);
static_assert(alignof(Table) == 4);

// The table slot of a bridge port, -1 for none.
constexpr int port_slot(int port)
{
    if (port >= 1 && port <= 10)
        return port - 1;
    if (port >= 101 && port <= 164)
        return 10 + port - 101;
    return -1;
}

// The kind of a bridge port (1 ports 1-10, 2 ports 101-164), 0 for none.
constexpr int port_kind(int port)
{
    return port_slot(port) < 0 ? 0 : port <= 10 ? 1 : 2;
}

// Clears the table to its starting state: every Ethernet record names its
// physical port and is bound to no bridge port, every dependency slot is
// empty.
void init_table(Table &t);

}  // namespace tarn::linktab
