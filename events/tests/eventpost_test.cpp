// libeventpost: the exact records every operation sends, the arguments it
// refuses, and its results and diagnostics when the daemon is absent, its
// queue is full or no socket can be made.

#include "eventpost.h"
#include "record_bytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

// Each pair of strings straddles a length limit: the 15- and 43-character names must be sent,
// while the 16- and 44-character ones must be refused.
const std::string k15(15, 'e');
const std::string k16(16, 'e');
const std::string k43(43, 'v');
const std::string k44(44, 'v');

// One operation together with the record it must put on the wire. Both functions take the flags,
// so the same row serves tests that post with different flags.
struct Post {
    const char *what;
    std::function<int(int flags)> call;
    std::function<RecordBytes(uint16_t flags)> expected;
};

// One row per kind of record every operation builds.
const std::vector<Post> &posts()
{
    // Expect takes the event id, flags, data id and data length; the calls chained to it place
    // values at byte offsets in the record, with the data starting at 12. Negative arguments
    // appear as two's complement, so -2 becomes 0xfffffffe. Control codes 1 to 4 map to 0x8001 to
    // 0x8004, but 5 to 8 map to 0x8010, 0x8020, 0x8030 and 0x8040. Only codes 7 and 8 carry their
    // argument; the 99 given to the others must not show up in the record.
    static const std::vector<Post> rows = {
        {"test event", [](int f) { return libev_TestEvent(f, 7, -2); },
         [](uint16_t f) { return Expect(0x0001, f, 0x0101, 12).u32(12, 7).u32(20, 0xfffffffe); }},
        {"bridge port created", [](int f) { return libev_BridgePort_Status(f, 105, 2, 1); },
         [](uint16_t f) { return Expect(0x0101, f, 0x0101, 12).u32(12, 105).u32(16, 2); }},
        {"bridge port deleted", [](int f) { return libev_BridgePort_Status(f, 7, -1, 2); },
         [](uint16_t f) { return Expect(0x0102, f, 0x0101, 12).u32(12, 7).u32(16, 0xffffffff); }},
        {"bridge port code 6", [](int f) { return libev_BridgePort_Status(f, 1, 0, 6); },
         [](uint16_t f) { return Expect(0x0106, f, 0x0101, 12).u32(12, 1); }},
        {"stream 1", [](int f) { return libev_Stream_Status(f, 3, 256, 1); },
         [](uint16_t f) { return Expect(0x0201, f, 0x0201, 8).u16(12, 3).u16(14, 256); }},
        {"stream 2", [](int f) { return libev_Stream_Status(f, 4, 1, 2); },
         [](uint16_t f) { return Expect(0x0202, f, 0x0201, 8).u16(12, 4).u16(14, 1); }},
        {"logger 1", [](int f) { return libev_SyslogLogger(f, 0x12345678, 1); },
         [](uint16_t f) { return Expect(0x0301, f, 0x0101, 12).u32(12, 0x12345678).u32(20, 1); }},
        {"logger 2", [](int f) { return libev_SyslogLogger(f, 9, 2); },
         [](uint16_t f) { return Expect(0x0302, f, 0x0101, 12).u32(12, 9).u32(20, 2); }},
        {"port added to vlan", [](int f) { return libev_PortVlan_Status(f, 5, "office", 1); },
         [](uint16_t f) { return Expect(0x0401, f, 0x0102, 52).u32(12, 5).str(20, "office"); }},
        {"port removed, 43-char vlan",
         [](int f) { return libev_PortVlan_Status(f, 164, k43.c_str(), 2); },
         [](uint16_t f) { return Expect(0x0402, f, 0x0102, 52).u32(12, 164).str(20, k43); }},
        {"port removed, empty vlan", [](int f) { return libev_PortVlan_Status(f, 2, "", 2); },
         [](uint16_t f) { return Expect(0x0402, f, 0x0102, 52).u32(12, 2); }},
        {"ethernet 3", [](int f) { return libev_Ethernet_Status(f, 1, 3); },
         [](uint16_t f) { return Expect(0x0503, f, 0x0101, 12).u32(12, 1); }},
        {"ethernet 4", [](int f) { return libev_Ethernet_Status(f, 2, 4); },
         [](uint16_t f) { return Expect(0x0504, f, 0x0101, 12).u32(12, 2); }},
        {"ethernet up", [](int f) { return libev_Ethernet_Status(f, 3, 5); },
         [](uint16_t f) { return Expect(0x0505, f, 0x0101, 12).u32(12, 3); }},
        {"ethernet down", [](int f) { return libev_Ethernet_Status(f, 4, 6); },
         [](uint16_t f) { return Expect(0x0506, f, 0x0101, 12).u32(12, 4); }},
        {"ip if up", [](int f) { return libev_IpIf_Status(f, "eth0.100", 5); },
         [](uint16_t f) { return Expect(0x0605, f, 0x0301, 20).str(12, "eth0.100"); }},
        {"ip if down, 15 chars", [](int f) { return libev_IpIf_Status(f, k15.c_str(), 6); },
         [](uint16_t f) { return Expect(0x0606, f, 0x0301, 20).str(12, k15); }},
        {"queue created", [](int f) { return libev_Queue_Status(f, 1, 200, 7, 1); },
         [](uint16_t f) {
             // The three numbers are 16 bits wide and fill bytes 12 to 17, while the data length
             // still has to read 12.
             return Expect(0x0701, f, 0x0401, 12).u16(12, 1).u16(14, 200).u16(16, 7);
         }},
        {"queue deleted", [](int f) { return libev_Queue_Status(f, 4, 256, 0, 2); },
         [](uint16_t f) { return Expect(0x0702, f, 0x0401, 12).u16(12, 4).u16(14, 256); }},
        {"control 1", [](int f) { return libev_Control(f, 1, 99); },
         [](uint16_t f) { return Expect(0x8001, f, 0, 0); }},
        {"control 2", [](int f) { return libev_Control(f, 2, 99); },
         [](uint16_t f) { return Expect(0x8002, f, 0, 0); }},
        {"control 3", [](int f) { return libev_Control(f, 3, 99); },
         [](uint16_t f) { return Expect(0x8003, f, 0, 0); }},
        {"control 4", [](int f) { return libev_Control(f, 4, 99); },
         [](uint16_t f) { return Expect(0x8004, f, 0, 0); }},
        {"control 5", [](int f) { return libev_Control(f, 5, 99); },
         [](uint16_t f) { return Expect(0x8010, f, 0, 0); }},
        {"control 6", [](int f) { return libev_Control(f, 6, 99); },
         [](uint16_t f) { return Expect(0x8020, f, 0, 0); }},
        {"control 7", [](int f) { return libev_Control(f, 7, 0x01020304); },
         [](uint16_t f) { return Expect(0x8030, f, 0x0001, 4).u32(12, 0x01020304); }},
        {"control 8", [](int f) { return libev_Control(f, 8, -5); },
         [](uint16_t f) { return Expect(0x8040, f, 0x0001, 4).u32(12, 0xfffffffb); }},
    };
    return rows;
}

// A call that must be turned down before anything is sent. It takes no flags, since the rows fix
// their own.
struct Refusal {
    const char *what;
    std::function<int()> call;
};

const std::vector<Refusal> &refusals()
{
    // Rows that pass flags set bit 0, which asks for diagnostics, so the check for empty output
    // shows that a refusal is silent even then. The codes lie just outside the accepted ranges:
    // Ethernet takes 3 to 6, so 2 and 7 are tried.
    static const std::vector<Refusal> rows = {
        {"bridge port code 0", [] { return libev_BridgePort_Status(1, 1, 0, 0); }},
        {"bridge port code 7", [] { return libev_BridgePort_Status(1, 1, 0, 7); }},
        {"stream code 0", [] { return libev_Stream_Status(1, 1, 1, 0); }},
        {"stream code 3", [] { return libev_Stream_Status(1, 1, 1, 3); }},
        {"logger kind 0", [] { return libev_SyslogLogger(1, 1, 0); }},
        {"logger kind 3", [] { return libev_SyslogLogger(1, 1, 3); }},
        {"port-vlan code 0", [] { return libev_PortVlan_Status(1, 1, "v", 0); }},
        {"port-vlan code 3", [] { return libev_PortVlan_Status(1, 1, "v", 3); }},
        {"port-vlan 44-char name", [] { return libev_PortVlan_Status(1, 1, k44.c_str(), 1); }},
        {"port-vlan no name", [] { return libev_PortVlan_Status(1, 1, nullptr, 1); }},
        {"ethernet code 2", [] { return libev_Ethernet_Status(1, 1, 2); }},
        {"ethernet code 7", [] { return libev_Ethernet_Status(1, 1, 7); }},
        {"ip if code 4", [] { return libev_IpIf_Status(1, "eth0", 4); }},
        {"ip if code 7", [] { return libev_IpIf_Status(1, "eth0", 7); }},
        {"ip if 16-char name", [] { return libev_IpIf_Status(1, k16.c_str(), 5); }},
        {"ip if no name", [] { return libev_IpIf_Status(1, nullptr, 5); }},
        {"queue code 0", [] { return libev_Queue_Status(1, 1, 1, 1, 0); }},
        {"queue code 3", [] { return libev_Queue_Status(1, 1, 1, 1, 3); }},
        {"control code 0", [] { return libev_Control(1, 0, 0); }},
        {"control code 9", [] { return libev_Control(1, 9, 0); }},
        {"control code -1", [] { return libev_Control(1, -1, 0); }},
        {"no record", [] { return libev_SendEvent(nullptr); }},
    };
    return rows;
}

// Everything written to standard error while it lives.
class StderrCapture {
public:
    // Points descriptor 2 at a temporary file and keeps a duplicate of the old one in saved_.
    // Working on the descriptor catches output however it is written, through stdio or directly.
    StderrCapture() : file_(std::tmpfile())
    {
        // Text already buffered belongs to the old destination and has to leave before the
        // descriptor is switched.
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(fileno(file_), STDERR_FILENO);
    }
    // Puts standard error back before the file is closed, also when a failed assertion leaves the
    // test before text() was called.
    ~StderrCapture()
    {
        restore();
        std::fclose(file_);
    }
    // Ends the capture as well as returning its text: anything written afterwards goes to the real
    // standard error. Call it once the code under test has finished. A second call returns the
    // same text, because the file is rewound each time.
    std::string text()
    {
        restore();
        std::string s;
        std::rewind(file_);
        // An int, so that EOF stays distinct from a byte of value 0xff.
        int c;
        while ((c = std::fgetc(file_)) != EOF)
            s += static_cast<char>(c);
        return s;
    }

private:
    // Can run twice, from text() and again from the destructor: saved_ becomes -1 the first time,
    // and the second call returns at once.
    void restore()
    {
        if (saved_ < 0)
            return;
        // The flush must come while descriptor 2 still leads to the file, or buffered text would
        // escape the capture.
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    FILE *file_;
    int saved_ = -1;
};

// compare limits the range to the length of s, so a string shorter than the prefix simply compares
// unequal.
bool starts_with(const std::string &s, std::string_view prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

TEST(EventPost, SendsExactRecords)
{
    // The receiver has to exist before the first post, because without a daemon socket each
    // operation fails with -3.
    EventReceiver rx;
    ASSERT_TRUE(rx.ok());
    // Flags go into the record unchanged; bit 0 stays clear so nothing prints.
    for (uint16_t flags : {0x0000, 0xa5a4}) {
        for (const Post &p : posts()) {
            SCOPED_TRACE(p.what);
            StderrCapture err;
            EXPECT_EQ(p.call(flags), 0);
            // Reading the text here also restores standard error, so messages from the checks
            // below are not swallowed by the capture.
            EXPECT_EQ(err.text(), "");
            RecordBytes got;
            ASSERT_EQ(rx.take(got), 64);
            EXPECT_EQ(hex(got), hex(p.expected(flags)));
            // Together with the take above this shows that one call sends exactly one record. It
            // also leaves the queue empty for the next row.
            EXPECT_TRUE(rx.nothing_waiting());
        }
    }
}

TEST(EventPost, SendEventSendsTheRecordAsGiven)
{
    EventReceiver rx;
    ASSERT_TRUE(rx.ok());
    // Always 64 bytes on the wire, whatever dataLen says, every byte as given.
    EventRecord rec;
    // The pattern gives each of the 64 bytes its own value, from 1 for the first to 190 for the
    // last, so a byte that was moved, cleared or left out shows in the comparison.
    for (std::size_t i = 0; i < sizeof rec; ++i)
        reinterpret_cast<uint8_t *>(&rec)[i] = static_cast<uint8_t>(i * 3 + 1);
    // Replaces the pattern in the flags with a value whose bit 0 is clear, so that the send prints
    // nothing.
    rec.flags = 0x0100;
    rec.dataLen = 8;
    RecordBytes want;
    // The expected bytes are copied after flags and dataLen have been set, so they hold the record
    // exactly as it is passed on.
    std::memcpy(want.data(), &rec, sizeof rec);
    EXPECT_EQ(libev_SendEvent(&rec), 0);
    RecordBytes got;
    ASSERT_EQ(rx.take(got), 64);
    EXPECT_EQ(hex(got), hex(want));
}

// Runs each row with bit 0 of the flags set and expects one line that names the event id in
// decimal: 0x0101 is reported as evID=257.
TEST(EventPost, DiagnosticsReportTheSend)
{
    EventReceiver rx;
    ASSERT_TRUE(rx.ok());
    for (const Post &p : posts()) {
        SCOPED_TRACE(p.what);
        StderrCapture err;
        EXPECT_EQ(p.call(1), 0);
        RecordBytes got;
        ASSERT_EQ(rx.take(got), 64);
        uint16_t evID;
        // The id is taken from the first two bytes of the received record, in the machine's byte
        // order, so the rows need not state it a second time.
        std::memcpy(&evID, got.data(), sizeof evID);
        EXPECT_EQ(err.text(), "libev:[evID=" + std::to_string(evID) + "] send Ok\n");
    }
}

// Refused calls must return -1, print nothing and leave nothing in the receiver's queue. The
// receiver is present so that a record sent by mistake would be seen.
TEST(EventPost, RefusesWithoutSending)
{
    EventReceiver rx;
    ASSERT_TRUE(rx.ok());
    for (const Refusal &r : refusals()) {
        SCOPED_TRACE(r.what);
        StderrCapture err;
        EXPECT_EQ(r.call(), -1);
        EXPECT_EQ(err.text(), "");
        EXPECT_TRUE(rx.nothing_waiting());
    }
}

// With no daemon (no socket file, or one left by a daemon that is gone)
// every operation fails with -3 and prints only when asked to.
TEST(EventPost, NoDaemonFailsTheSend)
{
    // No receiver is created in this test. The first pass has no socket file and the second has a
    // file that nobody listens on; both must give the same result.
    for (bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "stale socket file" : "no socket file");
        if (stale) {
            // A socket bound and closed again leaves its file behind.
            sockaddr_un a = libev_daemon_address();
            int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
            close(fd);
        }
        for (const Post &p : posts()) {
            SCOPED_TRACE(p.what);
            {
                // The inner block ends the first capture before the second begins, so the two
                // never overlap on descriptor 2.
                StderrCapture err;
                EXPECT_EQ(p.call(0), -3);
                EXPECT_EQ(err.text(), "");
            }
            StderrCapture err;
            EXPECT_EQ(p.call(1), -3);
            const std::string text = err.text();
            EXPECT_TRUE(starts_with(text, "libev:sendto: ")) << text;
            EXPECT_EQ(text.back(), '\n');
            // The first newline must also be the last character, which means that the diagnostic
            // is exactly one line.
            EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
        }
        // Closing a Unix socket does not remove its file, and a leftover file would make a later
        // bind to the same address fail. In the first pass there is nothing to remove, and the
        // error is ignored.
        unlink(libev_daemon_address().sun_path);
    }
}

// When the daemon's queue is full a post waits for room, a bounded time:
// it goes through once the daemon reads, and fails with -3 when the daemon
// does not read at all.
TEST(EventPost, FullQueueWaitsForRoomThenFails)
{
    EventReceiver rx;
    ASSERT_TRUE(rx.ok());
    int sent = 0;
    int result = 0;
    // Posts until one fails. The value posted is the running count, so the queue ends up holding 0
    // to sent - 1 in order. The bound of 10000 stops the loop if the queue never fills, and the
    // check below then reports it.
    while (sent < 10000 && (result = libev_TestEvent(0, sent, 0)) == 0)
        ++sent;
    EXPECT_EQ(result, -3);
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, 10000);

    // The daemon reads one record while the next post waits.
    std::thread reader([&] {
        // The pause lets the post in the main thread meet the full queue first. If the reader made
        // room earlier, the test would pass without any waiting.
        usleep(100 * 1000);
        RecordBytes got;
        rx.take(got);
    });
    EXPECT_EQ(libev_TestEvent(0, sent, 0), 0);
    // Joining first ensures that the reader has taken its record, so the two threads never read
    // from the receiver at the same time.
    reader.join();

    RecordBytes got;
    ASSERT_EQ(rx.take(got), 64);
    // The reader took the record with value 0, so the next one must carry 1: the failed and the
    // delayed post have neither removed nor reordered what was queued.
    EXPECT_EQ(hex(got), hex(Expect(0x0001, 0, 0x0101, 12).u32(12, 1)));
}

TEST(EventPost, NoSocketFailsWithMinus2)
{
    EventReceiver rx;
    ASSERT_TRUE(rx.ok());
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    for (int flags : {0, 1}) {
        // The capture is set up before the limit is lowered, because its temporary file and its
        // duplicate of standard error both need descriptors.
        StderrCapture err;
        // Let the process open no further descriptor.
        int lowest = dup(0);
        // dup returns the lowest free descriptor number. Once it is closed again, that number is
        // the one the next socket would get.
        ASSERT_GE(lowest, 0);
        close(lowest);
        rlimit tight = saved;
        // Descriptors must be below the soft limit: if the lowest free one is 5, a limit of 5
        // leaves only 0 to 4, which are all in use. The hard limit stays as it was, so the soft
        // one can be raised again.
        tight.rlim_cur = static_cast<rlim_t>(lowest);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
        int result = libev_Ethernet_Status(flags, 1, 5);
        // The limit is put back before the result is checked, so the rest of the test and the
        // tests after it can open descriptors again.
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
        EXPECT_EQ(result, -2);
        const std::string text = err.text();
        if (flags)
            EXPECT_TRUE(starts_with(text, "libev:socket: ")) << text;
        else
            EXPECT_EQ(text, "");
        EXPECT_TRUE(rx.nothing_waiting());
    }
}

}  // namespace
