// perfmond's start-up, its requests and its end.

#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "fixture.h"
#include "support/daemons.h"
#include "support/program.h"
#include "support/wait.h"

namespace {

using perfmond_test::Daemon;
using tarn::test::read_file;

// Runs the real perfmond program under the fixture and checks it from outside: through the client
// library's requests, its log and files, and the kernel's list of shared memory and semaphores.
// Most tests start the daemon first and then send requests in a fixed order, since counters
// registered by one request decide the answer to the next. The last tests cover stopping,
// leftovers, a refused start, detaching and, where Tcl is built in, failing scripts.
TEST_F(Daemon, StartsWithEveryTypeSampledAndItsFiles)
{
    ASSERT_TRUE(start());
    for (int m = 1; m <= SMTNCE_MTYPES; ++m) {
        const smtnce_typedesc_t d = desc(m);
        EXPECT_EQ(d.start_sec, 100u) << m;
        EXPECT_EQ(d.start_ms, 120u) << m;
        EXPECT_EQ(d.last_sec, 100u) << m;
        // OV1 ran on its own and again in the cycle.
        EXPECT_EQ(seqno(m, 0), m == SMTNCE_OV1 ? 2u : 1u) << m;
    }
    // Eleven segments and semaphores, no access for others.
    for (int n = 0; n < SMTNCE_SEGMENTS; ++n) {
        // With size 0 and no IPC_CREAT, shmget only looks up an existing segment, so the check
        // cannot create what it is looking for.
        const int id = shmget(SMTNCE_SHM_KEY_BASE + n, 0, 0);
        ASSERT_GE(id, 0) << n;
        struct shmid_ds ds;
        ASSERT_EQ(shmctl(id, IPC_STAT, &ds), 0);
        // The mask drops the status bits the kernel keeps in the same mode field.
        EXPECT_EQ(ds.shm_perm.mode & 0777, 0660u) << n;
        const int sem = semget(SMTNCE_SHM_KEY_BASE + n, 1, 0);
        ASSERT_GE(sem, 0) << n;
        // A value of 1 means the semaphore is free: the daemon holds no lock between its passes.
        EXPECT_EQ(semctl(sem, 0, GETVAL), 1) << n;
    }
    EXPECT_EQ(read_file("/var/run/perfmond.pid"), std::to_string(pid_));
    const std::string id = read_file(SMTNCE_DIR "/perfmond.id");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(id.rfind("---- SERVER DATA -----\n wait_socket=0x", 0), 0u) << id;
    EXPECT_NE(id.find("---- SHM_DB -----\n[0]:key=0x6D746E00 id="), std::string::npos) << id;
    // The last byte of the key is the segment number, so 0x0A is segment 10, the directory.
    EXPECT_NE(id.find("[10]:key=0x6D746E0A id="), std::string::npos) << id;
    struct stat st;
    ASSERT_EQ(stat(SMTNCE_DIR "/" SMTNCE_SOCKET_NAME, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0775u);
    const std::string log = Daemon::log();
    EXPECT_EQ(log.rfind("Perfmond Start-----\nMAIN:shm[0] key=0x6D746E00 id=", 0), 0u) << log;
    EXPECT_NE(log.find("    :[CNTL_DB] c_off [0]320 [1]720 [2]1120\n"), std::string::npos);
    EXPECT_NE(log.find("    :[7] entnum=7 maxsel=512 valesize=20\n"), std::string::npos);
#ifdef PERFMOND_WITH_TCL
    // One flush is expected although OV1 was sampled twice.
    EXPECT_EQ(flushes(), 1);
#endif
}

TEST_F(Daemon, TimingLines)
{
    ASSERT_TRUE(start({"-f", "-d", "-s", kLog}));
    const std::string log = Daemon::log();
    for (const char *line : {"DSUM:OV1 start[", "DSUM:OV1 fin  [", "DSUM:R-OV1   start[", "DSUM:OV2FE   fin  [",
                             "DSUM:OV2CS   fin  [", "DSUM:R-OV2CS start[", "DSUM:R-OV2CS fin  ["})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_NE(log.find("]  [total2:"), std::string::npos);
    // Only the text from this marker to the end of its line is searched, because other timing
    // lines may well contain the bracket that must be absent here.
    const size_t cs = log.find("DSUM:OV2CS   fin  [");
    ASSERT_NE(cs, std::string::npos);
    EXPECT_NE(log.substr(cs, log.find('\n', cs) - cs).find("] ("), std::string::npos);
}

TEST_F(Daemon, CounterRequests)
{
    ASSERT_TRUE(start());
    struct Row {
        bool set;
        const char *g, *s, *i;
        int want;
    } rows[] = {
        {true, "ether", "inoctets", "1", 0},
        {true, "ether", "inoctets", "1", SMTNCE_ERR_EXISTS},
        {true, "ether", "outoctets", "1", 0},
        {true, "ether", "inoctets", "2", 0},
        {true, "ether", "outoctets", "2", 0},
        {true, "ether", "anything", "1", SMTNCE_ERR_NOSLOT},  // the 5th counter of OV1
        {false, "ether", "inoctets", "3", SMTNCE_ERR_NOTREG},
        {false, "ether", "outoctets", "2", 0},
        {true, "ether", "anything", "1", 0},
        {true, "portvlan", "inoctets", "5:office", 0},
        {true, "class", "outrate", "1/2/3", 0},
    };
    // The rows depend on their order. OV1 has four slots, so the fifth counter is refused until
    // outoctets of port 2 is cleared; the same request then succeeds and takes the freed slot,
    // which is why the listing below shows "anything" as cid 4.
    for (const Row &r : rows)
        EXPECT_EQ(r.set ? libsmtnce_Set_Counter(0, r.g, r.s, r.i) : libsmtnce_Clear_Counter(0, r.g, r.s, r.i),
                  r.want)
            << r.set << " " << r.s << " " << r.i;
    // The directory shows the tables.
    testing::internal::CaptureStdout();
    // Only type 1 is asked for, so the portvlan and class counters registered above do not appear.
    // The library prints the answer, hence the captured output.
    EXPECT_EQ(libsmtnce_print_status(1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "<response>\n <result>OK</result>\n <data>\n   <mtnce>\n"
              "     <starttime>100:120</starttime>\n     <lasttime>100:120</lasttime>\n     <counters>\n"
              "       <counter><cid>1</cid><grp>ether</grp><stat>inoctets</stat><index>1</index></counter>\n"
              "       <counter><cid>2</cid><grp>ether</grp><stat>outoctets</stat><index>1</index></counter>\n"
              "       <counter><cid>3</cid><grp>ether</grp><stat>inoctets</stat><index>2</index></counter>\n"
              "       <counter><cid>4</cid><grp>ether</grp><stat>anything</stat><index>1</index></counter>\n"
              "     </counters>\n   </mtnce>\n </data>\n</response>\n");
}

// One request record as it is sent; the daemon's result.
int raw_request(uint16_t cmd, uint32_t value, const char *g, const char *s, const char *i, bool terminated = true)
{
    smtnce_request_t r;
    memset(&r, 0, sizeof r);
    r.cmd = cmd;
    r.format = 2;
    r.datalen = 80;
    r.value = value;
    strncpy(r.group, g, sizeof r.group);
    strncpy(r.statistic, s, sizeof r.statistic);
    strncpy(r.index, i, sizeof r.index);
    // Overwrites the whole field, the terminating zero included, so the index has no end within
    // its bounds.
    if (!terminated)
        memset(r.index, 'x', sizeof r.index);
    return libsmtnce_request(0, &r);
}

TEST_F(Daemon, RequestChecks)
{
    ASSERT_TRUE(start());
    // A slot named directly, within the table and beyond it.
    EXPECT_EQ(raw_request(SMTNCE_CMD_SET(1), 4, "ether", "inoctets", "1"), 0);
    // Slots are counted from 1 in a request: 4 is the last of OV1, and 5 is just past it. In the
    // same way 513 is just past the 512 slots of type 3.
    EXPECT_EQ(raw_request(SMTNCE_CMD_SET(1), 5, "ether", "inoctets", "2"), SMTNCE_ERR_NOSLOT);
    EXPECT_EQ(raw_request(SMTNCE_CMD_SET(3), 513, "portvlan", "inoctets", "1:a"), SMTNCE_ERR_NOSLOT);
    // Names that do not end within their fields.
    EXPECT_EQ(raw_request(SMTNCE_CMD_SET(1), 0, "ether", "inoctets", "1", false), SMTNCE_ERR_LENGTH);
    // Clearing with a value, an unknown command.
    EXPECT_EQ(raw_request(SMTNCE_CMD_CLEAR(1), 4, "ether", "inoctets", "1"), SMTNCE_ERR_NOTREG);
    EXPECT_EQ(raw_request(0x0003, 0, "", "", ""), SMTNCE_ERR_CMDID);
    EXPECT_EQ(raw_request(0x0160, 0, "", "", ""), SMTNCE_ERR_CMDID);
    // Lengths: a data length beyond what came, too little for the format.
    smtnce_request_t r;
    memset(&r, 0, sizeof r);
    r.cmd = SMTNCE_CMD_DEBUG;
    // One more than the 80 bytes that raw_request declares for the same record.
    r.datalen = 81;
    EXPECT_EQ(libsmtnce_request(0, &r), SMTNCE_ERR_LENGTH);
    // The reply is written over the request record, with the command echoed and the reply bit
    // added.
    EXPECT_EQ(r.cmd, SMTNCE_CMD_DEBUG | SMTNCE_REPLY_BIT);
    EXPECT_EQ(raw_request(SMTNCE_CMD_DEBUG, 0, "", "", ""), 0);
    // The request may be answered before the dump has reached the log, so the test waits for its
    // heading.
    EXPECT_TRUE(tarn::test::within_5s([] { return Daemon::log().find("======= SERVER DATA =========\n") != std::string::npos; }));
    const std::string log = Daemon::log();
    // The dump counts from 0, so slot 4 of type 1 is [0][3]. The counter being listed also shows
    // that the refused clear left it registered.
    EXPECT_NE(log.find(" [0][3] ether inoctets 1 [rec:1]\n"), std::string::npos);
    EXPECT_NE(log.find(" [9][511] Not Specified\n"), std::string::npos);
    EXPECT_NE(log.find("---- SHM_DB ----\n[0]:key=0x6D746E00"), std::string::npos);
    EXPECT_NE(log.find("MAIN:cmdFunction illegal cmdID.\n"), std::string::npos);
    EXPECT_NE(log.find("MAIN:cmdFunction illegal length.\n"), std::string::npos);
}

TEST_F(Daemon, GracefulStopRemovesTheSegments)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(stop(0), 255);
    for (int n = 0; n < SMTNCE_SEGMENTS; ++n) {
        // A lookup without IPC_CREAT fails once the key has no segment, and the semaphore lookup
        // works the same way.
        EXPECT_LT(shmget(SMTNCE_SHM_KEY_BASE + n, 0, 0), 0) << n;
        EXPECT_LT(semget(SMTNCE_SHM_KEY_BASE + n, 1, 0), 0) << n;
    }
    EXPECT_NE(Daemon::log().find("MAIN:serverClose\n"), std::string::npos);
    // Stopped: every control request answers -1, every query -4.
    EXPECT_EQ(libsmtnce_Set_Counter(0, "ether", "inoctets", "1"), SMTNCE_ERR_SOCKET);
    EXPECT_EQ(libsmtnce_Clear_Log(0), SMTNCE_ERR_SOCKET);
    uint64_t v;
    // Queries read the shared memory directly instead of asking over the socket, so the missing
    // segments give a different error from the requests above.
    EXPECT_EQ(value("ether", "inoctets", "1", 5, v), SMTNCE_ERR_SHM);
}

TEST_F(Daemon, TermEndsWith255AndAStartAgainFindsItsLeftovers)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(stop(SIGTERM), 255);
    // A daemon killed outright leaves its segments; the next one makes them anew.
    ASSERT_TRUE(start());
    // SIGKILL cannot be caught, so the daemon gets no chance to remove its segments.
    ASSERT_EQ(kill(pid_, SIGKILL), 0);
    tarn::test::stop_program(pid_, 0);
    // Makes sure there really is a leftover; otherwise the next start would prove nothing.
    ASSERT_GE(shmget(SMTNCE_SHM_KEY_BASE, 0, 0), 0);
    ASSERT_TRUE(start());
    EXPECT_EQ(libsmtnce_Set_Counter(0, "ether", "inoctets", "1"), 0);
}

TEST_F(Daemon, ForeignSegmentStopsTheStart)
{
    // Key 4 belongs to the fifth sample segment, so the daemon has already made the directory and
    // four segments when it fails. Mode 0666 lets others write, which is what makes the daemon
    // refuse this segment although the same user owns it.
    const int id = shmget(SMTNCE_SHM_KEY_BASE + 4, 64, IPC_CREAT | IPC_EXCL | 0666);
    ASSERT_GE(id, 0);
    const int pid = tarn::test::start_program("perfmond", {"-f", "-d", Daemon::kLog});
    EXPECT_EQ(tarn::test::stop_program(pid, 0), 1);
    // On Linux, errno 17 is EEXIST: the key is still taken.
    EXPECT_NE(Daemon::log().find("ERROR:shmget(17)"), std::string::npos) << Daemon::log();
    // Shared memory outlives the process that made it, so the test has to remove its own segment
    // or later starts would fail too.
    shmctl(id, IPC_RMID, nullptr);
    // What it had made is gone again.
    EXPECT_LT(shmget(SMTNCE_SHM_KEY_BASE + SMTNCE_DIRECTORY, 0, 0), 0);
}

TEST_F(Daemon, DetachesWhenNotInTheForeground)
{
    const int parent = tarn::test::start_program("perfmond", {"-d", kLog});
    // The started process ends by itself with status 1 while the daemon goes on under another pid,
    // which has to be read from the pid file.
    EXPECT_EQ(tarn::test::stop_program(parent, 0), 1);
    ASSERT_TRUE(tarn::test::within_5s([] { return tarn::test::read_file("/var/run/perfmond.pid") != ""; }));
    const int pid = std::stoi(tarn::test::read_file("/var/run/perfmond.pid"));
    EXPECT_NE(pid, parent);
    // The pid file may exist before the socket answers, so the request is repeated until it
    // succeeds.
    EXPECT_TRUE(tarn::test::within_5s([] { return libsmtnce_Debug(0) == 0; }));
    EXPECT_EQ(libsmtnce_GracefulStop(0), 0);
    // Signal 0 delivers nothing and only tells whether the process exists. The detached daemon is
    // not a child of the test, so it cannot be waited for.
    EXPECT_TRUE(tarn::test::within_5s([pid] { return kill(pid, 0) != 0; }));
}

#ifdef PERFMOND_WITH_TCL
TEST_F(Daemon, FailingStartUpScriptEndsIt)
{
    install_script("error {no such setting}\n");
    const int pid = tarn::test::start_program("perfmond", {"-f", "-d", kLog});
    EXPECT_EQ(tarn::test::stop_program(pid, 0), 1);
    // The second pair of parentheses holds the interpreter's result, here the message given to
    // Tcl's error command without its braces.
    EXPECT_NE(Daemon::log().find("MAIN:ERROR:readConfigFile:Tcl_EvalEx(source "
                                 "/usr/kelp/bin/tcl/histlogd/perfmond_initial.tcl)(no such setting).\n"),
              std::string::npos)
        << Daemon::log();
    // A failed start-up script still goes through the daemon's normal closing.
    EXPECT_NE(Daemon::log().find("MAIN:serverClose\n"), std::string::npos);
}

TEST_F(Daemon, FailingFlushIsOnlyLogged)
{
    // Replaces the start-up script with one whose Flush_cache always raises an error, so the start
    // itself succeeds and the first flush fails.
    install_script("proc Flush_cache {} { error {cache away} }\n");
    ASSERT_TRUE(start());
    EXPECT_NE(Daemon::log().find("ERROR:Tcl Flush_cache(cache away)\n"), std::string::npos);
    // The daemon has to go on sampling after the failed flush.
    EXPECT_TRUE(advance(108));
}
#endif

}  // namespace
