// The socket exchange against a scripted daemon in a thread of the test.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "perfmon.h"

namespace {

// What the scripted daemon does with the one request it takes.
enum class Reply { ok, result, other_cmd, no_bit, nothing, short_head, pieces };

// Binds and listens in the constructor, so a test may call the client as soon as the object
// exists. The thread serves one connection and ends, and the destructor waits for it: a test that
// never connects would hang there. got and got_len are filled before the reply is written, so they
// can be read once the client call has returned with its reply.
class FakeDaemon {
public:
    FakeDaemon(Reply how, int16_t result = 0) : how_(how), result_(result)
    {
        mkdir(SMTNCE_DIR, 0755);
        const std::string path = std::string(SMTNCE_DIR) + "/" + SMTNCE_SOCKET_NAME;
        // The destructor leaves the socket file behind, and bind fails on a path that exists, so
        // the last one goes first.
        unlink(path.c_str());
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        strcpy(a.sun_path, path.c_str());
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        listen(fd_, 1);
        // Started after listen: a client that connects before the thread reaches accept waits in
        // the backlog instead of being refused.
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeDaemon()
    {
        // Joined before the close, because serve still uses fd_ for its accept.
        thread_.join();
        close(fd_);
    }
    smtnce_request_t got{};
    ssize_t got_len = 0;

private:
    void serve()
    {
        int c = accept(fd_, nullptr, nullptr);
        got_len = read(c, &got, sizeof got);
        // The reply is built in a copy, so got keeps the request as it came.
        smtnce_request_t r = got;
        r.cmd |= SMTNCE_REPLY_BIT;
        r.result = result_;
        auto *p = reinterpret_cast<const char *>(&r);
        switch (how_) {
        case Reply::ok:
        case Reply::result: (void)!write(c, p, sizeof r); break;
        case Reply::other_cmd:
            // Has the reply bit, but belongs to no command that was sent.
            r.cmd = 0x8002;
            (void)!write(c, p, sizeof r);
            break;
        case Reply::no_bit:
            r.cmd &= 0x7FFF;
            (void)!write(c, p, sizeof r);
            break;
        case Reply::nothing: break;
        // Two bytes fewer than the 8-byte head.
        case Reply::short_head: (void)!write(c, p, 6); break;
        case Reply::pieces:
            (void)!write(c, p, 5);
            // The pause lets the client see 5 bytes, less than a head, before the rest arrives, so
            // it has to read on.
            usleep(50000);
            (void)!write(c, p + 5, sizeof r - 5);
            break;
        }
        close(c);
    }

    Reply how_;
    int16_t result_;
    int fd_;
    std::thread thread_;
};

// No daemon listens here, so each call must fail at the socket.
TEST(Request, NoDaemon)
{
    EXPECT_EQ(libsmtnce_Set_Counter(0, "ether", "inoctets", "1"), SMTNCE_ERR_SOCKET);
    EXPECT_EQ(libsmtnce_Clear_Log(0), SMTNCE_ERR_SOCKET);
    EXPECT_EQ(libsmtnce_GracefulStop(0), SMTNCE_ERR_SOCKET);
    EXPECT_EQ(libsmtnce_Debug(0), SMTNCE_ERR_SOCKET);
}

TEST(Request, Fields)
{
    smtnce_request_t got;
    ssize_t len;
    {
        // The inner scope ends this daemon before the next one binds the same path.
        FakeDaemon d(Reply::ok);
        EXPECT_EQ(libsmtnce_Set_Counter(0, "portvlan", "outrate", "7:office"), 0);
        got = d.got;
        len = d.got_len;
    }
    // A head of 8 bytes and 80 of data.
    EXPECT_EQ(len, 88);
    EXPECT_EQ(got.cmd, SMTNCE_CMD_SET(8));
    // Type 8 is portvlan with a rate: 16 + 7 * 32 = 240.
    EXPECT_EQ(got.cmd, 0x00F0);
    EXPECT_EQ(got.format, 2);
    EXPECT_EQ(got.datalen, 80);
    EXPECT_EQ(got.value, 0u);
    EXPECT_STREQ(got.group, "portvlan");
    EXPECT_STREQ(got.statistic, "outrate");
    EXPECT_STREQ(got.index, "7:office");
    {
        FakeDaemon d(Reply::ok);
        EXPECT_EQ(libsmtnce_Clear_Counter(0, "class", "outoctets", "1/2/3"), 0);
        got = d.got;
    }
    // Type 5 is class with octets, and a clear is 5 * 32 = 160.
    EXPECT_EQ(got.cmd, 0x00A0);
    {
        FakeDaemon d(Reply::ok);
        EXPECT_EQ(libsmtnce_Clear_Log(0), 0);
        got = d.got;
    }
    EXPECT_EQ(got.cmd, 0x0150);
    EXPECT_EQ(got.format, 0);
    EXPECT_EQ(got.datalen, 0);
    // Names are cut as the queries cut them: 15, 23 and 35 characters.
    {
        FakeDaemon d(Reply::ok);
        EXPECT_EQ(libsmtnce_Set_Counter(0, "class", "outoctets-and-a-very-long-name",
                                        "1/2/3-and-an-index-text-longer-than-its-field"),
                  0);
        got = d.got;
    }
    EXPECT_EQ(std::string(got.statistic), "outoctets-and-a-very-lo");
    EXPECT_EQ(std::string(got.index), "1/2/3-and-an-index-text-longer-than");
    // A group of no type is not sent.
    EXPECT_EQ(libsmtnce_Set_Counter(0, "stream", "outoctets", "1"), SMTNCE_ERR_NOTREG);
}

TEST(Request, Replies)
{
    // The result counts whenever the reply bit is set, even under another command; without the bit
    // the call returns 0 and the -5 is dropped. An end of data before a whole head is a read
    // error.
    struct Row {
        Reply how;
        int16_t result;
        int want;
    } rows[] = {
        {Reply::ok, 0, 0},
        {Reply::result, -10, -10},
        {Reply::other_cmd, -8, -8},
        {Reply::no_bit, -5, 0},
        {Reply::nothing, 0, SMTNCE_ERR_READ},
        {Reply::short_head, 0, SMTNCE_ERR_READ},
        {Reply::pieces, -14, -14},
    };
    for (const Row &r : rows) {
        FakeDaemon d(r.how, r.result);
        EXPECT_EQ(libsmtnce_Set_Counter(0, "ether", "inoctets", "1"), r.want) << static_cast<int>(r.how);
    }
}

}  // namespace
