// The device layer: a character device through ioctl, a UNIX stream socket
// through the framed exchange, and a peer that breaks the exchange.
#include "tarn/devio.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using tarn::DevAnswerHeader;
using tarn::DevRequestHeader;
using tarn::Device;

constexpr char kPath[] = "/tmp/devio_test.sock";

// A stream may hand over a frame in several pieces, so this loops until n bytes are in. End of
// stream and a read error both give false, even when part of the data has arrived. With n = 0 it
// returns true without reading, which is what a request with no block needs.
bool read_all(int fd, void *p, std::size_t n)
{
    auto *c = static_cast<char *>(p);
    while (n > 0) {
        const ssize_t r = read(fd, c, n);
        if (r <= 0)
            return false;
        c += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// A blocking stream send normally takes the whole buffer, so one call is enough. MSG_NOSIGNAL
// turns a client that has already gone into a false result instead of a SIGPIPE that would end the
// test program.
bool write_all(int fd, const void *p, std::size_t n)
{
    return send(fd, p, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
}

/* What the fake device saw of one request. */
struct Seen {
    DevRequestHeader header;
    std::vector<unsigned char> block;
};

/* A fake device at kPath serving the connections it accepts one after the
 * other, each request through `answer`, which edits the block and fills the
 * answer header; it returns false to close the connection instead of
 * answering. */
class FakeDevice {
public:
    using Answer = std::function<bool(const DevRequestHeader &, std::vector<unsigned char> &,
                                      DevAnswerHeader &)>;

    // Binding and listening are done before the thread starts, so a client may open kPath as soon
    // as the constructor returns; the backlog holds it until accept runs. The thread accepts
    // exactly `connections` times, so a test that opens fewer leaves join() waiting.
    explicit FakeDevice(Answer answer, int connections = 1) : answer_(std::move(answer))
    {
        unlink(kPath);
        listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, kPath);
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        EXPECT_EQ(listen(listener_, 4), 0);
        thread_ = std::thread([this, connections] {
            for (int i = 0; i < connections; ++i)
                serve(accept(listener_, nullptr, nullptr));
        });
    }
    ~FakeDevice() { join(); }

    /* Waits until the fake has served its connections. */
    void join()
    {
        // Tests may call this before the destructor does: the joinable check and the -1 in
        // listener_ let a second call pass over both steps.
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            close(listener_);
        listener_ = -1;
        unlink(kPath);
    }

    std::vector<Seen> seen; /* read after join() only */
    // Counts a failed read of a header only; a connection cut inside a block, or closed because
    // `answer` returned false, is not counted.
    int eofs = 0;           /* connections the client closed */

private:
    void serve(int fd)
    {
        for (;;) {
            Seen s;
            if (!read_all(fd, &s.header, sizeof s.header)) {
                ++eofs;
                break;
            }
            s.block.resize(s.header.size);
            if (!read_all(fd, s.block.data(), s.block.size()))
                break;
            // Kept before answer_ edits the block, so `seen` has the bytes as the client sent
            // them, and a request left unanswered is there too.
            seen.push_back(s);
            DevAnswerHeader a = {tarn::kDevMagic, 0, 0, s.header.size};
            if (!answer_(s.header, s.block, a))
                break;
            write_all(fd, &a, sizeof a);
            write_all(fd, s.block.data(), s.block.size());
        }
        close(fd);
    }

    Answer answer_;
    int listener_;
    std::thread thread_;
};

TEST(Devio, MissingPathAndCharacterDevice)
{
    Device dev;
    errno = 0;
    EXPECT_EQ(dev.open("/tmp/devio_test.none", O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(dev.is_open());
    int v = 1;
    EXPECT_EQ(dev.request(0xc0044b19, &v, sizeof v), -1);
    EXPECT_EQ(errno, EBADF);

    // A character device gets the ioctl itself: /dev/null knows none (and
    // qemu's user mode refuses a request it cannot translate with ENOSYS).
    ASSERT_EQ(dev.open("/dev/null", O_RDWR | O_NONBLOCK), 0);
    EXPECT_TRUE(dev.is_open());
    errno = 0;
    EXPECT_EQ(dev.request(0xc0044b19, &v, sizeof v), -1);
    EXPECT_TRUE(errno == ENOTTY || errno == ENOSYS) << errno;
    dev.close();
    EXPECT_FALSE(dev.is_open());
}

TEST(Devio, SocketExchangesFramesInTheCallersOrder)
{
    // Values run 0, 7, 14 and so on modulo 256, so index 37 holds 3 (259 - 256); a block shifted
    // by one byte would not compare equal.
    std::vector<unsigned char> big(5000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>(i * 7);
    {
        FakeDevice fake([](const DevRequestHeader &h, std::vector<unsigned char> &b,
                           DevAnswerHeader &a) {
            switch (h.code) {
            case 0xc0034b06: // the driver fills bytes 1 and 2
                b[1] = 0;
                b[2] = 12;
                a.result = 0;
                break;
            case 0x80044b01: // refused
                a.result = -1;
                a.error = EEXIST;
                break;
            default: // every byte turned over, a positive result
                for (auto &c : b)
                    c = static_cast<unsigned char>(~c);
                a.result = 7;
            }
            return true;
        });
        Device dev;
        ASSERT_EQ(dev.open(kPath, O_RDWR | O_NONBLOCK), 0);
        unsigned char map[3] = {5, 9, 9};
        EXPECT_EQ(dev.request(0xc0034b06, map, sizeof map), 0);
        EXPECT_EQ(map[0], 5);
        EXPECT_EQ(map[1], 0);
        EXPECT_EQ(map[2], 12);

        std::uint32_t vif = 5;
        errno = 0;
        // The refusal crosses the socket as two fields, result -1 and error EEXIST, and must come
        // out as the return value and errno of an ioctl.
        EXPECT_EQ(dev.request(0x80044b01, &vif, sizeof vif), -1);
        EXPECT_EQ(errno, EEXIST);

        std::vector<unsigned char> block = big;
        EXPECT_EQ(dev.request(0xc7904b1c, block.data(), block.size()), 7);
        for (std::size_t i = 0; i < block.size(); ++i)
            ASSERT_EQ(block[i], static_cast<unsigned char>(~big[i])) << i;
        EXPECT_EQ(dev.request(0x00004b00, nullptr, 0), 7);
        dev.close();
        // Fails on the client's side without reaching the fake, so `seen` stays at four requests.
        EXPECT_EQ(dev.request(0x00004b00, nullptr, 0), -1);
        EXPECT_EQ(errno, EBADF);

        // The device had to be closed first: the fake goes on reading headers until the client's
        // end closes, and join() would wait for that.
        fake.join();
        ASSERT_EQ(fake.seen.size(), 4u);
        EXPECT_EQ(fake.eofs, 1);
        const Seen &third = fake.seen[2];
        EXPECT_EQ(third.header.magic, tarn::kDevMagic);
        EXPECT_EQ(third.header.code, 0xc7904b1cu);
        EXPECT_EQ(third.header.size, big.size());
        EXPECT_EQ(third.block, big);
        EXPECT_EQ(fake.seen[0].block, (std::vector<unsigned char>{5, 9, 9}));
        EXPECT_EQ(fake.seen[3].header.size, 0u);
    }
}

TEST(Devio, CallersNCountsAndEachOpenIsAConnection)
{
    FakeDevice fake(
        [](const DevRequestHeader &, std::vector<unsigned char> &b, DevAnswerHeader &) {
            // Index 4 exists only if all eight bytes were sent; a four-byte block would end at
            // index 3.
            b[4] = 0x55;
            return true;
        },
        2);
    for (int i = 0; i < 2; ++i) {
        // Leaving the loop body destroys the device and ends its connection, which lets the fake
        // accept the next one and brings eofs to 2.
        Device dev;
        ASSERT_EQ(dev.open(kPath, O_RDONLY), 0);
        unsigned char cpu[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        // The caller's N (8) counts, not the size the code encodes (4).
        EXPECT_EQ(dev.request(0x80045607, cpu, sizeof cpu), 0);
        EXPECT_EQ(cpu[4], 0x55);
    }
    fake.join();
    ASSERT_EQ(fake.seen.size(), 2u);
    EXPECT_EQ(fake.seen[1].header.size, 8u);
    EXPECT_EQ(fake.eofs, 2);
}

TEST(Devio, BrokenExchangeIsAnIoErrorAndEndsTheOpen)
{
    struct Case {
        const char *name;
        std::function<bool(DevAnswerHeader &)> spoil;
    } cases[] = {
        {"closed", [](DevAnswerHeader &) { return false; }},
        {"magic in the other order",
         [](DevAnswerHeader &a) {
             a.magic = __builtin_bswap32(tarn::kDevMagic);
             return true;
         }},
        {"another size", [](DevAnswerHeader &a) {
             // The block still follows with its 4 bytes, so the client has to refuse by the size
             // in the header.
             a.size = 0;
             return true;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDevice fake([&c](const DevRequestHeader &, std::vector<unsigned char> &,
                             DevAnswerHeader &a) { return c.spoil(a); });
        // Declared after the fake and so destroyed before it; the other way round, a connection
        // still open would leave ~FakeDevice waiting in join().
        Device dev;
        ASSERT_EQ(dev.open(kPath, O_RDWR), 0);
        std::uint32_t v = 1;
        errno = 0;
        EXPECT_EQ(dev.request(0xc0044b19, &v, sizeof v), -1);
        EXPECT_EQ(errno, EIO);
        EXPECT_FALSE(dev.is_open());
    }
}

} // namespace
