/*
 * Drives a perfmond process through a simulated clock and reads back what it publishes. SetUp
 * clears leftovers and fixes the clock before start launches the process; advance then writes a
 * new time, wakes the daemon and polls its descriptor until the sampling shows up. The readers
 * copy records out of shared memory by byte offset, while value and rates ask through the client
 * library.
 */
#include "fixture.h"

#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/daemons.h"
#include "support/program.h"
#include "support/wait.h"

namespace perfmond_test {

const char *const kScript =
    "proc Flush_cache {} {\n"
    "    set f [open /tmp/flushes a]\n"
    "    puts $f flush\n"
    "    close $f\n"
    "}\n";

void set_clock(uint32_t sec, uint32_t hundredths)
{
    FILE *f = fopen("/run/perfmon_uptime.new", "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "%u.%02u 42.00\n", sec, hundredths);
    // Closing comes before the rename because it flushes the buffered text; otherwise a reader
    // could find the new file still empty.
    fclose(f);
    ASSERT_EQ(rename("/run/perfmon_uptime.new", SMTNCE_UPTIME_SIM), 0);
}

void Daemon::install_script(const std::string &text)
{
    // Parents are made first, and results are ignored since the directories may remain from an
    // earlier test; a real failure shows up at the fopen.
    mkdir("/usr/kelp/bin", 0755);
    mkdir("/usr/kelp/bin/tcl", 0755);
    mkdir("/usr/kelp/bin/tcl/histlogd", 0755);
    FILE *f = fopen("/usr/kelp/bin/tcl/histlogd/perfmond_initial.tcl", "w");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
}

void Daemon::SetUp()
{
    ASSERT_EQ(npsim_reset(), 0);
    unlink(kLog);
    // The script appends to this file, so lines left by an earlier test would be added to this
    // one's count.
    unlink("/tmp/flushes");
    install_script(kScript);
    now_ = 100;
    set_clock(now_);
}

void Daemon::TearDown()
{
    // stop resets pid_ to -1, so a test that has already stopped the daemon does not stop it
    // twice.
    if (pid_ > 0)
        stop(SIGTERM);
}

bool Daemon::start(const std::vector<std::string> &args)
{
    pid_ = tarn::test::start_program("perfmond", args);
    if (pid_ <= 0)
        return false;
    // Up once the first sampling is published and the socket answers.
    return tarn::test::within_5s([this] {
        smtnce_shm_t *d = libsmtnce_shm_attach(SMTNCE_DIRECTORY, 1);
        if (!d)
            return false;
        smtnce_typedesc_t x;
        memcpy(&x, static_cast<char *>(d->addr) + 28 * (SMTNCE_MTYPES - 1), sizeof x);
        libsmtnce_shm_detach(d);
        // Checks the last mtype's descriptor against the starting time, and the pid file so that
        // one left by another process does not count.
        return x.last_sec == now_ &&
               tarn::test::read_file("/var/run/perfmond.pid") == std::to_string(pid_);
    });
}

int Daemon::stop(int signo)
{
    if (signo == 0)
        EXPECT_EQ(libsmtnce_GracefulStop(0), 0);
    const int status = tarn::test::stop_program(pid_, signo);
    pid_ = -1;
    return status;
}

// Wakes the daemon with a connection that it reads to its end at once, so
// it looks at the clock now rather than within a second.
void poke()
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    strcpy(a.sun_path, SMTNCE_DIR "/" SMTNCE_SOCKET_NAME);
    connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    close(fd);
}

bool Daemon::advance(uint32_t sec, int m)
{
    now_ = sec;
    // The clock must change before the poke, or the daemon would wake to the old time. While desc
    // cannot attach it answers zeros, which simply keeps the polling going.
    set_clock(sec);
    poke();
    return tarn::test::within_5s([this, m, sec] { return desc(m).last_sec == sec; });
}

smtnce_typedesc_t Daemon::desc(int m)
{
    smtnce_typedesc_t x = {};
    smtnce_shm_t *d = libsmtnce_shm_attach(SMTNCE_DIRECTORY, 1);
    if (!d)
        return x;
    libsmtnce_semLock(d, 1);
    memcpy(&x, static_cast<char *>(d->addr) + 28 * (m - 1), sizeof x);
    libsmtnce_semULock(d, 1);
    libsmtnce_shm_detach(d);
    return x;
}

namespace {

template <class F>
void with_samples(int m, F read)
{
    // Mtypes count from 1 but segments from 0. A failed ASSERT returns from here without calling
    // read, so callers zero their results beforehand.
    smtnce_shm_t *s = libsmtnce_shm_attach(m - 1, 1);
    ASSERT_NE(s, nullptr);
    libsmtnce_semLock(s, 1);
    read(static_cast<const char *>(s->addr));
    libsmtnce_semULock(s, 1);
    libsmtnce_shm_detach(s);
}

}  // namespace

smtnce_sample_t Daemon::sample(int m, unsigned pos, unsigned slot)
{
    smtnce_sample_t x = {};
    with_samples(m, [&](const char *base) {
        smtnce_ringent_t e;
        // Ring entries of 12 bytes follow a 12-byte header, and block is an offset from the
        // segment's base: pos 1 is read at byte 24, and slot 2 at block + 40.
        memcpy(&e, base + 12 + 12 * pos, sizeof e);
        memcpy(&x, base + e.block + 20 * slot, sizeof x);
    });
    return x;
}

smtnce_samplehdr_t Daemon::header(int m)
{
    smtnce_samplehdr_t h = {};
    with_samples(m, [&](const char *base) { memcpy(&h, base, sizeof h); });
    return h;
}

uint32_t Daemon::seqno(int m, unsigned pos)
{
    smtnce_ringent_t e = {};
    with_samples(m, [&](const char *base) { memcpy(&e, base + 12 + 12 * pos, sizeof e); });
    return e.seqno;
}

namespace {

mainte_query_t query(const char *g, const char *s, const char *i)
{
    mainte_query_t q;
    memset(&q, 0, sizeof q);
    snprintf(q.group, sizeof q.group, "%s", g);
    snprintf(q.statistic, sizeof q.statistic, "%s", s);
    snprintf(q.index, sizeof q.index, "%s", i);
    return q;
}

}  // namespace

int Daemon::value(const char *g, const char *s, const char *i, uint32_t raw, uint64_t &v)
{
    mainte_query_t q = query(g, s, i);
    q.raw = raw;
    const int r = libsmtnce_get_mainteVal(&q);
    // Widened before the shift so the high word survives: high 1 and low 0x10 give 0x100000010. v
    // is set even on failure, so check the returned code first.
    v = uint64_t{q.u.value.high} << 32 | q.u.value.low;
    return r;
}

int Daemon::rates(const char *g, const char *s, const char *i, double &short_term, double &long_term)
{
    mainte_query_t q = query(g, s, i);
    const int r = libsmtnce_get_throughput(&q);
    short_term = q.u.rate_short;
    long_term = q.rate_long;
    return r;
}

std::string Daemon::log()
{
    return tarn::test::read_file(kLog);
}

int Daemon::flushes()
{
    const std::string s = tarn::test::read_file("/tmp/flushes");
    int n = 0;
    // Steps past each match by the word's length: after a hit at 0 the search resumes at 5 and
    // finds the next line's at 6.
    for (size_t p = 0; (p = s.find("flush", p)) != std::string::npos; p += 5)
        ++n;
    return n;
}

}  // namespace perfmond_test
