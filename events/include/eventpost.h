/*
 * libeventpost: configuration and status events posted to the event daemon
 * as single 64-byte datagrams on its UNIX datagram socket.
 *
 * A post whose datagram finds the daemon's queue full waits for room, about
 * a second at most, and then fails with -3; with no daemon listening it
 * fails with -3 at once. The data layouts and the daemon's address are in
 * eventwire.h.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LIBEV_SOCK_DIR  "/var/log/eventpostd"
#define LIBEV_SOCK_NAME "eventpostsock"

/* The event record: 64 bytes, host byte order, every unnamed byte 0. */
typedef struct EventRecord {
    uint16_t evID;      /* category << 8 | event */
    uint16_t flags;     /* bit 0: diagnostics */
    uint16_t dataID;    /* layout of data[] */
    uint16_t dataLen;   /* meaningful bytes from offset 12 */
    uint32_t reserved;
    uint8_t data[52];
} EventRecord;

int libev_SendEvent(EventRecord *rec);
int libev_TestEvent(int flags, int a, int b);
int libev_BridgePort_Status(int flags, int port, int type, int code);
int libev_Stream_Status(int flags, int port, int stream, int code);
int libev_SyslogLogger(int flags, int value, int kind);
int libev_PortVlan_Status(int flags, int port, const char *vlanName, int code);
int libev_Ethernet_Status(int flags, int phport, int code);
int libev_IpIf_Status(int flags, const char *ifname, int code);
int libev_Queue_Status(int flags, int port, int stream, int queue, int code);
int libev_Control(int flags, int code, int arg);

#ifdef __cplusplus
}
#endif
