// histlogd of the build in the test's sandbox: its commands and their
// preconditions, the long log's steady schedule and rings, the short-log
// sampler, failed readings, raw requests, names kept as data, the modes of
// what it creates, and its end.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "histlog.h"
#include "npsim.h"
#include "support/daemons.h"
#include "support/program.h"
#include "support/syslog_sink.h"
#include "support/wait.h"

namespace {

using tarn::test::read_file;
using tarn::test::within_5s;

// Runs the daemon against a simulated clock and simulated readings, and checks its replies, shared
// memory, logs and exit status. The fixture prepares the sandbox and start() launches the daemon,
// so a test that needs its own defaults file writes it before that. Requests go out through
// send(); sim() sets what a statistic reads, and advance() moves the clock and wakes the daemon.
// control(), header() and sample() then copy the results out of shared memory. write_file replaces
// a file by rename, so a reader never meets a half-written one.
void write_file(const std::string &path, const std::string &text)
{
    FILE *f = fopen((path + ".new").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
    ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
}

// The clock since boot the daemon reads.
void set_clock(uint32_t sec, uint32_t hundredths = 0)
{
    char text[64];
    snprintf(text, sizeof text, "%u.%02u 42.00\n", sec, hundredths);
    write_file(SMTNCE_UPTIME_SIM, text);
}

// Wakes the daemon: a connection it reads to its end at once.
void poke()
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    strcpy(a.sun_path, SLOG_DIR "/" SLOG_SOCKET_NAME);
    // The result is not checked; clicks_become pokes again on each try.
    connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    close(fd);
}

// Returns the library's result, which the tests compare with 0 or an SLOG_ERR code. Commands
// outside the two branches carry no data, and the zeroed request leaves their format and length at
// 0.
int send(uint16_t cmd, uint32_t value = 0, const char *g = "", const char *s = "", const char *i = "")
{
    slog_request_t r;
    memset(&r, 0, sizeof r);
    r.cmd = cmd;
    if (cmd == SLOG_CMD_LL_SET_INTERVAL) {
        r.format = 1;
        r.datalen = 8;
        // The interval travels at byte 12 of the request, inside its 8 data bytes, while the
        // counter commands put their id in the value field.
        memcpy(reinterpret_cast<char *>(&r) + 12, &value, 4);
    } else if (cmd == SLOG_CMD_LL_SET_COUNTER || cmd == SLOG_CMD_LL_CLEAR_COUNTER ||
               cmd == SLOG_CMD_SL_SET_COUNTER || cmd == SLOG_CMD_SL_CLEAR_COUNTER) {
        r.format = 2;
        r.datalen = 80;
        r.value = value;
        strncpy(r.group, g, sizeof r.group);
        strncpy(r.statistic, s, sizeof r.statistic);
        strncpy(r.index, i, sizeof r.index);
    }
    return libslog_SendCommand(0, &r);
}

// Holds one daemon per test. pid_ is above 0 only while a daemon started by start() has not been
// ended by stop(), and TearDown relies on that.
class Histlogd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(npsim_reset(), 0);
        const std::string src = getenv("TARN_SRC") ? getenv("TARN_SRC") : ".";
        ASSERT_EQ(system(("TARN_IN_SANDBOX=1 " + src + "/platform/kelp/install-histlogd.sh").c_str()), 0);
        // The result is ignored, since the directory may be there already.
        mkdir("/run/histlogd_sim", 0755);
        // The tests search the log for text, so lines from an earlier run must not be left in it.
        unlink(kLog);
        now_ = 100;
        set_clock(now_);
    }
    void TearDown() override
    {
        if (pid_ > 0)
            tarn::test::stop_program(pid_, SIGTERM);
        // Otherwise the next test's daemon would read this test's defaults.
        unlink("/run/histlogd_defaults");
    }
    void start()
    {
        // With -f the daemon stays the process that was started, so pid_ can be used to end it and
        // to check the pid file.
        pid_ = tarn::test::start_program("histlogd", {"-f", "-d", kLog});
        ASSERT_GT(pid_, 0);
        // SLOG_ERR_NOLOG is the answer of a daemon that is up and has no long log yet, so it
        // serves as the sign that requests are being served.
        ASSERT_TRUE(within_5s([] { return send(SLOG_CMD_LL_STATE) == SLOG_ERR_NOLOG; })) << read_file(kLog);
    }
    int stop()
    {
        EXPECT_EQ(send(SLOG_CMD_STOP), 0);
        // The stop request has already been sent, so no signal goes with the wait. Clearing pid_
        // afterwards keeps TearDown from signalling a process that is gone.
        const int status = tarn::test::stop_program(pid_, 0);
        pid_ = -1;
        return status;
    }
    // The file named after the statistic holds its answer. In the five-number form the first is
    // the error code, the fourth the high half and the fifth the low half of the value: "0 0 0 1
    // 2" reads as high 1, low 2.
    void sim(const char *stat, const char *answer) { write_file(std::string("/run/histlogd_sim/") + stat, answer); }
    // Moves the clock since boot and lets the daemon look.
    void advance(uint32_t sec, uint32_t hundredths = 0)
    {
        now_ = sec;
        set_clock(sec, hundredths);
        poke();
    }
    // Copied under the segment's lock, so the descriptors belong together. If the segment can't be
    // attached the result is all zero, which also satisfies a check that a flag is clear.
    slog_cntl_t control()
    {
        slog_cntl_t c = {};
        slog_shm_t *s = libslog_shm_attach(SLOG_SEG_CNTL, 1);
        if (!s)
            return c;
        libslog_semLock(s, 1);
        memcpy(&c, s->addr, sizeof c);
        libslog_semULock(s, 1);
        libslog_shm_detach(s);
        return c;
    }
    // Read without the lock; a missing segment gives a count of 0.
    slog_loghdr_t header(int n)
    {
        slog_loghdr_t h = {};
        slog_shm_t *s = libslog_shm_attach(n, 1);
        if (!s)
            return h;
        memcpy(&h, s->addr, sizeof h);
        libslog_shm_detach(s);
        return h;
    }
    // The sample of `slot` in click `pos` of log segment n.
    slog_sample_t sample(int n, uint32_t pos, uint32_t slot)
    {
        slog_sample_t x = {};
        slog_shm_t *s = libslog_shm_attach(n, 1);
        if (!s)
            return x;
        const char *b = static_cast<const char *>(s->addr);
        slog_ringent_t e;
        // Spells out the layout by hand: a 16-byte header, 20 bytes per entry and 12 per sample,
        // so entry 1 is at byte 36. Slots count from 0, so counter id 1 is slot 0.
        memcpy(&e, b + 16 + 20 * pos, sizeof e);
        memcpy(&x, b + e.block + 12 * slot, sizeof x);
        libslog_shm_detach(s);
        return x;
    }
    // Waits for exactly this count: a ring that has already gone past it fails after the timeout.
    bool clicks_become(int n, uint32_t count)
    {
        return within_5s([&] {
            poke();
            return header(n).count == count;
        });
    }

    static constexpr const char *kLog = "/tmp/histlogd.log";
    int pid_ = -1;
    uint32_t now_ = 100;
};

// Takes the long log through its states in order, trying in each the commands that must be refused
// there; later steps depend on the earlier ones having succeeded.
TEST_F(Histlogd, LongLogCommandsAndTheirPreconditions)
{
    start();
    sim("x", "0 0 0 0 5");
    EXPECT_EQ(send(SLOG_CMD_LL_DELETE), SLOG_ERR_NOLOG);
    EXPECT_EQ(send(SLOG_CMD_LL_START), SLOG_ERR_NOLOG);
    EXPECT_EQ(send(SLOG_CMD_LL_SET_COUNTER, 1, "sim", "x", "1"), SLOG_ERR_NOLOG);
    EXPECT_EQ(send(SLOG_CMD_LL_CREATE), 0);
    EXPECT_EQ(send(SLOG_CMD_LL_CREATE), SLOG_ERR_STATE);
    // Ids outside 1..slots, and counters the configuration refuses.
    EXPECT_EQ(send(SLOG_CMD_LL_SET_COUNTER, 0, "sim", "x", "1"), SLOG_ERR_CID);
    // The default is 50 long-log slots, so 51 is the first id too high. The short log has 2, hence
    // the 3 below.
    EXPECT_EQ(send(SLOG_CMD_LL_SET_COUNTER, 51, "sim", "x", "1"), SLOG_ERR_CID);
    EXPECT_EQ(send(SLOG_CMD_LL_CLEAR_COUNTER, 0), SLOG_ERR_CID);
    EXPECT_EQ(send(SLOG_CMD_SL_SET_COUNTER, 0, "sim", "x", "1"), SLOG_ERR_CID);
    EXPECT_EQ(send(SLOG_CMD_SL_CLEAR_COUNTER, 3), SLOG_ERR_CID);
    EXPECT_EQ(send(SLOG_CMD_LL_SET_COUNTER, 1, "nogroup", "x", "1"), SLOG_ERR_REFUSED);
    EXPECT_EQ(send(SLOG_CMD_LL_SET_COUNTER, 1, "ether", "nostat", "1"), SLOG_ERR_REFUSED);
    EXPECT_EQ(send(SLOG_CMD_LL_SET_COUNTER, 1, "sim", "x", "1"), 0);
    EXPECT_EQ(send(SLOG_CMD_LL_START), 0);
    // The first sample at once.
    EXPECT_EQ(header(SLOG_SEG_LONG).count, 1u);
    EXPECT_EQ(sample(SLOG_SEG_LONG, 0, 0).low, 5u);
    EXPECT_EQ(send(SLOG_CMD_LL_START), SLOG_ERR_STATE);
    EXPECT_EQ(send(SLOG_CMD_LL_DELETE), SLOG_ERR_RUNNING);
    EXPECT_EQ(send(SLOG_CMD_LL_STOP), 0);
    EXPECT_EQ(send(SLOG_CMD_LL_STOP), SLOG_ERR_STATE);
    EXPECT_EQ(send(SLOG_CMD_LL_CLEAR_LOG), 0);
    EXPECT_EQ(header(SLOG_SEG_LONG).count, 1u);  // the write count stays
    // Clearing the log also resets the exported start time.
    EXPECT_EQ(control().ll.start_sec, 0u);
    EXPECT_EQ(send(SLOG_CMD_LL_DELETE), 0);
    EXPECT_EQ(libslog_shm_attach(SLOG_SEG_LONG, 1), nullptr);
    EXPECT_EQ(control().ll.flags & SLOG_FLAG_CREATED, 0u);
    EXPECT_EQ(stop(), 255);
}

TEST_F(Histlogd, IntervalRuleAndSteadySchedule)
{
    // In order: long-log slots, interval, weekly period, monthly period and detailed clicks, then
    // short-log slots, interval, period and clicks.
    write_file("/run/histlogd_defaults", "50 300 1800 7200 744 2 5 300 60\n");
    start();
    sim("x", "0 0 0 0 7");
    ASSERT_EQ(send(SLOG_CMD_LL_CREATE), 0);
    // Samples per click of the slower rings: 1800 / 300 = 6 and 7200 / 300 = 24.
    EXPECT_EQ(control().ll.weekly, 6);
    EXPECT_EQ(control().ll.monthly, 24);
    // 48 half-hours a day for 7 days, and 12 two-hour periods a day for 31 days.
    EXPECT_EQ(header(SLOG_SEG_WEEKLY).clicks, 336u);
    EXPECT_EQ(header(SLOG_SEG_MONTHLY).clicks, 372u);
    EXPECT_EQ(send(SLOG_CMD_LL_SET_INTERVAL, 0), SLOG_ERR_INTERVAL);
    EXPECT_EQ(send(SLOG_CMD_LL_SET_INTERVAL, 13), SLOG_ERR_INTERVAL);  // refused by the check
    EXPECT_EQ(send(SLOG_CMD_LL_SET_INTERVAL, 1800), 0);
    // At an interval equal to the weekly period the exported weekly step is -1, not 1; the monthly
    // one becomes 7200 / 1800 = 4.
    EXPECT_EQ(control().ll.weekly, -1);
    EXPECT_EQ(control().ll.monthly, 4);
    EXPECT_EQ(send(SLOG_CMD_LL_SET_INTERVAL, 300), 0);
    ASSERT_EQ(send(SLOG_CMD_LL_SET_COUNTER, 1, "sim", "x", "1"), 0);
    ASSERT_EQ(send(SLOG_CMD_LL_START), 0);
    // The first sample goes into all three rings.
    EXPECT_EQ(header(SLOG_SEG_LONG).count, 1u);
    EXPECT_EQ(header(SLOG_SEG_WEEKLY).count, 1u);
    EXPECT_EQ(header(SLOG_SEG_MONTHLY).count, 1u);
    // Not yet due 1.01 s before (outside the window): no sample.
    advance(398, 99);
    // There is no event to wait for when nothing should happen, so the daemon gets a fixed pause
    // and a second wake-up before the count is read.
    usleep(300000);
    poke();
    EXPECT_EQ(header(SLOG_SEG_LONG).count, 1u);
    // Exactly one interval after the first.
    advance(400);
    EXPECT_TRUE(clicks_become(SLOG_SEG_LONG, 2));
    // Five more samples: the weekly ring takes every 6th, the monthly
    // ring none of them yet.
    for (uint32_t k = 2; k <= 6; ++k) {
        // Clock times 700 to 1900. Each step is awaited before the clock moves again, so no due
        // time is skipped.
        advance(100 + 300 * k);
        EXPECT_TRUE(clicks_become(SLOG_SEG_LONG, k + 1)) << k;
    }
    // Seven samples so far: the weekly ring took the 1st and the 7th, and the monthly one would
    // take its next at the 25th.
    EXPECT_EQ(header(SLOG_SEG_WEEKLY).count, 2u);
    EXPECT_EQ(header(SLOG_SEG_MONTHLY).count, 1u);
    // The state request.
    slog_request_t r;
    memset(&r, 0, sizeof r);
    r.cmd = SLOG_CMD_LL_STATE;
    ASSERT_EQ(libslog_SendCommand(0, &r), 0);
    uint32_t f[9];
    // The reply overwrites the request. Its fields are read from byte 8 in steps of 4, so f[5] is
    // at 28 and f[7] at 36; f[0] to f[2] are flags, interval and slots.
    memcpy(f, reinterpret_cast<const char *>(&r) + 8, sizeof f);
    EXPECT_EQ(f[0], uint32_t{SLOG_FLAG_CREATED | SLOG_FLAG_LL_RUNNING});
    EXPECT_EQ(f[1], 300u);
    EXPECT_EQ(f[2], 50u);
    EXPECT_NE(f[5], 0u);                 // start seconds at 28
    EXPECT_GE(f[7], f[5]);               // last seconds at 36
    EXPECT_EQ(stop(), 255);
}

TEST_F(Histlogd, DetachedWithTheParentsStatusOneAndTheDebugDump)
{
    // Without -f the started process ends with status 1 while the daemon lives on. pid_ stays -1,
    // so TearDown will not end this daemon and the test has to send the stop itself.
    const auto r = tarn::test::run_program("histlogd", {"-d", kLog});
    EXPECT_EQ(r.status, 1);
    ASSERT_TRUE(within_5s([] { return send(SLOG_CMD_LL_STATE) == SLOG_ERR_NOLOG; }));
    EXPECT_EQ(send(SLOG_CMD_DEBUG), 0);
    const std::string log = read_file(kLog);
    EXPECT_NE(log.find("Histlogd Start-----\n"), std::string::npos);
    EXPECT_NE(log.find("======= SERVER DATA =========\n ownName["), std::string::npos);
    // With no defaults file written, these are the values the sandbox supplies, such as a long-log
    // interval of 2 s.
    EXPECT_NE(log.find(" <LL> maxsel[50] interval[2] w_int[1800] m_int[7200] db_maxents[744]\n"
                       " <SL> maxsel[2] interval[1] period[5] db_maxents[60]\n--- Select Counter ---\n"
                       " [0] Not Specified\n"),
              std::string::npos);
    EXPECT_EQ(send(SLOG_CMD_STOP), 0);
    // The daemon is not a child to wait for here, so its end is seen from the control segment's
    // key disappearing and from the last log lines.
    EXPECT_TRUE(within_5s([] { return shmget(SLOG_SHM_KEY_BASE, 0, 0) < 0; }));
    EXPECT_TRUE(within_5s([] { return read_file(kLog).find("MAIN:SIGTERM exit.\nMAIN:serverClose\n") != std::string::npos; }));
}

TEST_F(Histlogd, ConfigurationValuesRefusedAndSegmentsTooLarge)
{
    // Zero slots and a zero interval are refused like words that are no
    // number: logged, the defaults kept.
    write_file("/run/histlogd_defaults", "0 0 1800 x 65535 2 5 300 60\n");
    start();
    const std::string log = read_file(kLog);
    // The number after Get_default_value is the word's position in the defaults line, from 0, and
    // the last bracket holds the refused word.
    EXPECT_NE(log.find("MAIN:ERROR:readConfigFile:Tcl_EvalEx(Get_default_value 0)(0).\n"), std::string::npos);
    EXPECT_NE(log.find("MAIN:ERROR:readConfigFile:Tcl_EvalEx(Get_default_value 1)(0).\n"), std::string::npos);
    EXPECT_NE(log.find("MAIN:ERROR:readConfigFile:Tcl_EvalEx(Get_default_value 3)(x).\n"), std::string::npos);
    // The values kept are the daemon's own: 50 slots and 300 s. With the 7200 s monthly period
    // kept for the refused "x", the step is 7200 / 300 = 24.
    EXPECT_EQ(control().ll.slots, 50u);
    EXPECT_EQ(control().ll.interval, 300u);
    EXPECT_EQ(control().ll.monthly, 24);
    EXPECT_EQ(stop(), 255);
    // A detailed ring of 65535 clicks of 65535 slots needs more than 4 GiB.
    write_file("/run/histlogd_defaults", "65535 300 1800 7200 65535 2 5 300 60\n");
    start();
    // The samples alone would take 65535 * 65535 * 12 = 51538034700 bytes. The refusal must leave
    // neither the created flag nor a segment behind.
    EXPECT_EQ(send(SLOG_CMD_LL_CREATE), SLOG_ERR_SHM);
    EXPECT_EQ(control().ll.flags & SLOG_FLAG_CREATED, 0u);
    EXPECT_EQ(libslog_shm_attach(SLOG_SEG_LONG, 1), nullptr);
}

TEST_F(Histlogd, ShortLogSampler)
{
    start();
    sim("x_sl", "0 0 0 1 2");
    // A run needs at least one counter set.
    EXPECT_EQ(send(SLOG_CMD_SL_START), SLOG_ERR_NOCOUNTER);
    ASSERT_EQ(send(SLOG_CMD_SL_SET_COUNTER, 1, "sim", "x_sl", "1"), 0);
    ASSERT_EQ(send(SLOG_CMD_SL_START), 0);
    EXPECT_EQ(send(SLOG_CMD_SL_START), SLOG_ERR_STATE);
    EXPECT_EQ(send(SLOG_CMD_SL_SET_COUNTER, 1, "sim", "x_sl", "1"), SLOG_ERR_STATE);
    // Compared for equality, so the sampler must have exported its descriptor with both flags and
    // no others.
    ASSERT_TRUE(within_5s([&] { return control().sl.flags == (SLOG_FLAG_SL_RUNNING | SLOG_FLAG_SAMPLER); }));
    EXPECT_TRUE(within_5s([&] { return header(SLOG_SEG_SHORT).count >= 1; }));
    const slog_sample_t x = sample(SLOG_SEG_SHORT, 0, 0);
    EXPECT_EQ(x.high, 1u);
    EXPECT_EQ(x.low, 2u);
    // The run ends once its period (5 s with the stand-ins) has passed.
    set_clock(106);
    EXPECT_TRUE(within_5s([&] {
        const slog_cntl_t c = control();
        // The sampler clears its flag in sl and the daemon its own in ll; only with both clear is
        // the run over on both sides.
        return !(c.sl.flags & SLOG_FLAG_SL_RUNNING) && !(c.ll.flags & SLOG_FLAG_SL_RUNNING);
    }));
    EXPECT_NE(read_file(kLog).find("CHILD:finish\nCHILD:close\n"), std::string::npos);
    EXPECT_EQ(send(SLOG_CMD_SL_STOP), SLOG_ERR_STATE);
    // Stopped by request, and the daemon's stop ends a run first.
    set_clock(200);
    ASSERT_EQ(send(SLOG_CMD_SL_START), 0);
    EXPECT_EQ(send(SLOG_CMD_SL_STOP), 0);
    // The stop request is answered before the run has necessarily ended, and a start sent too
    // early would be refused.
    EXPECT_TRUE(within_5s([&] { return !(control().ll.flags & SLOG_FLAG_SL_RUNNING); })) << read_file(kLog);
    ASSERT_EQ(send(SLOG_CMD_SL_START), 0);
    EXPECT_EQ(stop(), 255);
    EXPECT_NE(read_file(kLog).find("MAIN:kill child("), std::string::npos);
}

TEST_F(Histlogd, FailedReadingsAreMarkedAndReported)
{
    // Created before the daemon starts, so that its messages have somewhere to arrive.
    tarn::test::SyslogSink sink;
    ASSERT_TRUE(sink.ok()) << sink.error();
    start();
    // Two ways to fail: "a" answers with error code 3, "b" gives no numbers at all and is reported
    // as 2.
    sim("a", "3 0 0 0 0");
    sim("b", "error");
    ASSERT_EQ(send(SLOG_CMD_LL_CREATE), 0);
    ASSERT_EQ(send(SLOG_CMD_LL_SET_COUNTER, 1, "sim", "a", "1"), 0);
    ASSERT_EQ(send(SLOG_CMD_LL_SET_COUNTER, 2, "sim", "b", "1"), 0);
    ASSERT_EQ(send(SLOG_CMD_LL_START), 0);
    EXPECT_EQ(sample(SLOG_SEG_LONG, 0, 0).flags, SLOG_SAMPLE_VALID | SLOG_SAMPLE_FAILED);
    EXPECT_EQ(sample(SLOG_SEG_LONG, 0, 1).flags, SLOG_SAMPLE_VALID | SLOG_SAMPLE_FAILED);
    std::string all;
    // The texts are gathered across tries. Waiting for counter 2 is enough, as counter 1 comes
    // before it in the table; a timeout shows up in the checks below.
    within_5s([&] {
        for (const std::string &t : sink.take_texts())
            all += t + "\n";
        return all.find("cid[2]") != std::string::npos;
    });
    EXPECT_NE(all.find("<173>longlog cid[1] sampling failed[3]."), std::string::npos) << all;
    EXPECT_NE(all.find("<173>longlog cid[2] sampling failed[2]."), std::string::npos) << all;
    char *doc = nullptr;
    ASSERT_EQ(libslog_log_document(0, "1-2", 1, 3, 0, "b", &doc), 0);
    // A failed sample is exported as E in place of its value.
    EXPECT_NE(std::string(doc).find("<val>E</val>"), std::string::npos);
    libslog_free(doc);
}

TEST_F(Histlogd, RawRequestsAndNamesKeptAsData)
{
    start();
    slog_request_t r;
    memset(&r, 0, sizeof r);
    // An id that is none of the daemon's commands.
    r.cmd = 0x0777;
    EXPECT_EQ(libslog_SendCommand(0, &r), SLOG_ERR_CMDID);
    // A counter request that stops short of its 80 bytes.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    strcpy(a.sun_path, SLOG_DIR "/" SLOG_SOCKET_NAME);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    memset(&r, 0, sizeof r);
    r.cmd = SLOG_CMD_LL_SET_COUNTER;
    r.format = 2;
    r.datalen = 80;
    // Only 20 bytes are sent although datalen announces 80. The connection stays open, and the
    // answer is a bare 20-byte reply with the command id and the error.
    ASSERT_EQ(write(fd, &r, 20), 20);
    slog_request_t reply;
    ASSERT_EQ(read(fd, &reply, sizeof reply), 20);
    close(fd);
    EXPECT_EQ(reply.cmd, SLOG_CMD_LL_SET_COUNTER | SLOG_REPLY_BIT);
    EXPECT_EQ(reply.result, SLOG_ERR_LENGTH);
    // Names reach the procedures as words of their own, never as script.
    ASSERT_EQ(send(SLOG_CMD_LL_CREATE), 0);
    // As script, the brackets would run touch and $x would be substituted. The absent file and the
    // unchanged text in the call record show that neither happened.
    ASSERT_EQ(send(SLOG_CMD_LL_SET_COUNTER, 1, "sim", "[exec touch /tmp/p]", "$x;{ }"), 0);
    ASSERT_EQ(send(SLOG_CMD_LL_START), 0);
    EXPECT_FALSE(tarn::test::exists("/tmp/p"));
    const std::string calls = read_file("/var/log/standins/histlogd_calls");
    EXPECT_NE(calls.find("[exec touch /tmp/p]"), std::string::npos) << calls;
    EXPECT_NE(calls.find("$x;{ }"), std::string::npos) << calls;
    // What the daemon creates: group-readable, not world-writable.
    for (int n = 0; n < 4; ++n) {
        struct shmid_ds ds;
        ASSERT_EQ(shmctl(shmget(SLOG_SHM_KEY_BASE + n, 0, 0), IPC_STAT, &ds), 0);
        EXPECT_EQ(ds.shm_perm.mode & 0777, 0660u) << n;
    }
    EXPECT_EQ(read_file("/var/run/histlogd.pid"), std::to_string(pid_));
    EXPECT_NE(read_file(SLOG_DIR "/histlogd.id").find("---- SERVER DATA -----\n wait_socket=0x"), std::string::npos);
    // The stop path removes every segment and semaphore.
    EXPECT_EQ(stop(), 255);
    // This loop covers the short log's key as well. With flags of 0 both calls only look a key up
    // and create nothing.
    for (int n = 0; n < SLOG_SEGMENTS; ++n) {
        EXPECT_LT(shmget(SLOG_SHM_KEY_BASE + n, 0, 0), 0) << n;
        EXPECT_LT(semget(SLOG_SHM_KEY_BASE + n, 1, 0), 0) << n;
    }
}

}  // namespace
