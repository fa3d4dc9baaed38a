// The VRRP configuration table: SysV shared memory of vrrpsetup's own (key
// 0x56525002, 480 bytes), guarded by the read/write semaphore with key
// 0x56525020. A header of the runtime table's form, then four 112-byte
// entries, entry n at offset 32 + (n - 1) * 112. Integers 32-bit in host
// order, addresses in network order.
#ifndef VRRP_SETUP_CONFTABLE_HPP
#define VRRP_SETUP_CONFTABLE_HPP

#include "vrrptab.h"

#include <cstddef>
#include <cstdint>

namespace vrrpsetup {

inline constexpr int kConfKey = 0x56525002;
inline constexpr int kConfSemKey = 0x56525020;
inline constexpr int kConfSize = 480;
inline constexpr int kEntries = 4;

// Set flags: which items are set.
enum : uint32_t {
    kSetIfname = 0x1,
    kSetAddrs = 0x2,
    kSetVrid = 0x4,
    kSetPriority = 0x8,
    kSetAuth = 0x10,
    kSetInterval = 0x20,
    kSetPreempt = 0x40,
    kSetVmac = 0x80,
    kOwner = 0x100,   // the interface's primary address is a virtual address
    kOwnAddr = 0x200, // the virtual address is the interface's primary address
};

// Defaults shown for items that are not set.
inline constexpr int kDefaultPriority = 100;
inline constexpr int kDefaultInterval = 1;

//   0 config_no   4 flags    8 enabled  12 vrid       16 priority
//  20 adver_int  24 preempt 28 vmac_addr 32 v_ipaddrnum 36 ifname[16]
//  52 v_ipaddr[8] 84 auth_data[12] 96 prefix[8] 104 reserved[8]
struct ConfEntry {
    int32_t config_no;    // 1-4, 0 = free
    uint32_t flags;       // k* flags
    int32_t enabled;      // 1 = a daemon was started
    int32_t vrid;         // 1-255, 0 = not set
    int32_t priority;     // 1-254
    int32_t adver_int;    // seconds, 1-255
    int32_t preempt;      // 1 enable, 0 disable
    int32_t vmac_addr;    // 1 enable, 0 disable
    int32_t v_ipaddrnum;  // 0-8
    char ifname[16];      // at most 15 characters, NUL-padded
    uint32_t v_ipaddr[8];
    char auth_data[12];   // at most 8 characters, the rest zero
    uint8_t prefix[8];    // prefix length of the network holding each address
    uint8_t reserved[8];
};
static_assert(offsetof(ConfEntry, config_no) == 0);
static_assert(offsetof(ConfEntry, flags) == 4);
static_assert(offsetof(ConfEntry, enabled) == 8);
static_assert(offsetof(ConfEntry, vrid) == 12);
static_assert(offsetof(ConfEntry, priority) == 16);
static_assert(offsetof(ConfEntry, adver_int) == 20);
static_assert(offsetof(ConfEntry, preempt) == 24);
static_assert(offsetof(ConfEntry, vmac_addr) == 28);
static_assert(offsetof(ConfEntry, v_ipaddrnum) == 32);
static_assert(offsetof(ConfEntry, ifname) == 36);
static_assert(offsetof(ConfEntry, v_ipaddr) == 52);
static_assert(offsetof(ConfEntry, auth_data) == 84);
static_assert(offsetof(ConfEntry, prefix) == 96);
static_assert(offsetof(ConfEntry, reserved) == 104);
static_assert(sizeof(ConfEntry) == 112);

struct ConfTable {
    vrrp_shm_head_t head;  // key, semaphore key, 480, 32, 4, entries in use
    ConfEntry entry[kEntries];
};
static_assert(offsetof(ConfTable, entry) == 32);
static_assert(sizeof(ConfTable) == kConfSize);

}  // namespace vrrpsetup

#endif
