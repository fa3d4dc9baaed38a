/*
 * What the event sender, the event daemon and their tests share besides the
 * record: the daemon's address and the layouts of the record's data area.
 *
 * Data layouts by dataID; each struct lies at offset 12 of the record
 * (EventRecord.data), every byte it does not name is 0:
 *
 *   dataID  dataLen  struct              fields (record offsets)
 *   0x0101  12       EventDataValues     u32 at 12, 16, 20
 *   0x0201   8       EventDataStream     u16 port at 12, u16 stream at 14
 *   0x0401  12       EventDataQueue      u16 port at 12, stream at 14, queue at 16
 *   0x0102  52       EventDataVlan       u32 port at 12, u32 0 at 16, name at 20
 *   0x0301  20       EventDataIfName     name at 12 (16 bytes), u32 0 at 28
 *   0x0001   4       EventDataControl    u32 argument at 12
 *   0        0       (none)
 */
#pragma once

#include "eventpost.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>

#ifdef __cplusplus
extern "C" {
#define EVENTWIRE_ASSERT(cond, what) static_assert(cond, what)
#else
#define EVENTWIRE_ASSERT(cond, what) _Static_assert(cond, what)
#endif

/* The daemon's socket: LIBEV_SOCK_DIR "/" LIBEV_SOCK_NAME. */
#define LIBEV_SOCK_PATH LIBEV_SOCK_DIR "/" LIBEV_SOCK_NAME

/* The daemon's address, the rest of the structure zeroed; it is passed
 * with the full size of the structure. */
static inline struct sockaddr_un libev_daemon_address(void)
{
    struct sockaddr_un a;
    memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    memcpy(a.sun_path, LIBEV_SOCK_PATH, sizeof LIBEV_SOCK_PATH);
    return a;
}
EVENTWIRE_ASSERT(sizeof LIBEV_SOCK_PATH <= sizeof(((struct sockaddr_un *)0)->sun_path), "socket path fits");

/* Event categories: the high byte of evID; the low byte numbers the event
 * within its category. */
enum {
    LIBEV_CAT_TEST = 0x00,
    LIBEV_CAT_BRIDGE_PORT = 0x01,
    LIBEV_CAT_STREAM = 0x02,
    LIBEV_CAT_LOGGER = 0x03,
    LIBEV_CAT_PORT_VLAN = 0x04,
    LIBEV_CAT_ETHERNET = 0x05,
    LIBEV_CAT_IP_IF = 0x06,
    LIBEV_CAT_QUEUE = 0x07,
    LIBEV_CAT_CONTROL = 0x80,
};
#define LIBEV_EVENT(category, number) ((uint16_t)((category) << 8 | (number)))

enum {
    LIBEV_DATA_NONE = 0x0000,
    LIBEV_DATA_CONTROL = 0x0001,
    LIBEV_DATA_VALUES = 0x0101,
    LIBEV_DATA_VLAN = 0x0102,
    LIBEV_DATA_STREAM = 0x0201,
    LIBEV_DATA_IFNAME = 0x0301,
    LIBEV_DATA_QUEUE = 0x0401,
};

#define LIBEV_RECORD_SIZE 64
#define LIBEV_DATA_OFFSET 12
EVENTWIRE_ASSERT(sizeof(EventRecord) == LIBEV_RECORD_SIZE, "record size");
EVENTWIRE_ASSERT(offsetof(EventRecord, data) == LIBEV_DATA_OFFSET, "data offset");

typedef struct EventDataValues {
    uint32_t value[3];    /* 12, 16, 20 */
} EventDataValues;
#define LIBEV_LEN_VALUES 12
EVENTWIRE_ASSERT(sizeof(EventDataValues) == 12, "values size");

typedef struct EventDataStream {
    uint16_t port;        /* 12 */
    uint16_t stream;      /* 14 */
} EventDataStream;
#define LIBEV_LEN_STREAM 8
EVENTWIRE_ASSERT(offsetof(EventDataStream, stream) == 2, "stream number");
EVENTWIRE_ASSERT(sizeof(EventDataStream) == 4, "stream size");

typedef struct EventDataQueue {
    uint16_t port;        /* 12 */
    uint16_t stream;      /* 14 */
    uint16_t queue;       /* 16: the queue's class within the stream */
} EventDataQueue;
#define LIBEV_LEN_QUEUE 12
EVENTWIRE_ASSERT(offsetof(EventDataQueue, queue) == 4, "queue number");
EVENTWIRE_ASSERT(sizeof(EventDataQueue) == 6, "queue size");

#define LIBEV_VLAN_NAME_MAX 43 /* characters; the NUL ends the record */
typedef struct EventDataVlan {
    uint32_t port;        /* 12 */
    uint32_t reserved;    /* 16: 0 */
    char name[LIBEV_VLAN_NAME_MAX + 1]; /* 20, NUL-terminated */
} EventDataVlan;
#define LIBEV_LEN_VLAN 52
EVENTWIRE_ASSERT(offsetof(EventDataVlan, name) == 8, "vlan name");
EVENTWIRE_ASSERT(sizeof(EventDataVlan) == sizeof(((EventRecord *)0)->data), "vlan data fills the record");

#define LIBEV_IFNAME_FIELD 16
typedef struct EventDataIfName {
    char name[LIBEV_IFNAME_FIELD]; /* 12, NUL-terminated: 15 characters at most */
    uint32_t reserved;    /* 28: 0 */
} EventDataIfName;
#define LIBEV_LEN_IFNAME 20
EVENTWIRE_ASSERT(offsetof(EventDataIfName, reserved) == 16, "interface name field");
EVENTWIRE_ASSERT(sizeof(EventDataIfName) == 20, "interface name size");

typedef struct EventDataControl {
    uint32_t arg;         /* 12 */
} EventDataControl;
#define LIBEV_LEN_CONTROL 4
EVENTWIRE_ASSERT(sizeof(EventDataControl) == 4, "control size");

#ifdef __cplusplus
}
#endif
