// histlogd: keeps a long log and a short log of the counters the front end
// selects, in shared memory for the clients of libhistlog. The values come
// from the configuration's Tcl procedure Stats_access_main.
//
//   histlogd [-d] [-e] [-f] [LOGFILE]
//
// -d logs, -e also on standard error, -f stays in the foreground. It ends
// with status 255 after a graceful stop or SIGTERM, and with 1 when it could
// not start (a parent that forked the daemon off also ends with 1).

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include "histlogd.h"

namespace histlogd {

namespace {

// The handlers only set a flag; main_loop does the work, because little else may be done inside a
// handler.
void on_term(int) { g_stop = 1; }
void on_usr1(int) { g_sampler_done = 1; }

// A word that is not one of the three options is taken as the log file, and the last such word
// wins.
void parse(State &s, int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (strcmp(a, "-d") == 0)
            s.flags |= kLogOn;
        else if (strcmp(a, "-e") == 0)
            s.flags |= kLogStderr;
        else if (strcmp(a, "-f") == 0)
            s.foreground = true;
        else
            s.log_name = a;
    }
}

bool own_name(State &s, const char *argv0)
{
    char cwd[PATH_MAX];
    int n;
    if (argv0[0] == '/')
        n = snprintf(s.own_name, sizeof s.own_name, "%s", argv0);
    else if (getcwd(cwd, sizeof cwd))
        n = snprintf(s.own_name, sizeof s.own_name, "%s/%s", cwd, argv0);
    else
        n = -1;
    // snprintf returns the length it needed, so a result as large as the buffer means the name was
    // cut, which counts as failure.
    return n >= 0 && n < static_cast<int>(sizeof s.own_name);
}

// The state folder: made when missing; an existing one must be a folder of
// this user's that others cannot write.
bool state_dir(State &s)
{
    if (mkdir(SLOG_DIR, 0755) == 0)
        return true;
    // lstat does not follow links, so a symbolic link at this name fails the folder test even when
    // it leads to a proper folder. 0022 covers writing by group and by others.
    struct stat st;
    if (errno == EEXIST && lstat(SLOG_DIR, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
        (st.st_mode & 0022) == 0)
        return true;
    hlog(s, "ERROR:mkdir(%s)", SLOG_DIR);
    return false;
}

// The parent leaves with _exit, so it neither runs exit handlers nor flushes buffers it shares
// with the child. The child starts its own session to lose the terminal. With -e the standard
// streams stay open, as the log still goes there.
void detach(State &s)
{
    if (!s.foreground) {
        const pid_t pid = fork();
        if (pid > 0)
            _exit(1);
        if (pid == 0)
            setsid();
    }
    if (!s.foreground && !(s.flags & kLogStderr)) {
        int fd = open("/dev/null", O_RDWR);
        if (fd >= 0) {
            dup2(fd, 0);
            dup2(fd, 1);
            dup2(fd, 2);
            // If the daemon was started with a standard stream closed, open may return 0, 1 or 2,
            // and closing it would undo the dup2 calls.
            if (fd > 2)
                close(fd);
        }
    }
    // Taken after the fork, so that it is the daemon's own number and not the parent's.
    s.my_pid = getpid();
}

void take_signals()
{
    struct sigaction ign = {};
    ign.sa_handler = SIG_IGN;
    for (int sig : {SIGALRM, SIGPIPE, SIGINT, SIGHUP, SIGUSR2})
        sigaction(sig, &ign, nullptr);
    sigset_t set, old;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);
    // Both signals are held back until the handlers are in place and the flags cleared. One that
    // arrives meanwhile stays pending and sets its flag afterwards, instead of being wiped by the
    // clearing.
    sigprocmask(SIG_BLOCK, &set, &old);
    struct sigaction sa = {};
    sa.sa_handler = on_term;
    sigaction(SIGTERM, &sa, nullptr);
    sa.sa_handler = on_usr1;
    sigaction(SIGUSR1, &sa, nullptr);
    g_stop = 0;
    g_sampler_done = 0;
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// The control segment comes first and takes the export record as it stands, so main must have set
// interval and slots before. The long log's own segments are not made here. publish comes last
// because it needs both working tables.
bool make_segments(State &s)
{
    const uint32_t ll = s.defaults[kLLMaxsel], sl = s.defaults[kSLMaxsel];
    if (!seg_create(s, SLOG_SEG_CNTL, SLOG_CNTL_SIZE(ll, sl), 0, 0))
        return false;
    auto *c = static_cast<slog_cntl_t *>(s.segs[SLOG_SEG_CNTL].addr);
    c->ll = s.exp;
    c->ll_table = sizeof(slog_cntl_t);
    // With the default 50 long slots and the 80-byte header, the short table starts at 80 + 92 *
    // 50 = 4680.
    c->sl_table = static_cast<uint32_t>(sizeof(slog_cntl_t) + 92u * ll);
    hlog(s, "    :[CNTL_DB] ll_c=%d sl_c=%d llsize=%d slsize=%d\n", static_cast<int>(c->ll_table),
         static_cast<int>(c->sl_table), static_cast<int>(92u * ll), static_cast<int>(92u * sl));
    const uint32_t clicks = s.defaults[kSLEntries];
    if (!seg_create(s, SLOG_SEG_SHORT, SLOG_LOG_SIZE(clicks, sl), clicks, sl))
        return false;
    s.ll_table = static_cast<slog_counter_t *>(calloc(ll, sizeof(slog_counter_t)));
    s.sl_table = static_cast<slog_counter_t *>(calloc(sl, sizeof(slog_counter_t)));
    if (!s.ll_table || !s.sl_table) {
        hlog(s, "CHILD:ERROR:alloc(%d).\n", static_cast<int>(92u * (ll + sl)));
        return false;
    }
    publish(s);
    return true;
}

void write_pid(State &s, const char *argv0)
{
    const char *base = strrchr(argv0, '/');
    base = base ? base + 1 : argv0;
    char path[256];
    snprintf(path, sizeof path, "/var/run/%s.pid", base);
    // O_NOFOLLOW refuses a symbolic link at the name. Without the file the daemon still runs, so a
    // failed open is passed over.
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    char text[16];
    const int n = snprintf(text, sizeof text, "%d", static_cast<int>(getpid()));
    if (write(fd, text, static_cast<size_t>(n)) != n)
        hlog(s, "ERROR:write pidfile(%d)\n", errno);
    close(fd);
}

void write_id(State &s)
{
    char path[128];
    snprintf(path, sizeof path, "%s/%s", SLOG_DIR, "histlogd.id");
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    FILE *f = fd < 0 ? nullptr : fdopen(fd, "w");
    if (!f) {
        // fdopen takes over the descriptor only when it succeeds; after a failure it is still ours
        // to close. Otherwise fclose closes both.
        if (fd >= 0)
            close(fd);
        hlog(s, "ERROR:fopen IDfile(%s)", path);
        return;
    }
    fprintf(f, "---- SERVER DATA -----\n");
    fprintf(f, " wait_socket=0x%0X  my_pid=%d  child_pid=%d \n", s.listen_fd, static_cast<int>(s.my_pid),
            static_cast<int>(s.sampler_pid));
    fprintf(f, "---- SHM_DB -----\n");
    for (int n = 0; n < SLOG_SEGMENTS; ++n) {
        const Seg &g = s.segs[n];
        fprintf(f, "[%d]:key=0x%X id=%d dbtype=%d semaphore=%d addr=0x%X\n", n,
                static_cast<unsigned>(libslog_getshmkey(n)), g.shmid, n, g.semid,
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(g.addr)));
    }
    fclose(f);
}

// main calls this on failed starts too, so the tables may still be null, which free accepts.
void server_close(State &s)
{
    close_listen(s);
    free(s.ll_table);
    free(s.sl_table);
    s.ll_table = s.sl_table = nullptr;
    script_end(s);
    for (int n = 0; n < SLOG_SEGMENTS; ++n)
        seg_remove(s, n);
    hlog(s, "MAIN:serverClose\n");
}

// Reaps finished children; true when the sampler was among them.
bool reap(State &s)
{
    bool sampler = false;
    pid_t pid;
    int status;
    // Loops because several children may have ended by now, and stops when none is left or the
    // rest still run. Clearing sampler_pid keeps a later kill from hitting an unrelated process
    // that got the same number.
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0)
        if (pid == s.sampler_pid) {
            s.sampler_pid = 0;
            sampler = true;
        }
    return sampler;
}

// A pass works out how long to wait, deals with an ended sampler and a stop request, waits in
// select, then samples, serves and expires. It returns only for a stop, and only once no sampler
// is left.
int main_loop(State &s)
{
    bool sampler_stopping = false;
    for (;;) {
        int64_t wait_ms = s.wait_ms;
        bool due = false;
        if (s.exp.flags & SLOG_FLAG_LL_RUNNING) {
            const int64_t left = s.sched.next.total_ms() - clock_now(s).total_ms();
            // With a window of 1000 ms, 400 ms left shortens the wait to 400 and marks the sample
            // due; 5000 ms left keeps the full wait and samples nothing.
            if (left <= static_cast<int64_t>(s.window_ms)) {
                due = true;
                if (left < wait_ms)
                    wait_ms = left < 0 ? 0 : left;
            }
        }
        // The sampler signals before it ends: it is reaped once it has.
        if (g_sampler_done) {
            if (reap(s)) {
                g_sampler_done = 0;
                s.exp.flags &= ~SLOG_FLAG_SL_RUNNING;
                publish(s);
                if (g_stop)
                    break;
            } else if (wait_ms > 50) {
                // The sampler has signalled but not yet exited, so look again soon rather than
                // after a full wait.
                wait_ms = 50;
            }
        }
        if (g_stop) {
            if (s.sampler_pid <= 0)
                break;
            // SIGTERM is sent once; later passes only try to reap, at least every 100 ms.
            if (!sampler_stopping) {
                hlog(s, "MAIN:kill child(%d)\n", static_cast<int>(s.sampler_pid));
                if (kill(s.sampler_pid, SIGTERM) != 0)
                    hlog(s, "MAIN:ERROR:kill child(%d)\n", static_cast<int>(s.sampler_pid));
                sampler_stopping = true;
            }
            if (reap(s)) {
                g_sampler_done = 0;
                s.exp.flags &= ~SLOG_FLAG_SL_RUNNING;
                publish(s);
                break;
            }
            if (wait_ms > 100)
                wait_ms = 100;
        }
        fd_set rd;
        FD_ZERO(&rd);
        int maxfd;
        // One connection is served at a time. While it is open the listening socket is not
        // watched, so further clients wait in its queue.
        if (s.conn_fd >= 0) {
            FD_SET(s.conn_fd, &rd);
            maxfd = s.conn_fd;
            // Wakes often enough for server_expire to notice a silent connection close to its 2000
            // ms limit.
            if (wait_ms > 250)
                wait_ms = 250;
        } else {
            FD_SET(s.listen_fd, &rd);
            maxfd = s.listen_fd;
        }
        struct timeval tv = {static_cast<time_t>(wait_ms / 1000), static_cast<suseconds_t>(wait_ms % 1000 * 1000)};
        const int n = select(maxfd + 1, &rd, nullptr, nullptr, &tv);
        // EINTR just means that a signal came in; its flag is seen at the top of the next pass.
        if (n < 0 && errno != EINTR)
            hlog(s, "MAIN:select out(%d).\n", errno);
        // A due sample runs after a time-out, and also when a request woke
        // the loop once its time has come: no client holds it off.
        if ((s.exp.flags & SLOG_FLAG_LL_RUNNING) && !g_stop) {
            const int64_t left = s.sched.next.total_ms() - clock_now(s).total_ms();
            // The time is measured again because select used some of it. A time-out for a due
            // sample counts even if the clock reads slightly early.
            if ((n == 0 && due) || left <= 0)
                long_sample(s);
        }
        // The descriptor set means something only when select reports ready descriptors, not after
        // a time-out or an error.
        if (n > 0) {
            if (s.conn_fd >= 0 && FD_ISSET(s.conn_fd, &rd))
                server_read(s);
            else if (s.conn_fd < 0 && FD_ISSET(s.listen_fd, &rd))
                server_accept(s);
        }
        server_expire(s);
    }
    hlog(s, "MAIN:SIGTERM exit.\n");
    return -1;
}

}  // namespace
}  // namespace histlogd

using namespace histlogd;

int main(int argc, char **argv)
{
    // Static storage starts zeroed, which gives the members without an initializer, such as flags
    // and log_name, their "not set" values.
    static State s;
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    s.started_us = int64_t{tv.tv_sec} * 1000000 + tv.tv_usec;
    memcpy(s.defaults, kDefaultValues, sizeof s.defaults);
    parse(s, argc, argv);
    openlog("histlogd", LOG_PID, LOG_LOCAL5);
    bool looped = false;
    int result = 1;
    if (!own_name(s, argv[0])) {
        hlog(s, "ERROR:make ownName\n");
    } else if (state_dir(s)) {
        hlog(s, "Histlogd Start-----\n");
        detach(s);
        // Comes before the segments are made, so a SIGTERM during the rest of the start is noted
        // and ends the loop on its first pass, with the normal clean-up.
        take_signals();
        if (script_start(s)) {
            // Follows script_start because the configuration may override the defaults used here,
            // and precedes make_segments, which copies the result into the control segment.
            interval_rule(s, s.defaults[kLLInterval]);
            s.exp.slots = s.defaults[kLLMaxsel];
            if (make_segments(s) && server_open(s)) {
                write_pid(s, argv[0]);
                // Written after server_open, since it records the listening descriptor.
                write_id(s);
                looped = true;
                result = main_loop(s);
            }
        }
    }
    server_close(s);
    // The loop's -1 becomes 255 through the mask; a start that never reached the loop ends with 1.
    return looped ? result & 0xFF : 1;
}
