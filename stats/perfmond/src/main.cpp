// perfmond: keeps 64-bit values and throughput histories of the NP octet
// counters that the front end registers, in shared memory for the clients
// of libperfmon.
//
//   perfmond [-d] [-e] [-f] [-s] [LOGFILE]
//
// -d logs, -e also on standard error, -f stays in the foreground, -s logs
// the time each sampling takes. It ends with status 255 after a graceful
// stop or SIGTERM, and with 1 when it could not start (a parent that forked
// the daemon off also ends with 1).

#include <cerrno>
#include <climits>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "daemon.h"
#include "layout.h"

namespace perfmond {
namespace {

// Starts the daemon, runs its single-threaded loop and takes everything down again. main reads the
// options, checks the state folder, detaches, sets the signals, then builds the interpreter, the
// type records, the store and the socket, going on only while the steps succeed. The loop waits in
// select for a sampling or a client, runs what is due first and serves the socket second, all on
// one Daemon object. SIGTERM and the stop request both set g_stop, which the loop tests once a
// pass. server_close then ends the process's work, also after a failed start.
void on_term(int)
{
    g_stop = 1;
}

// Must stay on the clock of gettimeofday: main stores this value as started_us, and the fallback
// in clock_now subtracts it from a gettimeofday reading.
uint64_t now_us()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return uint64_t(tv.tv_sec) * 1000000u + uint64_t(tv.tv_usec);
}

// An argument that equals none of the four flags becomes the log file's name, and the last such
// argument wins. The name is kept as a pointer into argv, not copied.
bool parse(Daemon &d, int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (strcmp(a, "-d") == 0)
            d.flags |= kLogOn;
        else if (strcmp(a, "-e") == 0)
            d.flags |= kLogStderr;
        else if (strcmp(a, "-f") == 0)
            d.foreground = true;
        else if (strcmp(a, "-s") == 0)
            d.timing = true;
        else
            d.log_name = a;
    }
    return true;
}

// Fails when the full path does not fit: own_name has 121 bytes, so 120 characters is the longest.
// snprintf returns the length it wanted to write, which is how a cut shows.
bool own_name(Daemon &d, const char *argv0)
{
    char cwd[PATH_MAX];
    int n;
    if (argv0[0] == '/')
        n = snprintf(d.own_name, sizeof d.own_name, "%s", argv0);
    else if (getcwd(cwd, sizeof cwd))
        n = snprintf(d.own_name, sizeof d.own_name, "%s/%s", cwd, argv0);
    else
        n = -1;
    return n >= 0 && n < static_cast<int>(sizeof d.own_name);
}

// The state folder: made when missing; an existing one must be a folder of
// this user's that others cannot write.
bool state_dir(Daemon &d)
{
    if (mkdir(SMTNCE_DIR, 0755) == 0)
        return true;
    struct stat st;
    // lstat looks at the name itself, so a symbolic link to a folder does not pass. The mask 0022
    // covers the group as well: mode 0755 is accepted, 0775 is not.
    if (errno == EEXIST && lstat(SMTNCE_DIR, &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == geteuid() && (st.st_mode & 0022) == 0)
        return true;
    plog(d, "ERROR:mkdir(%s)", SMTNCE_DIR);
    return false;
}

// Must run before the store, the socket and the pid file are made, so that they belong to the
// process that stays. The parent leaves through _exit and so skips server_close. With -e the three
// standard streams are kept even in the background, since the log goes to one of them.
void detach(Daemon &d)
{
    if (!d.foreground) {
        const pid_t pid = fork();
        if (pid > 0)
            _exit(1);
        if (pid == 0)
            setsid();
    }
    if (!d.foreground && !(d.flags & kLogStderr)) {
        int fd = open("/dev/null", O_RDWR);
        if (fd >= 0) {
            dup2(fd, 0);
            dup2(fd, 1);
            dup2(fd, 2);
            // When the standard streams were closed at the start, open may itself have returned 0,
            // 1 or 2, and that descriptor must stay open.
            if (fd > 2)
                close(fd);
        }
    }
}

void take_signals()
{
    struct sigaction ign = {};
    ign.sa_handler = SIG_IGN;
    // With SIGPIPE ignored, a reply to a client that has gone makes write fail with EPIPE instead
    // of ending the daemon. SIGINT is ignored too, so Ctrl-C does not stop a daemon run with -f.
    for (int s : {SIGALRM, SIGPIPE, SIGINT, SIGHUP, SIGUSR1, SIGUSR2})
        sigaction(s, &ign, nullptr);
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    // SIGTERM is held back until the handler is in place and g_stop is cleared. One that arrives
    // in between is delivered when the old mask returns, so the clearing cannot wipe it out.
    sigprocmask(SIG_BLOCK, &term, &old);
    struct sigaction sa = {};
    sa.sa_handler = on_term;
    sigaction(SIGTERM, &sa, nullptr);
    g_stop = 0;
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

bool make_store(Daemon &d)
{
    CreateError err{};
    if (!d.store.create(err)) {
        // Indexed by err.step, so the order of these texts must follow the order of the steps in
        // CreateError.
        static constexpr const char *kDirSteps[] = {"ERROR:create_CntlDB:shmget(%d)", "ERROR:shmat(%d)",
                                                    "ERROR:semget(%d)", "ERROR:semctl(%d)"};
        const char *fmt = err.segment == SMTNCE_DIRECTORY ? kDirSteps[static_cast<int>(err.step)]
                                                          : "ERROR:shmget(%d)";
        plog(d, fmt, err.err);
        return false;
    }
    for (int n = 0; n < SMTNCE_SEGMENTS; ++n) {
        const SegHandle &s = d.store.seg(n);
        // The address is cut to its low 32 bits for the log line.
        plog(d, "MAIN:shm[%d] key=0x%X id=%d addr=0x%X dbsize=%d\n", n, static_cast<unsigned>(s.key),
             s.shmid, static_cast<unsigned>(reinterpret_cast<uintptr_t>(s.addr)), static_cast<int>(s.size));
    }
    // The offsets are copied out of the segment's bytes, which needs no assumption about their
    // alignment.
    const char *dir = static_cast<const char *>(d.store.directory().addr);
    uint32_t off[3];
    memcpy(off, dir + SMTNCE_DIR_OFFSETS, sizeof off);
    plog(d, "    :[CNTL_DB] c_off [0]%d [1]%d [2]%d\n", static_cast<int>(off[0]), static_cast<int>(off[1]),
         static_cast<int>(off[2]));
    for (const TypeRecord &t : d.types)
        plog(d, "    :[%d] entnum=%d maxsel=%d valesize=%d\n", static_cast<int>(t.index), t.clicks, t.slots,
             static_cast<int>(sizeof(smtnce_sample_t)));
    // Done before server_open, so that the directory already holds descriptors and tables when the
    // first client can connect.
    publish(d, true);
    return true;
}

// The pid file: "/var/run/<name>.pid", the name the command was started by.
void write_pid(Daemon &d, const char *argv0)
{
    // Started as "/usr/sbin/perfmond", the file is "/var/run/perfmond.pid"; a name without a slash
    // is used as it is.
    const char *base = strrchr(argv0, '/');
    base = base ? base + 1 : argv0;
    char path[256];
    snprintf(path, sizeof path, "/var/run/%s.pid", base);
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. The daemon
    // runs on without a pid file if it cannot be opened.
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    char text[16];
    const int n = snprintf(text, sizeof text, "%d", static_cast<int>(getpid()));
    if (write(fd, text, static_cast<size_t>(n)) != n)
        plog(d, "ERROR:write pidfile(%d)\n", errno);
    close(fd);
}

void write_id(Daemon &d)
{
    char path[128];
    snprintf(path, sizeof path, "%s/%s", SMTNCE_DIR, "perfmond.id");
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    // From here the stream owns the descriptor and fclose closes both. When fdopen fails,
    // ownership has not passed and the descriptor is closed by hand.
    FILE *f = fd < 0 ? nullptr : fdopen(fd, "w");
    if (!f) {
        if (fd >= 0)
            close(fd);
        plog(d, "ERROR:fopen IDfile(%s)", path);
        return;
    }
    fprintf(f, "---- SERVER DATA -----\n");
    fprintf(f, " wait_socket=0x%0X\n", d.listen_fd);
    fprintf(f, "---- SHM_DB -----\n");
    for (int n = 0; n < SMTNCE_SEGMENTS; ++n) {
        const SegHandle &s = d.store.seg(n);
        fprintf(f, "[%d]:key=0x%X id=%d dbtype=%d semaphore=%d addr=0x%X\n", n, static_cast<unsigned>(s.key),
                s.shmid, s.number, s.semid, static_cast<unsigned>(reinterpret_cast<uintptr_t>(s.addr)));
    }
    fclose(f);
}

void report_close(const char *step, int err, void *ctx)
{
    plog(*static_cast<Daemon *>(ctx), "ERROR:serverClose:%s(%d)", step, err);
}

// Also runs after a start that failed half way, so it must cope with parts never made: descriptors
// of -1 are skipped and free ignores a null table. The log line comes first and the store goes
// last, with report_close logging the steps that fail.
void server_close(Daemon &d)
{
    plog(d, "MAIN:serverClose\n");
    if (d.listen_fd >= 0)
        close(d.listen_fd);
    d.listen_fd = -1;
    if (d.conn_fd >= 0)
        close(d.conn_fd);
    d.conn_fd = -1;
    for (TypeRecord &t : d.types) {
        free(t.counters);
        t.counters = nullptr;
    }
    script_end(d);
    libmossstat_vlan_close_desc(d.vlan_desc);
    d.vlan_desc = LIBMOSSSTAT_NO_DESC;
    d.store.remove(report_close, &d);
}

// Whether a type's next sampling is due at `now`: passed, or at most its
// window ahead. A due one shortens the wait to the time left.
bool due(const TypeRecord &t, const Time &now, int64_t &wait_ms)
{
    // Signed 64-bit milliseconds, so an overdue sampling gives a negative number instead of
    // wrapping.
    const int64_t left = t.next.total_ms() - now.total_ms();
    // A next of 0:0 asks for a sampling at once, whatever the clock says.
    if (t.next.sec == 0 && t.next.ms == 0)
        return wait_ms = 0, true;
    // With a window of 50, a sampling 30 ms ahead is due and sets the wait to 30, while one 51 ms
    // ahead is not due and leaves the wait alone.
    if (left > static_cast<int64_t>(t.window))
        return false;
    if (left < wait_ms)
        wait_ms = left < 0 ? 0 : left;
    return true;
}

// One sampling, framed by its timing lines with -s; the microseconds it took.
uint64_t timed(Daemon &d, int m, const char *label, bool wide)
{
    // Read before the start line is logged, so with -s the time includes writing that line.
    const uint64_t t0 = now_us();
    if (d.timing) {
        if (wide)
            plog(d, "DSUM:%-8sstart[%lu][%lu].\n", label, static_cast<unsigned long>(t0 / 1000000),
                 static_cast<unsigned long>(t0 % 1000000));
        else
            plog(d, "DSUM:%s start[%lu][%lu].\n", label, static_cast<unsigned long>(t0 / 1000000),
                 static_cast<unsigned long>(t0 % 1000000));
    }
    sample_type(d, m);
    return now_us() - t0;
}

void timed_end(Daemon &d, const char *label, bool wide, uint64_t took, const char *tail)
{
    if (!d.timing)
        return;
    const uint64_t t1 = now_us();
    if (wide)
        plog(d, "DSUM:%-8sfin  [%lu][%lu]. [%lu]%s\n", label, static_cast<unsigned long>(t1 / 1000000),
             static_cast<unsigned long>(t1 % 1000000), static_cast<unsigned long>(took), tail);
    else
        plog(d, "DSUM:%s fin  [%lu][%lu]. [%lu]%s\n", label, static_cast<unsigned long>(t1 / 1000000),
             static_cast<unsigned long>(t1 % 1000000), static_cast<unsigned long>(took), tail);
}

void run_cycle(Daemon &d)
{
    static constexpr const char *kLabels[SMTNCE_MTYPES] = {"R-OV1", "OV2FE",   "OV2PV",   "OV2CY",   "OV2CS",
                                                           "R-OV1", "R-OV2FE", "R-OV2PV", "R-OV2CY", "R-OV2CS"};
    // Runs on over the whole cycle: the OV2CLASS line shows the sum up to that type, the last line
    // the sum of all ten.
    uint64_t total = 0;
    for (int m = 1; m <= SMTNCE_MTYPES; ++m) {
        const uint64_t took = timed(d, m, kLabels[m - 1], true);
        total += took;
        char tail[48] = "";
        if (m == SMTNCE_OV2CLASS)
            snprintf(tail, sizeof tail, " (%lu)", static_cast<unsigned long>(total));
        else if (m == SMTNCE_MTYPES)
            snprintf(tail, sizeof tail, "  [total2:%lu]", static_cast<unsigned long>(total));
        timed_end(d, kLabels[m - 1], true, took, tail);
    }
}

int main_loop(Daemon &d)
{
    while (true) {
        // The longest wait. Types that are not yet due leave it unchanged, so the loop looks again
        // after a second at the latest.
        int64_t wait_ms = 1000;
        const Time now = clock_now(d);
        // These two calls are made for the wait alone; whether to sample is decided after select.
        due(d.types[SMTNCE_OV1 - 1], now, wait_ms);
        due(d.types[SMTNCE_OV2FE - 1], now, wait_ms);
        // A stop request has been answered by now, since server_read writes the reply in the pass
        // that takes the request.
        if (g_stop)
            break;
        fd_set rd;
        FD_ZERO(&rd);
        int maxfd;
        // While a connection is pending the listening socket waits: the one
        // connection in hand is answered, or closed when it stays silent.
        if (d.conn_fd >= 0) {
            FD_SET(d.conn_fd, &rd);
            maxfd = d.conn_fd;
            // select reports nothing for a silent client, so the shorter wait brings the loop back
            // to server_expire in time: the limit of 2000 ms is overrun by about 250 ms, not by a
            // second.
            if (wait_ms > 250)
                wait_ms = 250;
        } else {
            FD_SET(d.listen_fd, &rd);
            maxfd = d.listen_fd;
        }
        // A wait of 250 becomes 0 s and 250000 us, one of 1000 becomes 1 s and 0 us.
        struct timeval tv = {static_cast<time_t>(wait_ms / 1000), static_cast<suseconds_t>(wait_ms % 1000 * 1000)};
        const int n = select(maxfd + 1, &rd, nullptr, nullptr, &tv);
        if (n < 0)
            plog(d, "MAIN:select out(%d).\n", errno);
        // Due samplings run whatever select answered, so no client can hold
        // them off; the clock is read again, so that they run as soon as
        // they are due.
        const Time after = clock_now(d);
        int64_t unused = 0;
        const bool ov1 = due(d.types[SMTNCE_OV1 - 1], after, unused);
        // The due time of OV2FE stands for the whole cycle, which samples all ten types.
        const bool cycle = due(d.types[SMTNCE_OV2FE - 1], after, unused);
        // The argument is evaluated first: timed logs the start and samples, then timed_end logs
        // the end.
        if (ov1)
            timed_end(d, "OV1", false, timed(d, SMTNCE_OV1, "OV1", false), "");
        if (cycle)
            run_cycle(d);
        // One publication covers both samplings. It leaves out the counter tables, because those
        // change through requests, which publish them themselves.
        if (ov1 || cycle) {
            publish(d, false);
            script_flush(d);
        }
        // After an error the sets from select mean nothing, so rd is looked at only for a positive
        // count.
        if (n > 0) {
            if (d.conn_fd >= 0 && FD_ISSET(d.conn_fd, &rd))
                server_read(d);
            else if (d.conn_fd < 0 && FD_ISSET(d.listen_fd, &rd))
                server_accept(d);
        }
        // Comes after the read, so a request that arrived in this pass is still answered even at
        // the limit.
        server_expire(d);
    }
    return -1;
}

}  // namespace
}  // namespace perfmond

using namespace perfmond;

int main(int argc, char **argv)
{
    static Daemon d;
    d.started_us = static_cast<int64_t>(now_us());
    // The static object starts as zeros, and 0 is a valid descriptor: without the -1 here,
    // server_close after an early failure would close standard input.
    d.listen_fd = -1;
    d.conn_fd = -1;
    d.vlan_desc = LIBMOSSSTAT_NO_DESC;
    parse(d, argc, argv);
    bool looped = false;
    int result = 1;
    if (!own_name(d, argv[0])) {
        plog(d, "ERROR:make ownName\n");
    } else if (state_dir(d)) {
        plog(d, "Perfmond Start-----\n");
        detach(d);
        take_signals();
        // The order matters: make_store logs and publishes the type records, so make_types has to
        // come before it.
        if (script_start(d) && make_types(d) && make_store(d)) {
            d.vlan_desc = libmossstat_vlan_open_desc();
            plog(d, "CHILD:VLAN-DESC:(0x%x).\n",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(d.vlan_desc)));
            if (server_open(d)) {
                // Written by the process that stays, after the fork, so getpid gives the daemon's
                // number; and after server_open, so the file appears once the socket is listening.
                write_pid(d, argv[0]);
                write_id(d);
                looped = true;
                result = main_loop(d);
            }
        }
    }
    server_close(d);
    // main_loop returns -1, and -1 & 0xFF is 255; a start that never reached the loop gives 1.
    return looped ? result & 0xFF : 1;
}
