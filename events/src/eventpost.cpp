// libeventpost: builds one 64-byte event record per call and sends it as a
// single datagram to the event daemon's UNIX datagram socket. The library
// keeps no state; every call allocates its own record and its own socket.

#include "eventpost.h"

#include "eventwire.h"
#include "tarn/export.h"
#include "tarn/fd.h"
#include "tarn/zalloc.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

// EventRecord, 64 bytes, host byte order:
//   0  u16  evID     category << 8 | event number
//   2  u16  flags    caller's flags word; bit 0 = diagnostics
//   4  u16  dataID   layout of the data area (eventwire.h)
//   6  u16  dataLen  meaningful data bytes from offset 12
//   8  u32  reserved always 0
//  12  u8[52] data   laid out as dataID says, the rest zero
static_assert(sizeof(EventRecord) == 64);
static_assert(offsetof(EventRecord, evID) == 0);
static_assert(offsetof(EventRecord, flags) == 2);
static_assert(offsetof(EventRecord, dataID) == 4);
static_assert(offsetof(EventRecord, dataLen) == 6);
static_assert(offsetof(EventRecord, reserved) == 8);
static_assert(offsetof(EventRecord, data) == 12);
static_assert(sizeof(EventRecord::data) == 52);

// The daemon's address is passed with the full size of the UNIX address.
static_assert(sizeof(sockaddr_un) == 110);

namespace {

constexpr std::size_t kRecordSize = sizeof(EventRecord);

// How long a send waits for room when the daemon's queue is full. At boot
// thousands of configuration sentences post events back to back; the daemon
// empties its queue in far less than this, so only a daemon that stopped
// reading makes a post fail.
constexpr int kRoomWaitMs = 1000;

// Result codes.
constexpr int kOk = 0;
constexpr int kRefused = -1;
constexpr int kNoSocket = -2;
constexpr int kSendFailed = -3;
constexpr int kNoMemory = -4;

// Puts a data layout into the record's data area.
template <typename Layout>
void put_data(EventRecord *rec, const Layout &data)
{
    static_assert(sizeof data <= sizeof rec->data);
    std::memcpy(rec->data, &data, sizeof data);
}

// The record of one call: allocated and cleared on construction, freed on
// every way out of the call.
class RecordBuffer {
public:
    RecordBuffer() : rec_(static_cast<EventRecord *>(tarn::zalloc(kRecordSize))) {}
    ~RecordBuffer() { std::free(rec_); }
    RecordBuffer(const RecordBuffer &) = delete;
    RecordBuffer &operator=(const RecordBuffer &) = delete;

    EventRecord *get() const { return rec_; }

private:
    EventRecord *rec_;
};

// Fills the header words of a record.
void put_header(EventRecord *rec, int evID, int flags, uint16_t dataID, uint16_t dataLen)
{
    rec->evID = static_cast<uint16_t>(evID);
    rec->flags = static_cast<uint16_t>(flags);
    rec->dataID = dataID;
    rec->dataLen = dataLen;
}

// The shape shared by every building operation: allocate and clear the
// record, let `fill` check the arguments and fill it (false: refuse without
// sending), send it.
template <typename Fill>
int post(Fill fill)
{
    RecordBuffer buf;
    EventRecord *rec = buf.get();
    if (!rec)
        return kNoMemory;
    if (!fill(rec))
        return kRefused;
    return libev_SendEvent(rec);
}

// Copies a C string of at most `max` characters into a field that holds
// them and the NUL; false, copying nothing, for a longer string.
template <std::size_t N>
bool put_name(char (&field)[N], const char *s)
{
    static_assert(N > 0);
    if (!s)
        return false;
    const std::size_t len = strnlen(s, N);
    if (len >= N)
        return false;
    std::memcpy(field, s, len);
    return true;
}

}  // namespace

TARN_EXPORT int libev_SendEvent(EventRecord *rec)
{
    if (!rec)
        return kRefused;
    const bool diag = (rec->flags & 1) != 0;

    // While the daemon's queue is full the send waits for room, at most
    // kRoomWaitMs: when a first send that does not wait finds no room, a
    // blocking one with that time limit follows. A missing daemon (no
    // socket, or one nobody reads) fails the send at once.
    tarn::Fd sock(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (sock.get() < 0) {
        if (diag)
            std::perror("libev:socket");
        return kNoSocket;
    }
    const sockaddr_un addr = libev_daemon_address();
    auto send = [&](int how) {
        ssize_t n;
        do {
            n = sendto(sock.get(), rec, kRecordSize, how, reinterpret_cast<const sockaddr *>(&addr),
                       sizeof addr);
        } while (n < 0 && errno == EINTR);
        return n;
    };

    ssize_t sent = send(MSG_DONTWAIT);
    if (sent < 0 && errno == EAGAIN) {
        const timeval limit{kRoomWaitMs / 1000, (kRoomWaitMs % 1000) * 1000};
        setsockopt(sock.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sent = send(0);
    }
    if (sent != static_cast<ssize_t>(kRecordSize)) {
        if (diag)
            std::perror("libev:sendto");
        return kSendFailed;
    }
    if (diag)
        std::fprintf(stderr, "libev:[evID=%d] send Ok\n", static_cast<int>(rec->evID));
    return kOk;
}

TARN_EXPORT int libev_TestEvent(int flags, int a, int b)
{
    return post([&](EventRecord *rec) {
        put_header(rec, LIBEV_EVENT(LIBEV_CAT_TEST, 1), flags, LIBEV_DATA_VALUES, LIBEV_LEN_VALUES);
        put_data(rec, EventDataValues{{static_cast<uint32_t>(a), 0, static_cast<uint32_t>(b)}});
        return true;
    });
}

TARN_EXPORT int libev_BridgePort_Status(int flags, int port, int type, int code)
{
    return post([&](EventRecord *rec) {
        if (code < 1 || code > 6)
            return false;
        put_header(rec, LIBEV_EVENT(LIBEV_CAT_BRIDGE_PORT, code), flags, LIBEV_DATA_VALUES, LIBEV_LEN_VALUES);
        put_data(rec, EventDataValues{{static_cast<uint32_t>(port), static_cast<uint32_t>(type), 0}});
        return true;
    });
}

TARN_EXPORT int libev_Stream_Status(int flags, int port, int stream, int code)
{
    return post([&](EventRecord *rec) {
        if (code != 1 && code != 2)
            return false;
        put_header(rec, LIBEV_EVENT(LIBEV_CAT_STREAM, code), flags, LIBEV_DATA_STREAM, LIBEV_LEN_STREAM);
        put_data(rec, EventDataStream{static_cast<uint16_t>(port), static_cast<uint16_t>(stream)});
        return true;
    });
}

TARN_EXPORT int libev_SyslogLogger(int flags, int value, int kind)
{
    return post([&](EventRecord *rec) {
        if (kind != 1 && kind != 2)
            return false;
        put_header(rec, LIBEV_EVENT(LIBEV_CAT_LOGGER, kind), flags, LIBEV_DATA_VALUES, LIBEV_LEN_VALUES);
        put_data(rec, EventDataValues{{static_cast<uint32_t>(value), 0, static_cast<uint32_t>(kind)}});
        return true;
    });
}

TARN_EXPORT int libev_PortVlan_Status(int flags, int port, const char *vlanName, int code)
{
    return post([&](EventRecord *rec) {
        if (code != 1 && code != 2)
            return false;
        // The name area ends with the record: 43 characters and the NUL.
        // A longer name is refused rather than cut, so that no handler acts
        // on a different VLAN's name.
        EventDataVlan data{};
        data.port = static_cast<uint32_t>(port);
        if (!put_name(data.name, vlanName))
            return false;
        put_header(rec, LIBEV_EVENT(LIBEV_CAT_PORT_VLAN, code), flags, LIBEV_DATA_VLAN, LIBEV_LEN_VLAN);
        put_data(rec, data);
        return true;
    });
}

TARN_EXPORT int libev_Ethernet_Status(int flags, int phport, int code)
{
    return post([&](EventRecord *rec) {
        if (code < 3 || code > 6)
            return false;
        put_header(rec, LIBEV_EVENT(LIBEV_CAT_ETHERNET, code), flags, LIBEV_DATA_VALUES, LIBEV_LEN_VALUES);
        put_data(rec, EventDataValues{{static_cast<uint32_t>(phport), 0, 0}});
        return true;
    });
}

TARN_EXPORT int libev_IpIf_Status(int flags, const char *ifname, int code)
{
    return post([&](EventRecord *rec) {
        if (code != 5 && code != 6)
            return false;
        EventDataIfName data{};
        if (!put_name(data.name, ifname))
            return false;
        put_header(rec, LIBEV_EVENT(LIBEV_CAT_IP_IF, code), flags, LIBEV_DATA_IFNAME, LIBEV_LEN_IFNAME);
        put_data(rec, data);
        return true;
    });
}

TARN_EXPORT int libev_Queue_Status(int flags, int port, int stream, int queue, int code)
{
    return post([&](EventRecord *rec) {
        if (code != 1 && code != 2)
            return false;
        put_header(rec, LIBEV_EVENT(LIBEV_CAT_QUEUE, code), flags, LIBEV_DATA_QUEUE, LIBEV_LEN_QUEUE);
        put_data(rec, EventDataQueue{static_cast<uint16_t>(port), static_cast<uint16_t>(stream),
                                     static_cast<uint16_t>(queue)});
        return true;
    });
}

TARN_EXPORT int libev_Control(int flags, int code, int arg)
{
    // Codes 1-8 and their event identifiers; 7 and 8 carry the argument.
    static constexpr uint8_t kControlEvents[] = {0x01, 0x02, 0x03, 0x04, 0x10, 0x20, 0x30, 0x40};
    return post([&](EventRecord *rec) {
        if (code < 1 || code > 8)
            return false;
        const int evID = LIBEV_EVENT(LIBEV_CAT_CONTROL, kControlEvents[code - 1]);
        if (code >= 7) {
            put_header(rec, evID, flags, LIBEV_DATA_CONTROL, LIBEV_LEN_CONTROL);
            put_data(rec, EventDataControl{static_cast<uint32_t>(arg)});
        } else {
            put_header(rec, evID, flags, LIBEV_DATA_NONE, 0);
        }
        return true;
    });
}
