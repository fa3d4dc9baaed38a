// Records of the two shared-memory segments.
//
// Every multi-byte field is in the machine's native byte order. Links are
// 32-bit byte offsets from the start of the segment holding the record (the
// FDB segment for fil records, the configuration segment for everything
// else); NIL (-1) ends a list or means none. No address is ever stored.
//
// Each record carries its layout as static_asserts beside it; they must hold
// on the 32-bit big-endian appliance as on the host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarnfdb.h"

namespace tarn::db {

inline constexpr uint32_t NIL = 0xFFFFFFFFu;

// Fixed capacities.
inline constexpr uint32_t kPortSlots = 200;      // port index slots 1..200
inline constexpr int kMaxPortNo = 199;           // addressable port numbers 1..199
inline constexpr uint32_t kStreams = 1024;
inline constexpr uint32_t kQueues = 8192;
inline constexpr uint32_t kPhports = 4;
inline constexpr uint32_t kClassify = 64;
inline constexpr uint32_t kActions = 16384;
inline constexpr uint32_t kVids = 8192;
inline constexpr uint32_t kNameBuckets = 256;
inline constexpr uint32_t kPvPerVlan = 8;
inline constexpr uint32_t kProtGroups = 8;
inline constexpr uint32_t kMirrors = 4;
inline constexpr uint32_t kFdbBuckets = 256;
inline constexpr uint32_t kQueuePoolInit = 65536;

// ---------------------------------------------------------------------------
// fdb table (1052 bytes): inside every VLAN record (static and dynamic
// entries) and every port record (local entries).
//   0 fid  4 kind  8 nfil  12 nfil_d  16 nfil_usr  20 nfil_sys
//   24 learnlimit  28 bucket heads[256]
struct FdbTable {
    uint32_t fid;        // VID, or 0xC000 + port number
    uint32_t kind;       // 4 VLAN table, 1 port table
    uint32_t nfil;       // entries in this table
    uint32_t nfil_d;     // dynamic entries
    uint32_t nfil_usr;   // entries with fil_permit other than 1
    uint32_t nfil_sys;   // entries with fil_permit 1
    uint32_t learnlimit; // 0 = none
    uint32_t bucket[kFdbBuckets]; // offsets in the FDB segment
};
static_assert(offsetof(FdbTable, fid) == 0);
static_assert(offsetof(FdbTable, kind) == 4);
static_assert(offsetof(FdbTable, nfil) == 8);
static_assert(offsetof(FdbTable, nfil_d) == 12);
static_assert(offsetof(FdbTable, nfil_usr) == 16);
static_assert(offsetof(FdbTable, nfil_sys) == 20);
static_assert(offsetof(FdbTable, learnlimit) == 24);
static_assert(offsetof(FdbTable, bucket) == 28);
static_assert(sizeof(FdbTable) == 1052);

inline constexpr uint32_t kFdbKindPort = 1;
inline constexpr uint32_t kFdbKindVlan = 4;

// ---------------------------------------------------------------------------
// phport record (24 bytes)
//   0 number(u16)  4 next  8 prev  12 in use  16 shaping rate  20 burst
struct PhportRec {
    uint16_t number;
    uint16_t pad;
    uint32_t next;
    uint32_t prev;
    uint32_t inuse;      // 1 while an ether port is bound to it
    uint32_t rate;       // shaping rate, 0 = no shaping
    uint32_t burst;
};
static_assert(offsetof(PhportRec, number) == 0);
static_assert(offsetof(PhportRec, next) == 4);
static_assert(offsetof(PhportRec, prev) == 8);
static_assert(offsetof(PhportRec, inuse) == 12);
static_assert(offsetof(PhportRec, rate) == 16);
static_assert(offsetof(PhportRec, burst) == 20);
static_assert(sizeof(PhportRec) == 24);

// ---------------------------------------------------------------------------
// port record (1324 bytes)
//   0 PortID  4 p_flag  6 p_type  7 pri  8 phport  10 tagtype  12 PVID
//   16 npg  20 pg[8]  52 next  56 prev  60 pvid next  64 pvid prev
//   68 stream head  72 policing[8]  168 cosmap[8]  200 valbit  204 uplink
//   208 optate  212 reserved  216 aging  220 sldbkr_on  224 sldbkr state
//   228 def_spno  232 def_pri  236 def_color  240 link_mode  244 link_depend
//   248 link-depend mask  252 fdb table  1304 npv  1308 untagged
//   1312 pv head  1316 bandwidth mode  1320 link-frame forward bits
struct PortRec {
    int32_t port_id;
    tarnfdb_portpart_t part;
    uint32_t next;
    uint32_t prev;
    uint32_t pvid_next;
    uint32_t pvid_prev;
    uint32_t stream_head;     // the port's streams, ascending index
    tarnfdb_policing_t policing[8];
    uint32_t cosmap[8];
    uint32_t valbit;          // cosmap positions in force
    uint32_t uplink;          // 1 while a host interface is mapped onto it
    uint32_t optate;          // 1 enabled
    uint32_t reserved;
    uint32_t aging;           // seconds
    uint32_t sldbkr_on;       // loop-detection breaker wanted
    uint32_t sldbkr_state;    // 0 off, 1 armed, 2 blocked
    uint32_t def_spno;
    uint32_t def_pri;
    uint32_t def_color;
    uint32_t link_mode;
    uint32_t link_depend;
    uint32_t link_list;       // bit p-1 for port p
    FdbTable fdb;             // local entries
    uint32_t npv;             // memberships
    uint32_t nuntagged;       // untagged memberships
    uint32_t pv_head;         // memberships, ascending VID
    uint32_t bw_mode;         // 0 default, other = frame gap counted
    uint32_t link_frames;     // bit n: 01:80:C2:00:00:0n forwarded
};
static_assert(sizeof(tarnfdb_portpart_t) == 48);
static_assert(offsetof(tarnfdb_portpart_t, p_flag) == 0);
static_assert(offsetof(tarnfdb_portpart_t, p_type) == 2);
static_assert(offsetof(tarnfdb_portpart_t, pri) == 3);
static_assert(offsetof(tarnfdb_portpart_t, phport) == 4);
static_assert(offsetof(tarnfdb_portpart_t, tagtype) == 6);
static_assert(offsetof(tarnfdb_portpart_t, pvid) == 8);
static_assert(offsetof(tarnfdb_portpart_t, npg) == 12);
static_assert(offsetof(tarnfdb_portpart_t, pg) == 16);
static_assert(sizeof(tarnfdb_policing_t) == 12);
static_assert(offsetof(PortRec, port_id) == 0);
static_assert(offsetof(PortRec, part) == 4);
static_assert(offsetof(PortRec, part) + offsetof(tarnfdb_portpart_t, p_type) == 6);
static_assert(offsetof(PortRec, part) + offsetof(tarnfdb_portpart_t, pri) == 7);
static_assert(offsetof(PortRec, part) + offsetof(tarnfdb_portpart_t, phport) == 8);
static_assert(offsetof(PortRec, part) + offsetof(tarnfdb_portpart_t, tagtype) == 10);
static_assert(offsetof(PortRec, part) + offsetof(tarnfdb_portpart_t, pvid) == 12);
static_assert(offsetof(PortRec, part) + offsetof(tarnfdb_portpart_t, npg) == 16);
static_assert(offsetof(PortRec, part) + offsetof(tarnfdb_portpart_t, pg) == 20);
static_assert(offsetof(PortRec, next) == 52);
static_assert(offsetof(PortRec, prev) == 56);
static_assert(offsetof(PortRec, pvid_next) == 60);
static_assert(offsetof(PortRec, pvid_prev) == 64);
static_assert(offsetof(PortRec, stream_head) == 68);
static_assert(offsetof(PortRec, policing) == 72);
static_assert(offsetof(PortRec, cosmap) == 168);
static_assert(offsetof(PortRec, valbit) == 200);
static_assert(offsetof(PortRec, uplink) == 204);
static_assert(offsetof(PortRec, optate) == 208);
static_assert(offsetof(PortRec, reserved) == 212);
static_assert(offsetof(PortRec, aging) == 216);
static_assert(offsetof(PortRec, sldbkr_on) == 220);
static_assert(offsetof(PortRec, sldbkr_state) == 224);
static_assert(offsetof(PortRec, def_spno) == 228);
static_assert(offsetof(PortRec, def_pri) == 232);
static_assert(offsetof(PortRec, def_color) == 236);
static_assert(offsetof(PortRec, link_mode) == 240);
static_assert(offsetof(PortRec, link_depend) == 244);
static_assert(offsetof(PortRec, link_list) == 248);
static_assert(offsetof(PortRec, fdb) == 252);
static_assert(offsetof(PortRec, npv) == 1304);
static_assert(offsetof(PortRec, nuntagged) == 1308);
static_assert(offsetof(PortRec, pv_head) == 1312);
static_assert(offsetof(PortRec, bw_mode) == 1316);
static_assert(offsetof(PortRec, link_frames) == 1320);
static_assert(sizeof(PortRec) == 1324);

// Port information record handed to callers (992 bytes).
static_assert(offsetof(tarnfdb_portinfo_t, part) == 4);
static_assert(offsetof(tarnfdb_portinfo_t, policing) == 52);
static_assert(offsetof(tarnfdb_portinfo_t, cosmap) == 148);
static_assert(offsetof(tarnfdb_portinfo_t, valbit) == 180);
static_assert(offsetof(tarnfdb_portinfo_t, optate) == 184);
static_assert(offsetof(tarnfdb_portinfo_t, aging) == 188);
static_assert(offsetof(tarnfdb_portinfo_t, sldbkr_on) == 192);
static_assert(offsetof(tarnfdb_portinfo_t, sldbkr_state) == 196);
static_assert(offsetof(tarnfdb_portinfo_t, def_spno) == 200);
static_assert(offsetof(tarnfdb_portinfo_t, def_pri) == 204);
static_assert(offsetof(tarnfdb_portinfo_t, def_color) == 208);
static_assert(offsetof(tarnfdb_portinfo_t, bw_mode) == 212);
static_assert(offsetof(tarnfdb_portinfo_t, link_frames) == 216);
static_assert(offsetof(tarnfdb_portinfo_t, npv) == 220);
static_assert(offsetof(tarnfdb_portinfo_t, pv) == 224);
static_assert(sizeof(tarnfdb_pvinfo_t) == 12);
static_assert(sizeof(tarnfdb_portinfo_t) == 992);

// Forwarding-entry listing element (20 bytes).
static_assert(offsetof(tarnfdb_filinfo_t, mac) == 4);
static_assert(offsetof(tarnfdb_filinfo_t, fil_flag) == 10);
static_assert(offsetof(tarnfdb_filinfo_t, fil_permit) == 11);
static_assert(offsetof(tarnfdb_filinfo_t, port) == 12);
static_assert(offsetof(tarnfdb_filinfo_t, age) == 16);
static_assert(sizeof(tarnfdb_filinfo_t) == 20);

// ---------------------------------------------------------------------------
// stream record (288 bytes)
//   32 streamno  34 portno  36 sno_port  37 priority  38 qos_type
//   40 minrate 44 minburst 48 maxrate 52 maxburst 56 excess 60 actual rate
//   64 headroom 68 deposit 72 resolution 76 next 80 prev 84 port next
//   88 port prev 92+16c RED[3][4] 104+16c queue head of class c
//   220 tosmap bits 224 tos values[8] 256 tos masks[8]
struct StreamClass {
    uint8_t red[3][4];        // per colour: min_thresh, max_thresh, min_drop, max_drop
    uint32_t queue_head;      // the class's queues, ascending index
};
static_assert(sizeof(StreamClass) == 16);
struct StreamRec {
    uint8_t reserved[32];
    uint16_t streamno;
    uint16_t portno;          // 0 when unbound
    uint8_t sno_port;         // 0-based stream number within the port
    uint8_t priority;
    uint8_t qos_type;         // 0 none, 1 wfq, 2 pq
    uint8_t pad;
    uint32_t minrate;
    uint32_t minburst;
    uint32_t maxrate;
    uint32_t maxburst;
    uint32_t excess;
    uint32_t actual_rate;
    uint32_t headroom;
    uint32_t deposit;
    uint16_t resolution;
    uint16_t pad2;
    uint32_t next;
    uint32_t prev;
    uint32_t port_next;
    uint32_t port_prev;
    StreamClass cls[8];
    uint32_t tosmap;
    uint32_t tos_value[8];
    uint32_t tos_mask[8];
};
static_assert(offsetof(StreamRec, streamno) == 32);
static_assert(offsetof(StreamRec, portno) == 34);
static_assert(offsetof(StreamRec, sno_port) == 36);
static_assert(offsetof(StreamRec, priority) == 37);
static_assert(offsetof(StreamRec, qos_type) == 38);
static_assert(offsetof(StreamRec, minrate) == 40);
static_assert(offsetof(StreamRec, minburst) == 44);
static_assert(offsetof(StreamRec, maxrate) == 48);
static_assert(offsetof(StreamRec, maxburst) == 52);
static_assert(offsetof(StreamRec, excess) == 56);
static_assert(offsetof(StreamRec, actual_rate) == 60);
static_assert(offsetof(StreamRec, headroom) == 64);
static_assert(offsetof(StreamRec, deposit) == 68);
static_assert(offsetof(StreamRec, resolution) == 72);
static_assert(offsetof(StreamRec, next) == 76);
static_assert(offsetof(StreamRec, prev) == 80);
static_assert(offsetof(StreamRec, port_next) == 84);
static_assert(offsetof(StreamRec, port_prev) == 88);
static_assert(offsetof(StreamRec, cls) == 92);
static_assert(offsetof(StreamRec, cls) + offsetof(StreamClass, queue_head) == 104);
static_assert(offsetof(StreamRec, tosmap) == 220);
static_assert(offsetof(StreamRec, tos_value) == 224);
static_assert(offsetof(StreamRec, tos_mask) == 256);
static_assert(sizeof(StreamRec) == 288);

// ---------------------------------------------------------------------------
// queue record (64 bytes)
//   32 stream index  34 class  36 queue index  38 buffer units  40 length
//   44 next 48 prev 52 class-list next 56 prev 60 qos type 61 pri 62 ratio
struct QueueRec {
    uint8_t reserved[32];
    uint16_t stream;          // stream index it is in, 0 when none
    uint8_t cls;
    uint8_t pad;
    uint16_t queueno;
    uint16_t units;           // 64-byte frame buffers taken from the pool
    uint32_t length;          // bytes
    uint32_t next;
    uint32_t prev;
    uint32_t cls_next;
    uint32_t cls_prev;
    uint8_t qos_type;
    uint8_t pri;
    uint8_t ratio;
    uint8_t pad2;
};
static_assert(offsetof(QueueRec, stream) == 32);
static_assert(offsetof(QueueRec, cls) == 34);
static_assert(offsetof(QueueRec, queueno) == 36);
static_assert(offsetof(QueueRec, units) == 38);
static_assert(offsetof(QueueRec, length) == 40);
static_assert(offsetof(QueueRec, next) == 44);
static_assert(offsetof(QueueRec, prev) == 48);
static_assert(offsetof(QueueRec, cls_next) == 52);
static_assert(offsetof(QueueRec, cls_prev) == 56);
static_assert(offsetof(QueueRec, qos_type) == 60);
static_assert(offsetof(QueueRec, pri) == 61);
static_assert(offsetof(QueueRec, ratio) == 62);
static_assert(sizeof(QueueRec) == 64);

// ---------------------------------------------------------------------------
// VLAN record (1128 bytes), followed in its block by its 8 pv records.
//   0 name[32]  32 npv  36 upv  40 member head  44 free pv head  48 VID
//   50 vlan_flag  52 next  56 prev  60 hash next  64 hash prev
//   68 fdb table  1120 sld_lastMsgTick  1124 sld_msgcnt
struct VlanRec {
    char name[32];            // zero-terminated, at most 30 characters
    uint32_t npv;             // member ports
    uint32_t upv;             // untagged members
    uint32_t pv_head;         // memberships, ascending port number
    uint32_t pv_free;         // the VLAN's own free pv records
    uint16_t vid;
    uint16_t vlan_flag;       // 0x2 loop detection, 0x4 ignore FDB, 0x8 learning off
    uint32_t next;
    uint32_t prev;
    uint32_t hash_next;
    uint32_t hash_prev;
    FdbTable fdb;             // static and dynamic entries
    uint32_t sld_last_tick;
    uint32_t sld_msgcnt;
};
static_assert(offsetof(VlanRec, name) == 0);
static_assert(offsetof(VlanRec, npv) == 32);
static_assert(offsetof(VlanRec, upv) == 36);
static_assert(offsetof(VlanRec, pv_head) == 40);
static_assert(offsetof(VlanRec, pv_free) == 44);
static_assert(offsetof(VlanRec, vid) == 48);
static_assert(offsetof(VlanRec, vlan_flag) == 50);
static_assert(offsetof(VlanRec, next) == 52);
static_assert(offsetof(VlanRec, prev) == 56);
static_assert(offsetof(VlanRec, hash_next) == 60);
static_assert(offsetof(VlanRec, hash_prev) == 64);
static_assert(offsetof(VlanRec, fdb) == 68);
static_assert(offsetof(VlanRec, sld_last_tick) == 1120);
static_assert(offsetof(VlanRec, sld_msgcnt) == 1124);
static_assert(sizeof(VlanRec) == 1128);

// pv record (56 bytes): one membership of one port in one VLAN.
//   0 VID  4 port  8 VLAN next  12 prev  16 port next  20 prev
//   24 profile next  28 prev  32 pv_flag  34 tagtype  36 profile  40 params[4]
struct PvRec {
    uint16_t vid;
    uint16_t pad;
    int32_t port;
    uint32_t next;            // VLAN's membership list or its free pv list
    uint32_t prev;
    uint32_t port_next;
    uint32_t port_prev;
    uint32_t cls_next;
    uint32_t cls_prev;
    uint8_t pv_flag;          // 0x01 tagged, 0x02 protocol-based
    uint8_t reserved;
    uint16_t tagtype;
    uint32_t profile;         // offset of the bound classify record, 0 when none
    uint32_t params[4];
};
static_assert(offsetof(PvRec, vid) == 0);
static_assert(offsetof(PvRec, port) == 4);
static_assert(offsetof(PvRec, next) == 8);
static_assert(offsetof(PvRec, prev) == 12);
static_assert(offsetof(PvRec, port_next) == 16);
static_assert(offsetof(PvRec, port_prev) == 20);
static_assert(offsetof(PvRec, cls_next) == 24);
static_assert(offsetof(PvRec, cls_prev) == 28);
static_assert(offsetof(PvRec, pv_flag) == 32);
static_assert(offsetof(PvRec, reserved) == 33);
static_assert(offsetof(PvRec, tagtype) == 34);
static_assert(offsetof(PvRec, profile) == 36);
static_assert(offsetof(PvRec, params) == 40);
static_assert(sizeof(PvRec) == 56);

struct VlanBlock {
    VlanRec vlan;
    PvRec pv[kPvPerVlan];
};
static_assert(sizeof(VlanBlock) == 1576);

// ---------------------------------------------------------------------------
// classify record (24 bytes)
//   0 profile number  4 next  8 prev  12 bound pv head  16 lines  20 line head
struct ClassifyRec {
    uint16_t number;
    uint16_t pad;
    uint32_t next;
    uint32_t prev;
    uint32_t pv_head;         // memberships bound to it, ascending VID
    uint32_t nlines;          // at most 256
    uint32_t action_head;     // lines in line order
};
static_assert(offsetof(ClassifyRec, number) == 0);
static_assert(offsetof(ClassifyRec, next) == 4);
static_assert(offsetof(ClassifyRec, prev) == 8);
static_assert(offsetof(ClassifyRec, pv_head) == 12);
static_assert(offsetof(ClassifyRec, nlines) == 16);
static_assert(offsetof(ClassifyRec, action_head) == 20);
static_assert(sizeof(ClassifyRec) == 24);

// action record (132 bytes): one classify line.
//   0 next  4 prev  8 line number  12 the classify line (120 bytes)
struct ActionRec {
    uint32_t next;
    uint32_t prev;
    uint32_t line;            // 1-based position
    uint8_t text[120];        // stored unchanged
};
static_assert(offsetof(ActionRec, next) == 0);
static_assert(offsetof(ActionRec, prev) == 4);
static_assert(offsetof(ActionRec, line) == 8);
static_assert(offsetof(ActionRec, text) == 12);
static_assert(sizeof(ActionRec) == 132);

// ---------------------------------------------------------------------------
// protocol group (20 bytes) and mirror (22 bytes), both held in the header.
struct ProtGroupRec {
    uint16_t number;
    uint16_t nprot;           // 0-8
    uint16_t etype[8];
};
static_assert(offsetof(ProtGroupRec, nprot) == 2);
static_assert(offsetof(ProtGroupRec, etype) == 4);
static_assert(sizeof(ProtGroupRec) == 20);

struct MirrorRec {
    uint16_t state;           // 0x1 created, 0x2 enabled
    uint16_t src_type;        // 1 port in, 2 port in VLAN, 3 port out, 4 port out VLAN, 5 VLAN
    uint16_t src_port;
    uint16_t src_vid;
    uint16_t dst_port;        // 0 = none
    uint16_t cls_stream;      // 0-based
    uint16_t cls_class;
    uint16_t cls_color;
    uint16_t tag_on;
    uint16_t tag_type;
    uint16_t tag_vid;
};
static_assert(offsetof(MirrorRec, src_type) == 2);
static_assert(offsetof(MirrorRec, tag_vid) == 20);
static_assert(sizeof(MirrorRec) == 22);

// ---------------------------------------------------------------------------
// fil record (44 bytes, FDB segment)
//   0 next  4 prev  8 owner  12 port  16 fil_flag  20 fil_type  24 fil_permit
//   28 MAC  34 reserved  36 lastValidate  40 time stamp
struct FilRec {
    uint32_t next;            // bucket chain or free list
    uint32_t prev;
    uint32_t owner;           // offset of the fdb table in the configuration segment
    uint32_t port;            // 0 for local entries
    uint32_t fil_flag;        // 0x4 discard
    uint32_t fil_type;        // 1 local, 2 static, 3 dynamic
    uint32_t fil_permit;      // 1 system, 0 user
    uint8_t mac[6];
    uint16_t reserved;
    uint32_t last_validate;   // NP time of the last hit
    uint32_t stamp;           // wall-clock second idle time counts from
};
static_assert(offsetof(FilRec, next) == 0);
static_assert(offsetof(FilRec, prev) == 4);
static_assert(offsetof(FilRec, owner) == 8);
static_assert(offsetof(FilRec, port) == 12);
static_assert(offsetof(FilRec, fil_flag) == 16);
static_assert(offsetof(FilRec, fil_type) == 20);
static_assert(offsetof(FilRec, fil_permit) == 24);
static_assert(offsetof(FilRec, mac) == 28);
static_assert(offsetof(FilRec, reserved) == 34);
static_assert(offsetof(FilRec, last_validate) == 36);
static_assert(offsetof(FilRec, stamp) == 40);
static_assert(sizeof(FilRec) == 44);

inline constexpr uint32_t kFilLocal = TARNFDB_FIL_LOCAL;
inline constexpr uint32_t kFilStatic = TARNFDB_FIL_STATIC;
inline constexpr uint32_t kFilDynamic = TARNFDB_FIL_DYNAMIC;
inline constexpr uint32_t kFilDiscard = TARNFDB_FF_DISCARD;

// ---------------------------------------------------------------------------
// Header of the configuration segment (0x199B0 bytes).
struct Header {
    uint32_t cap_port;                 // 0x00000
    uint32_t cap_vlan;                 // 0x00004
    uint32_t cap_fil;                  // 0x00008
    uint32_t hist[7];                  // 0x0000C history counters
    uint32_t nport;                    // 0x00028
    uint32_t port_head;                // 0x0002C ascending port number
    uint32_t port_free;                // 0x00030
    uint32_t port_index[kPortSlots];   // 0x00034 port n at [n-1]
    uint32_t pvid_head[kVids];         // 0x00354 ports whose PVID is v
    uint32_t reserved1;                // 0x08354
    uint32_t phport_head;              // 0x08358
    uint32_t phport_free;              // 0x0835C
    uint32_t phport_index[kPhports];   // 0x08360 phport n at [n-1]
    uint32_t nstream;                  // 0x08370
    uint32_t stream_head;              // 0x08374
    uint32_t stream_free;              // 0x08378
    uint32_t stream_index[kStreams];   // 0x0837C
    uint32_t nqueue;                   // 0x0937C
    uint32_t queue_head;               // 0x09380
    uint32_t queue_free;               // 0x09384
    uint32_t queue_index[kQueues];     // 0x09388
    uint32_t queue_pool;               // 0x11388 buffers not given to queues
    uint32_t nvlan;                    // 0x1138C
    uint32_t vlan_head;                // 0x11390 ascending VID
    uint32_t vlan_free;                // 0x11394
    uint32_t name_hash[kNameBuckets];  // 0x11398
    uint32_t vid_index[kVids];         // 0x11798
    uint32_t fil_free;                 // 0x19798 offsets in the FDB segment
    uint32_t fdb_userarea;             // 0x1979C limit on user entries, 0 = none
    uint32_t nfil_usr;                 // 0x197A0
    uint32_t nfil_sys;                 // 0x197A4
    uint32_t classify_head;            // 0x197A8
    uint32_t classify_free;            // 0x197AC
    uint32_t action_free;              // 0x197B0
    uint32_t classify_index[kClassify];// 0x197B4
    uint32_t nprotgroup;               // 0x198B4
    ProtGroupRec protgroup[kProtGroups]; // 0x198B8
    MirrorRec mirror[kMirrors];        // 0x19958
};
static_assert(offsetof(Header, cap_port) == 0x00000);
static_assert(offsetof(Header, cap_vlan) == 0x00004);
static_assert(offsetof(Header, cap_fil) == 0x00008);
static_assert(offsetof(Header, hist) == 0x0000C);
static_assert(offsetof(Header, nport) == 0x00028);
static_assert(offsetof(Header, port_head) == 0x0002C);
static_assert(offsetof(Header, port_free) == 0x00030);
static_assert(offsetof(Header, port_index) == 0x00034);
static_assert(offsetof(Header, pvid_head) == 0x00354);
static_assert(offsetof(Header, reserved1) == 0x08354);
static_assert(offsetof(Header, phport_head) == 0x08358);
static_assert(offsetof(Header, phport_free) == 0x0835C);
static_assert(offsetof(Header, phport_index) == 0x08360);
static_assert(offsetof(Header, nstream) == 0x08370);
static_assert(offsetof(Header, stream_head) == 0x08374);
static_assert(offsetof(Header, stream_free) == 0x08378);
static_assert(offsetof(Header, stream_index) == 0x0837C);
static_assert(offsetof(Header, nqueue) == 0x0937C);
static_assert(offsetof(Header, queue_head) == 0x09380);
static_assert(offsetof(Header, queue_free) == 0x09384);
static_assert(offsetof(Header, queue_index) == 0x09388);
static_assert(offsetof(Header, queue_pool) == 0x11388);
static_assert(offsetof(Header, nvlan) == 0x1138C);
static_assert(offsetof(Header, vlan_head) == 0x11390);
static_assert(offsetof(Header, vlan_free) == 0x11394);
static_assert(offsetof(Header, name_hash) == 0x11398);
static_assert(offsetof(Header, vid_index) == 0x11798);
static_assert(offsetof(Header, fil_free) == 0x19798);
static_assert(offsetof(Header, fdb_userarea) == 0x1979C);
static_assert(offsetof(Header, nfil_usr) == 0x197A0);
static_assert(offsetof(Header, nfil_sys) == 0x197A4);
static_assert(offsetof(Header, classify_head) == 0x197A8);
static_assert(offsetof(Header, classify_free) == 0x197AC);
static_assert(offsetof(Header, action_free) == 0x197B0);
static_assert(offsetof(Header, classify_index) == 0x197B4);
static_assert(offsetof(Header, nprotgroup) == 0x198B4);
static_assert(offsetof(Header, protgroup) == 0x198B8);
static_assert(offsetof(Header, mirror) == 0x19958);
static_assert(sizeof(Header) == 0x199B0);

// History counters, in header order.
enum Hist : unsigned {
    kHistPortsCreated = 0,
    kHistPortsDeleted,
    kHistVlansCreated,
    kHistVlansDeleted,
    kHistReserved,      // never changed
    kHistPvAdded,
    kHistPvRemoved,
};

// Fixed part of the configuration segment: the header and the fixed tables.
inline constexpr uint32_t kFixedBytes = sizeof(Header) + kStreams * sizeof(StreamRec) +
    kQueues * sizeof(QueueRec) + kPhports * sizeof(PhportRec) +
    kClassify * sizeof(ClassifyRec) + kActions * sizeof(ActionRec);
static_assert(kFixedBytes == 0x2F2010);

// Where each table of the configuration segment starts, from the capacities.
struct Layout {
    uint32_t reserved;   // 44·F bytes, the fil table's twin
    uint32_t ports;
    uint32_t streams;
    uint32_t queues;
    uint32_t vlans;
    uint32_t phports;
    uint32_t classify;
    uint32_t actions;
    uint32_t end;

    static constexpr Layout of(uint32_t P, uint32_t V, uint32_t F)
    {
        Layout l{};
        l.reserved = sizeof(Header);
        l.ports = l.reserved + F * sizeof(FilRec);
        l.streams = l.ports + P * sizeof(PortRec);
        l.queues = l.streams + kStreams * sizeof(StreamRec);
        l.vlans = l.queues + kQueues * sizeof(QueueRec);
        l.phports = l.vlans + V * sizeof(VlanBlock);
        l.classify = l.phports + kPhports * sizeof(PhportRec);
        l.actions = l.classify + kClassify * sizeof(ClassifyRec);
        l.end = l.actions + kActions * sizeof(ActionRec);
        return l;
    }
};

// The configuration segment's size for the given capacities.
constexpr uint64_t config_bytes(uint32_t P, uint32_t V, uint32_t F)
{
    return 0x2F2010ull + 1324ull * P + 1576ull * V + 44ull * F;
}
static_assert(config_bytes(200, 64, 2048) == 3544176);
static_assert(Layout::of(200, 64, 2048).ports == 0x02F9B0);
static_assert(Layout::of(200, 64, 2048).streams == 0x070410);
static_assert(Layout::of(200, 64, 2048).queues == 0x0B8410);
static_assert(Layout::of(200, 64, 2048).vlans == 0x138410);
static_assert(Layout::of(200, 64, 2048).phports == 0x150E10);
static_assert(Layout::of(200, 64, 2048).classify == 0x150E70);
static_assert(Layout::of(200, 64, 2048).actions == 0x151470);
static_assert(Layout::of(200, 64, 2048).end == config_bytes(200, 64, 2048));

} // namespace tarn::db
