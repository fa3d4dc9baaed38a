// The daemon skeleton: options, the loop on a clock of the test's own, and
// a real daemon started from the build.
#include "support/daemons.h"
#include "support/wait.h"
#include "support/golden.h"
#include "tarn/daemon.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace daemon = tarn::daemon;
using tarn::test::adopt_daemons;
using tarn::test::exists;
using tarn::test::read_file;
using tarn::test::stop_daemon;
using tarn::test::wait_for_text;

TEST(DaemonOptions, ReadsTheTable)
{
    struct Case {
        std::vector<const char *> words;
        int first; // what parse_options answers
        bool f;
        const char *p;
        int t;
    } cases[] = {
        {{"d"}, 1, false, "-", 0},
        {{"d", "-f"}, 2, true, "-", 0},
        {{"d", "-p", "/run/x.pid", "srv"}, 3, false, "/run/x.pid", 0},
        {{"d", "-p/run/y", "-t", "15"}, 4, false, "/run/y", 15},
        {{"d", "-ft20x", "a", "b"}, 2, true, "-", 20},
        {{"d", "--", "-f"}, 2, false, "-", 0},
        {{"d", "-", "-f"}, 1, false, "-", 0},
        {{"d", "-x"}, -1, false, "-", 0},
        {{"d", "-p"}, -1, false, "-", 0},
        {{"d", "-t", "abc"}, -1, false, "-", 0},
        {{"d", "-t", "-5"}, 3, false, "-", -5},
    };
    for (const Case &c : cases) {
        bool f = false;
        const char *p = "-";
        int t = 0;
        const daemon::Option table[] = {daemon::flag('f', f), daemon::text('p', p), daemon::number('t', t)};
        std::vector<char *> argv;
        for (const char *w : c.words)
            argv.push_back(const_cast<char *>(w));
        SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : "(none)");
        EXPECT_EQ(daemon::parse_options(static_cast<int>(argv.size()), argv.data(), table), c.first);
        if (c.first < 0)
            continue;
        EXPECT_EQ(f, c.f);
        EXPECT_STREQ(p, c.p);
        EXPECT_EQ(t, c.t);
    }
}

// A clock the test moves by hand.
struct FakeClock {
    daemon::Millis t = 1000;
    static daemon::Millis read(void *ctx) { return static_cast<FakeClock *>(ctx)->t; }
    daemon::Clock clock() { return {read, this}; }
};

struct Trace {
    std::string text;
    void add(const std::string &s) { text += s + ";"; }
};

TEST(DaemonLoop, TimersFireWhenDueInOrder)
{
    FakeClock clock;
    daemon::Loop loop(clock.clock());
    Trace trace;
    struct Named {
        Trace *trace;
        const char *name;
    } a{&trace, "a"}, b{&trace, "b"}, c{&trace, "c"}, d{&trace, "d"};
    auto note = [](daemon::Loop &, void *ctx) {
        auto *n = static_cast<Named *>(ctx);
        n->trace->add(n->name);
    };
    loop.add_timer(300, note, &c);
    loop.add_timer(100, note, &a);
    loop.add_timer(200, note, &b);
    const int dropped = loop.add_timer(150, note, &d);
    loop.cancel_timer(dropped);

    ASSERT_TRUE(loop.run_once(0));
    EXPECT_EQ(trace.text, "");
    clock.t += 99;
    loop.run_once(0);
    EXPECT_EQ(trace.text, "");
    clock.t += 150; // a and b are due, c is not
    loop.run_once(0);
    EXPECT_EQ(trace.text, "a;b;");
    clock.t += 1000;
    loop.run_once(0);
    loop.run_once(0);
    EXPECT_EQ(trace.text, "a;b;c;");
    loop.cancel_timer(dropped); // long gone: ignored

    // A periodic task adds its next timer from its handler; a timer added
    // while timers fire waits for the next round, even when due at once.
    struct Periodic {
        Trace *trace;
        daemon::Millis period;
        static void tick(daemon::Loop &l, void *ctx)
        {
            auto *q = static_cast<Periodic *>(ctx);
            q->trace->add("tick");
            l.add_timer(q->period, tick, q);
        }
    } every0{&trace, 0}, every10{&trace, 10};
    trace.text.clear();
    loop.add_timer(0, Periodic::tick, &every0);
    loop.run_once(0);
    loop.run_once(0);
    EXPECT_EQ(trace.text, "tick;tick;");

    daemon::Loop steady(clock.clock());
    trace.text.clear();
    steady.add_timer(10, Periodic::tick, &every10);
    steady.run_once(0);
    clock.t += 10;
    steady.run_once(0);
    steady.run_once(0);
    clock.t += 25;
    steady.run_once(0);
    EXPECT_EQ(trace.text, "tick;tick;");

    // Slots are bounded.
    daemon::Loop full(clock.clock());
    for (int i = 0; i < daemon::Loop::kMaxTimers; ++i)
        EXPECT_GT(full.add_timer(5, note, &a), 0);
    EXPECT_EQ(full.add_timer(5, note, &a), -1);
}

TEST(DaemonLoop, DescriptorsAndSignalsRunTheirHandlers)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Trace trace;
    {
        daemon::Loop loop;
        struct Ctx {
            Trace *trace;
            int fd;
        } ctx{&trace, fds[0]};
        ASSERT_TRUE(loop.watch(fds[0], POLLIN, [](daemon::Loop &, int fd, short revents, void *c) {
            char buf[16];
            ssize_t n = read(fd, buf, sizeof buf);
            static_cast<Ctx *>(c)->trace->add("read " + std::string(buf, n > 0 ? n : 0) +
                                              ((revents & POLLIN) ? " in" : ""));
        }, &ctx));
        ASSERT_TRUE(loop.on_signal(SIGUSR1, [](daemon::Loop &, int signo, void *c) {
            static_cast<Trace *>(c)->add("signal " + std::to_string(signo));
        }, &trace));
        ASSERT_TRUE(loop.stop_on(SIGTERM));

        ASSERT_EQ(write(fds[1], "ab", 2), 2);
        loop.run_once(-1);
        EXPECT_EQ(trace.text, "read ab in;");

        raise(SIGUSR1);
        loop.run_once(-1);
        EXPECT_EQ(trace.text, "read ab in;signal " + std::to_string(SIGUSR1) + ";");

        loop.unwatch(fds[0]);
        ASSERT_EQ(write(fds[1], "c", 1), 1);
        loop.run_once(0);
        EXPECT_EQ(trace.text, "read ab in;signal " + std::to_string(SIGUSR1) + ";");

        // TERM ends run() with status 0.
        raise(SIGTERM);
        EXPECT_EQ(loop.run(), 0);
        EXPECT_TRUE(loop.stopping());
    }
    // The loop gave the dispositions back.
    struct sigaction now;
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    close(fds[0]);
    close(fds[1]);
}

// A pid file is made afresh: a link planted at its path is replaced, and
// what it pointed at is left as it was.
TEST(DaemonPidFile, NeverWritesThroughALink)
{
    const char *target = "/tmp/pidfile-target";
    const char *path = "/tmp/pidfile-test.pid";
    unlink(path);
    int fd = open(target, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "kept\n", 5), 5);
    close(fd);
    ASSERT_EQ(symlink(target, path), 0);
    {
        daemon::PidFile pid;
        ASSERT_TRUE(pid.write(path, getpid()));
        struct stat st;
        ASSERT_EQ(lstat(path, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(read_file(path), std::to_string(getpid()) + "\n");
        EXPECT_EQ(read_file(target), "kept\n");
        EXPECT_TRUE(pid.remove());
        EXPECT_FALSE(exists(path));
        EXPECT_TRUE(pid.remove()) << "nothing left to remove";
    }
    daemon::PidFile gone;
    ASSERT_TRUE(gone.write(path, getpid()));
    unlink(path);
    EXPECT_FALSE(gone.remove()) << "the file was no longer there";
    unlink(target);
}

class TestDaemon : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("TARN_BIN") == nullptr)
            GTEST_SKIP() << "TARN_BIN names the programs";
        unlink(kFifo);
        unlink(kOut);
        ASSERT_EQ(mkfifo(kFifo, 0600), 0);
    }
    static constexpr const char *kFifo = "/tmp/testdaemon.fifo";
    static constexpr const char *kOut = "/tmp/testdaemon.out";
    static constexpr const char *kPid = "/var/run/testdaemon.pid";
};

TEST_F(TestDaemon, DetachesAndEndsCleanlyOnTerm)
{
    const bool reaper = adopt_daemons();

    // The start returns once the pid file is written.
    tarn::test::run_golden("testdaemon", {{{"-t", "20", "-n", "2", "-o", kOut, kFifo}, 0, "", ""}});
    const pid_t pid = std::atoi(read_file(kPid).c_str());
    ASSERT_GT(pid, 1);
    EXPECT_EQ(read_file(kPid), std::to_string(pid) + "\n");

    ASSERT_TRUE(wait_for_text(kOut, "tick\ntick\n"));
    const int fifo = open(kFifo, O_WRONLY);
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(write(fifo, "hello\n", 6), 6);
    close(fifo);
    ASSERT_TRUE(wait_for_text(kOut, "read hello\n"));

    EXPECT_EQ(stop_daemon(pid, reaper), reaper ? 0 : -2);
    EXPECT_FALSE(exists(kPid));
    EXPECT_EQ(read_file(kOut), "cwd /\nsession leader\nfd 0 /dev/null\nfd 1 /dev/null\nfd 2 /dev/null\n"
                               "tick\ntick\nread hello\nstopped\n");
}

// A command finds the daemon through its pid file only while the daemon
// holds the file's lock: from the moment the start returns, and never once
// it has ended, when its pid may be another process's (here: the test's).
TEST_F(TestDaemon, RunningOnlyWhileTheDaemonHoldsItsPidFile)
{
    const bool reaper = adopt_daemons();
    for (bool detached : {true, false}) {
        SCOPED_TRACE(detached ? "detached" : "foreground");
        pid_t pid = 0;
        if (detached) {
            tarn::test::run_golden("testdaemon", {{{"-o", kOut, kFifo}, 0, "", ""}});
            pid = std::atoi(read_file(kPid).c_str());
        } else {
            pid = fork();
            if (pid == 0) {
                execl((std::string(std::getenv("TARN_BIN")) + "/testdaemon").c_str(), "testdaemon", "-f", "-o",
                      kOut, kFifo, static_cast<char *>(nullptr));
                _exit(127);
            }
            ASSERT_TRUE(tarn::test::within_5s([&] { return read_file(kPid) == std::to_string(pid) + "\n"; }));
        }
        ASSERT_GT(pid, 1);
        tarn::daemon::Running d(kPid);
        EXPECT_EQ(d.pid(), pid);
        EXPECT_FALSE(d.ended());
        ASSERT_TRUE(d.signal(SIGTERM));
        ASSERT_TRUE(tarn::test::within_5s([&] { return d.ended(); }));
        if (detached)
            stop_daemon(pid, reaper);
        else
            waitpid(pid, nullptr, 0);
        // Whatever process gets the pid now, the signal reaches none.
        EXPECT_FALSE(d.signal(SIGTERM));
        EXPECT_EQ(tarn::daemon::Running(kPid).pid(), 0);
    }

    // A pid file left behind that names a live process (this one) with no
    // lock held: not the daemon, and removed when asked.
    const std::string me = std::to_string(getpid()) + "\n";
    FILE *f = std::fopen(kPid, "w");
    ASSERT_NE(f, nullptr);
    std::fputs(me.c_str(), f);
    std::fclose(f);
    EXPECT_EQ(tarn::daemon::Running(kPid).pid(), 0);
    EXPECT_TRUE(exists(kPid));
    tarn::daemon::Running stale(kPid, true);
    EXPECT_EQ(stale.pid(), 0);
    EXPECT_FALSE(stale.signal(0));
    EXPECT_FALSE(exists(kPid));

    // Nor through a link planted in its place.
    tarn::daemon::PidFile held;
    ASSERT_TRUE(held.write("/tmp/testdaemon.real.pid", getpid()));
    ASSERT_EQ(symlink("/tmp/testdaemon.real.pid", kPid), 0);
    EXPECT_EQ(tarn::daemon::Running(kPid).pid(), 0);
    EXPECT_EQ(tarn::daemon::Running("/tmp/testdaemon.real.pid").pid(), getpid());
    unlink(kPid);
}

// A daemon that ends as soon as it has detached takes its pid file with it:
// the file is written before the daemon goes on, never after it ended.
TEST_F(TestDaemon, EndingAtOnceLeavesNoPidFile)
{
    for (int i = 0; i < 20; i++) {
        unlink(kOut);
        tarn::test::run_golden("testdaemon", {{{"-q", "-o", kOut, kFifo}, 0, "", ""}});
        ASSERT_TRUE(wait_for_text(kOut, "stopped\n"));
        ASSERT_TRUE(tarn::test::within_5s([&] { return !exists(kPid); })) << "round " << i;
    }
}

TEST_F(TestDaemon, RefusesWhatItCannotRunWith)
{
    const std::string usage = "usage: testdaemon [-f] [-q] [-p pidfile] [-t ms] [-n count] -o outfile fifo\n";
    tarn::test::run_golden("testdaemon", {
        {{"-x", "-o", kOut, kFifo}, 2, "", usage},
        {{"-t", "soon", "-o", kOut, kFifo}, 2, "", usage},
        {{"-o", kOut}, 2, "", usage},
        {{"-o", kOut, "/tmp/missing.fifo"}, 1, "", "testdaemon: /tmp/missing.fifo: No such file or directory\n"},
        {{"-f", "-p", "/tmp/no/such/dir.pid", "-o", kOut, kFifo}, 1, "",
         "testdaemon: /tmp/no/such/dir.pid: No such file or directory\n"},
    });
    EXPECT_FALSE(exists(kPid));
}

} // namespace
