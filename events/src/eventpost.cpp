// libeventpost: builds one 64-byte event record per call and sends it as a
// single datagram to the event daemon's UNIX datagram socket. The library
// keeps no state; every call allocates its own record and its own socket.

#include "eventpost.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#define LIBEV_EXPORT __attribute__((visibility("default")))

// EventRecord, 64 bytes, host byte order:
//   0  u16  evID     category << 8 | event number
//   2  u16  flags    caller's flags word; bit 0 = diagnostics
//   4  u16  dataID   layout of the data area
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

// Data layouts.
constexpr uint16_t kDataValues = 0x0101;   // three u32 at 12, 16, 20
constexpr uint16_t kDataStream = 0x0201;   // u16 port, u16 stream
constexpr uint16_t kDataQueue = 0x0401;    // u16 port, u16 stream, u16 queue
constexpr uint16_t kDataVlan = 0x0102;     // u32 port, u32 0, VLAN name at 20
constexpr uint16_t kDataIfName = 0x0301;   // 16-byte interface name, u32 0 at 28
constexpr uint16_t kDataControl = 0x0001;  // u32 argument

constexpr std::size_t kVlanNameOffset = 20;
constexpr std::size_t kVlanNameMax = kRecordSize - kVlanNameOffset - 1;  // 43
constexpr std::size_t kIfNameOffset = 12;
constexpr std::size_t kIfNameField = 16;
static_assert(kVlanNameMax == 43);

// Result codes.
constexpr int kOk = 0;
constexpr int kRefused = -1;
constexpr int kNoSocket = -2;
constexpr int kSendFailed = -3;
constexpr int kNoMemory = -4;

// Stores a value at a byte offset of the record in host byte order.
template <typename T>
void put(EventRecord *rec, std::size_t offset, T value)
{
    std::memcpy(reinterpret_cast<unsigned char *>(rec) + offset, &value, sizeof value);
}

void put_u16(EventRecord *rec, std::size_t offset, int value)
{
    put<uint16_t>(rec, offset, static_cast<uint16_t>(value));
}

void put_u32(EventRecord *rec, std::size_t offset, int value)
{
    put<uint32_t>(rec, offset, static_cast<uint32_t>(value));
}

// Copies a name of known length into the record; the bytes after it are
// already zero, so the name stays NUL-terminated.
void put_name(EventRecord *rec, std::size_t offset, std::string_view name)
{
    std::memcpy(reinterpret_cast<unsigned char *>(rec) + offset, name.data(), name.size());
}

// The record of one call: allocated and cleared on construction, freed on
// every way out of the call.
class RecordBuffer {
public:
    RecordBuffer() : rec_(static_cast<EventRecord *>(std::malloc(kRecordSize)))
    {
        if (rec_)
            std::memset(rec_, 0, kRecordSize);
    }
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

// The length of a C string, stopping once it exceeds `max`: a longer string
// yields max + 1.
std::size_t bounded_length(const char *s, std::size_t max)
{
    return strnlen(s, max + 1);
}

// An owned descriptor, closed on every way out.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

extern "C" LIBEV_EXPORT int libev_SendEvent(EventRecord *rec)
{
    if (!rec)
        return kRefused;
    const bool diag = (rec->flags & 1) != 0;

    // Non-blocking, so that a daemon that stops reading makes the call fail
    // at once (full socket buffer) instead of holding up the caller.
    Fd sock(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (sock.get() < 0) {
        if (diag)
            std::perror("libev:socket");
        return kNoSocket;
    }

    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/%s", LIBEV_SOCK_DIR, LIBEV_SOCK_NAME);

    ssize_t sent;
    do {
        sent = sendto(sock.get(), rec, kRecordSize, 0, reinterpret_cast<const sockaddr *>(&addr),
                      sizeof addr);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(kRecordSize)) {
        if (diag)
            std::perror("libev:sendto");
        return kSendFailed;
    }
    if (diag)
        std::fprintf(stderr, "libev:[evID=%d] send Ok\n", static_cast<int>(rec->evID));
    return kOk;
}

extern "C" LIBEV_EXPORT int libev_TestEvent(int flags, int a, int b)
{
    return post([&](EventRecord *rec) {
        put_header(rec, 0x0001, flags, kDataValues, 12);
        put_u32(rec, 12, a);
        put_u32(rec, 20, b);
        return true;
    });
}

extern "C" LIBEV_EXPORT int libev_BridgePort_Status(int flags, int port, int type, int code)
{
    return post([&](EventRecord *rec) {
        if (code < 1 || code > 6)
            return false;
        put_header(rec, 0x0100 + code, flags, kDataValues, 12);
        put_u32(rec, 12, port);
        put_u32(rec, 16, type);
        return true;
    });
}

extern "C" LIBEV_EXPORT int libev_Stream_Status(int flags, int port, int stream, int code)
{
    return post([&](EventRecord *rec) {
        if (code != 1 && code != 2)
            return false;
        put_header(rec, 0x0200 + code, flags, kDataStream, 8);
        put_u16(rec, 12, port);
        put_u16(rec, 14, stream);
        return true;
    });
}

extern "C" LIBEV_EXPORT int libev_SyslogLogger(int flags, int value, int kind)
{
    return post([&](EventRecord *rec) {
        if (kind != 1 && kind != 2)
            return false;
        put_header(rec, 0x0300 + kind, flags, kDataValues, 12);
        put_u32(rec, 12, value);
        put_u32(rec, 20, kind);
        return true;
    });
}

extern "C" LIBEV_EXPORT int libev_PortVlan_Status(int flags, int port, const char *vlanName,
                                                  int code)
{
    return post([&](EventRecord *rec) {
        if (code != 1 && code != 2)
            return false;
        // The name area ends with the record: 43 characters and the NUL.
        // A longer name is refused rather than cut, so that no handler acts
        // on a different VLAN's name.
        if (!vlanName)
            return false;
        const std::size_t len = bounded_length(vlanName, kVlanNameMax);
        if (len > kVlanNameMax)
            return false;
        put_header(rec, 0x0400 + code, flags, kDataVlan, 52);
        put_u32(rec, 12, port);
        put_name(rec, kVlanNameOffset, {vlanName, len});
        return true;
    });
}

extern "C" LIBEV_EXPORT int libev_Ethernet_Status(int flags, int phport, int code)
{
    return post([&](EventRecord *rec) {
        if (code < 3 || code > 6)
            return false;
        put_header(rec, 0x0500 + code, flags, kDataValues, 12);
        put_u32(rec, 12, phport);
        return true;
    });
}

extern "C" LIBEV_EXPORT int libev_IpIf_Status(int flags, const char *ifname, int code)
{
    return post([&](EventRecord *rec) {
        if (code != 5 && code != 6)
            return false;
        if (!ifname)
            return false;
        const std::size_t len = bounded_length(ifname, kIfNameField - 1);
        if (len >= kIfNameField)
            return false;
        put_header(rec, 0x0600 + code, flags, kDataIfName, 20);
        put_name(rec, kIfNameOffset, {ifname, len});
        return true;
    });
}

extern "C" LIBEV_EXPORT int libev_Queue_Status(int flags, int port, int stream, int queue, int code)
{
    return post([&](EventRecord *rec) {
        if (code != 1 && code != 2)
            return false;
        put_header(rec, 0x0700 + code, flags, kDataQueue, 12);
        put_u16(rec, 12, port);
        put_u16(rec, 14, stream);
        put_u16(rec, 16, queue);
        return true;
    });
}

extern "C" LIBEV_EXPORT int libev_Control(int flags, int code, int arg)
{
    // Codes 1-8 and their event identifiers; 7 and 8 carry the argument.
    static constexpr uint16_t kControlEvents[] = {0x8001, 0x8002, 0x8003, 0x8004,
                                                  0x8010, 0x8020, 0x8030, 0x8040};
    return post([&](EventRecord *rec) {
        if (code < 1 || code > 8)
            return false;
        const int evID = kControlEvents[code - 1];
        if (code >= 7) {
            put_header(rec, evID, flags, kDataControl, 4);
            put_u32(rec, 12, arg);
        } else {
            put_header(rec, evID, flags, 0, 0);
        }
        return true;
    });
}
