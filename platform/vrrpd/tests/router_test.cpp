// The stand-in daemon's protocol: advertisement checks and the state
// machine, driven by hand-made packets and times.
#include "advert.hpp"
#include "router.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <vector>

// Exercises the packet checks and the election without sockets or waiting. Packets come from the
// daemon's own build(), are altered where a case needs it, and go to check() with the verdict
// expected. The router tests wrap a Router in Harness, whose now serves as the clock: hear()
// delivers a peer's advertisement at that time, at() moves the time and runs the timers. Each test
// calls start() itself before the first event.
int32_t vrrp_semid = -1;

namespace {

using vrrpd::Verdict;

// Two addresses and no password make every packet built from this 24 bytes long: addresses at 8
// and 12, authentication data from 16.
vrrpd::Config config()
{
    vrrpd::Config c;
    c.vrid = 7;
    c.adver_int = 1;
    c.naddr = 2;
    c.addrs[0] = inet_addr("10.0.0.100");
    c.addrs[1] = inet_addr("10.0.0.101");
    return c;
}

std::vector<uint8_t> advert(const vrrpd::Config &c, int priority)
{
    // build() takes no buffer size, so the vector starts at the largest length and is cut to the
    // one returned.
    std::vector<uint8_t> p(vrrpd::kMaxLen);
    p.resize(vrrpd::build(p.data(), c, priority));
    return p;
}

// Sets a field and recomputes the checksum, as a sender that means it would.
std::vector<uint8_t> with(std::vector<uint8_t> p, size_t at, uint8_t value)
{
    p[at] = value;
    // The sum covers its own field, which must be zero while it is computed.
    p[6] = p[7] = 0;
    uint16_t sum = vrrpd::checksum(p.data(), p.size());
    p[6] = static_cast<uint8_t>(sum >> 8);
    p[7] = static_cast<uint8_t>(sum);
    return p;
}

TEST(Advert, BuiltPacketsCarryTheFieldsAndAValidChecksum)
{
    vrrpd::Config c = config();
    c.auth_type = 1;
    std::memcpy(c.auth, "pass", 4);
    std::vector<uint8_t> p = advert(c, 120);
    ASSERT_EQ(p.size(), 8u + 8 + 8);
    EXPECT_EQ(p[0], 0x21);
    EXPECT_EQ(p[1], 7);
    EXPECT_EQ(p[2], 120);
    EXPECT_EQ(p[3], 2);
    EXPECT_EQ(p[4], 1);
    EXPECT_EQ(p[5], 1);
    EXPECT_EQ(vrrpd::checksum(p.data(), p.size()), 0);
    // Offset 16 is the 8-byte head plus two addresses; the password is padded with zeros to 8
    // bytes.
    EXPECT_EQ(std::memcmp(p.data() + 16, "pass\0\0\0\0", 8), 0);
}

TEST(Advert, ChecksInTheOrderOfTheReceivingRules)
{
    const vrrpd::Config c = config();
    const std::vector<uint8_t> good = advert(c, 150);
    vrrpd::Config other_addrs = c;
    other_addrs.addrs[1] = inet_addr("10.0.0.102");
    vrrpd::Config with_pass = c;
    with_pass.auth_type = 1;
    std::memcpy(with_pass.auth, "pass", 4);
    vrrpd::Config wrong_pass = with_pass;
    std::memcpy(wrong_pass.auth, "word", 4);
    std::vector<uint8_t> bad_sum = good;
    // Changed without with(), so that the stored checksum no longer fits.
    bad_sum[6] ^= 1;
    std::vector<uint8_t> reordered = good;
    std::swap_ranges(reordered.begin() + 8, reordered.begin() + 12, reordered.begin() + 12);
    // Writes back the same priority, just to pass through the checksum step; swapping whole 16-bit
    // words leaves the sum unchanged.
    reordered = with(reordered, 2, 150);

    // Each rejected packet passes the tests that come before the one it is meant to fail, so the
    // verdict shows which test caught it. A count of 9, for example, needs 8 + 36 = 44 bytes and
    // fails on length before its checksum is looked at.
    struct Case {
        const char *what;
        std::vector<uint8_t> pkt;
        int ttl;
        const vrrpd::Config *receiver;
        Verdict want;
    } cases[] = {
        {"good", good, 255, &c, Verdict::accept},
        {"addresses in another order", reordered, 255, &c, Verdict::accept},
        {"routed once", good, 254, &c, Verdict::err_ttl},
        {"version 3", with(good, 0, 0x31), 255, &c, Verdict::err_ver},
        {"not an advertisement", with(good, 0, 0x22), 255, &c, Verdict::err_ver},
        {"short", std::vector<uint8_t>(good.begin(), good.begin() + 12), 255, &c, Verdict::err_plen},
        {"count beyond the packet", with(good, 3, 9), 255, &c, Verdict::err_plen},
        {"bad checksum", bad_sum, 255, &c, Verdict::err_sumchk},
        {"another router", with(good, 1, 8), 255, &c, Verdict::other_vrid},
        {"no password where one is wanted", good, 255, &with_pass, Verdict::err_autyp},
        {"wrong password", advert(with_pass, 150), 255, &wrong_pass, Verdict::err_autpas},
        {"right password", advert(with_pass, 150), 255, &with_pass, Verdict::accept},
        {"other interval", with(good, 5, 3), 255, &c, Verdict::err_interval},
        {"other address", good, 255, &other_addrs, Verdict::err_addrlist},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // check() sets this on acceptance only, so -1 cannot be mistaken for the 150 sent.
        int priority = -1;
        EXPECT_EQ(vrrpd::check(*k.receiver, k.pkt.data(), k.pkt.size(), k.ttl, &priority), k.want);
        if (k.want == Verdict::accept) {
            EXPECT_EQ(priority, 150);
        }
    }
}

// kMe is numerically below kPeer, so the peer wins when priorities are equal.
const uint32_t kMe = inet_addr("10.0.0.1");
const uint32_t kPeer = inet_addr("10.0.0.2");

// The wall time is fixed at 1000, as only the millisecond clock drives the timers. hear() does not
// run them: a deadline that has passed takes effect at the next at().
struct Harness {
    vrrpd::Router r;
    vrrpd::Millis now = 0;

    Harness(int priority, bool preempt = true) : r(config(), priority, preempt, kMe) {}
    vrrpd::Actions hear(int priority, uint32_t from = kPeer, int ttl = 255)
    {
        std::vector<uint8_t> p = advert(config(), priority);
        return r.receive(now, 1000, from, ttl, p.data(), p.size());
    }
    vrrpd::Actions at(vrrpd::Millis t)
    {
        now = t;
        return r.tick(now, 1000);
    }
    int status() const { return r.record().status; }
};

TEST(Router, OwnerStartsAsMasterOthersWaitAsBackup)
{
    Harness owner(255);
    vrrpd::Actions a = owner.r.start(0, 1000);
    EXPECT_TRUE(a.send);
    EXPECT_EQ(a.priority, 255);
    EXPECT_EQ(owner.status(), VRRP_STATE_MASTER);

    Harness h(100);
    EXPECT_FALSE(h.r.start(0, 1000).send);
    EXPECT_EQ(h.status(), VRRP_STATE_BACKUP);
    // Master-down interval: 3 s plus a skew of (256 - 100) / 256 s.
    EXPECT_FALSE(h.at(3608).send);
    EXPECT_EQ(h.status(), VRRP_STATE_BACKUP);
    // Integer division makes the skew 609 ms, so the takeover is due at 3609. The next
    // advertisement counts from this tick, not from the deadline: 3610 + 1000 = 4610.
    vrrpd::Actions up = h.at(3610);
    EXPECT_TRUE(up.send);
    EXPECT_EQ(h.status(), VRRP_STATE_MASTER);
    EXPECT_EQ(h.r.record().bck_to_mas_cnt, 1u);
    // Then one advertisement per interval.
    EXPECT_FALSE(h.at(4000).send);
    EXPECT_TRUE(h.at(4610).send);
}

TEST(Router, BackupFollowsTheMasterAndRecordsIt)
{
    Harness h(100);
    h.r.start(0, 1000);
    // Still before the first deadline of 3609; the advertisement heard now moves it to 3000 + 3609
    // = 6609.
    h.now = 3000;
    h.hear(200);
    EXPECT_EQ(h.r.record().mast_ipaddr, kPeer);
    EXPECT_EQ(h.r.record().mast_priority, 200);
    EXPECT_EQ(h.r.record().adver_pckt_rcvcnt, 1u);
    EXPECT_FALSE(h.at(6000).send);  // the master's word restarted the timer
    EXPECT_EQ(h.status(), VRRP_STATE_BACKUP);

    // A master that leaves (priority 0): take over after the skew only.
    h.hear(0);
    EXPECT_TRUE(h.at(6610).send);
    EXPECT_EQ(h.status(), VRRP_STATE_MASTER);
}

TEST(Router, PreemptionDecidesOverALowerPriorityMaster)
{
    Harness preempting(150, true);
    preempting.r.start(0, 1000);
    preempting.now = 1000;
    preempting.hear(100);  // ignored: this router is better
    // Priority 150 gives a skew of 414 ms, so the timer set at 0 ends at 3414. Had the
    // advertisement at 1000 restarted it, this tick would still be silent.
    EXPECT_TRUE(preempting.at(3500).send);
    EXPECT_EQ(preempting.status(), VRRP_STATE_MASTER);

    Harness patient(150, false);
    patient.r.start(0, 1000);
    for (vrrpd::Millis t = 1000; t <= 10000; t += 1000) {
        patient.now = t;
        patient.hear(100);
        // Without preemption each advertisement moves the deadline 3414 ms ahead, and the next one
        // comes after 1000 ms, so it is never reached.
        EXPECT_FALSE(patient.at(t + 1).send);
    }
    EXPECT_EQ(patient.status(), VRRP_STATE_BACKUP);
    EXPECT_EQ(patient.r.record().mast_priority, 100);
}

TEST(Router, MasterYieldsToAHigherPriorityOrAddress)
{
    struct Case {
        int mine;
        int theirs;
        uint32_t from;
        int want;
    } cases[] = {
        {100, 200, kPeer, VRRP_STATE_BACKUP},
        {100, 50, kPeer, VRRP_STATE_MASTER},
        {100, 100, kPeer, VRRP_STATE_BACKUP},                     // higher address wins a tie
        {100, 100, inet_addr("9.0.0.1"), VRRP_STATE_MASTER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mine << " vs " << c.theirs);
        Harness h(c.mine);
        h.r.start(0, 1000);
        // Past the 3609 ms deadline, so the router is master before the rival is heard.
        h.at(4000);
        ASSERT_EQ(h.status(), VRRP_STATE_MASTER);
        h.now = 4100;
        h.hear(c.theirs, c.from);
        EXPECT_EQ(h.status(), c.want);
        EXPECT_EQ(h.r.record().mas_to_bck_cnt, c.want == VRRP_STATE_BACKUP ? 1u : 0u);
    }
}

TEST(Router, ErrorsAreCountedAndChangeNothing)
{
    Harness h(100);
    h.r.start(0, 1000);
    h.now = 1000;
    // The TTL is tested first, so this higher priority neither counts as received nor gets
    // recorded as the master.
    h.hear(200, kPeer, 64);
    EXPECT_EQ(h.r.record().err_ttl_cnt, 1u);
    EXPECT_EQ(h.r.record().adver_pckt_rcvcnt, 0u);
    EXPECT_EQ(h.r.record().mast_ipaddr, 0u);
    h.r.clear_statistics();
    EXPECT_EQ(h.r.record().err_ttl_cnt, 0u);
}

TEST(Router, ALeavingMasterSendsPriorityZero)
{
    Harness h(255);
    h.r.start(0, 1000);
    vrrpd::Actions a = h.r.shutdown();
    EXPECT_TRUE(a.send);
    EXPECT_EQ(a.priority, 0);
    // A backup leaves silently, since nobody depends on its advertisements.
    Harness b(100);
    b.r.start(0, 1000);
    EXPECT_FALSE(b.r.shutdown().send);
}

}  // namespace
