#include "sntpstore.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

int sntpstore_semid = -1;

namespace {

TEST(SntpStore, LifeCycle)
{
    errno = 0;
    EXPECT_EQ(open_sntpStore(0), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(Destroy_sntpStore(), -1);

    ASSERT_EQ(create_sntpStore(), 0);
    EXPECT_EQ(create_sntpStore(), -1);
    EXPECT_EQ(errno, EEXIST);

    sntp_store_t *w = open_sntpStore(1);
    ASSERT_NE(w, nullptr);
    // A new record is clear but for its defaults, kept big-endian.
    const auto *raw = reinterpret_cast<const unsigned char *>(w);
    const unsigned char poll[4] = {0, 0, 0x02, 0x58};
    EXPECT_EQ(std::memcmp(raw + 140, poll, 4), 0);
    EXPECT_EQ(sntp_get32(&w->rxtout), 2u);
    EXPECT_EQ(sntp_get32(&w->status), 0u);
    EXPECT_EQ(w->server_name[0], '\0');

    // Another attachment, read-only, sees the change, also for values that
    // do not fit a signed word.
    sntp_put32(&w->last_access_time, 0x80000001u);
    std::strcpy(w->server_name, "ntp1");
    sntp_store_t *r = open_sntpStore(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(sntp_get32(&r->last_access_time), 0x80000001u);
    EXPECT_EQ(raw[148], 0x80);
    EXPECT_STREQ(r->server_name, "ntp1");
    EXPECT_EQ(close_sntpStore(r), 0);
    EXPECT_EQ(close_sntpStore(w), 0);
    EXPECT_EQ(close_sntpStore(nullptr), -1);

    ASSERT_EQ(Destroy_sntpStore(), 0);
    EXPECT_EQ(open_sntpStore(1), nullptr);
}

}  // namespace
