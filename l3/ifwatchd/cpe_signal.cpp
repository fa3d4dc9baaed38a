// The signals of the worker and of the watchdog. The skeleton's loop takes
// them: a handler only notes the signal on the loop's self-pipe, and what
// each signal does (log, pass it on, end) runs in the loop.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ifwatchd.h"
#include "tarn/daemon.h"

namespace ifw::sig {
namespace {

constexpr const char *kUnit = "cpe_signal";

tarn::daemon::Loop *g_loop;
pid_t g_worker = -1;
bool g_readable;

void on_readable(tarn::daemon::Loop &, int, short, void *) { g_readable = true; }

void in_worker(tarn::daemon::Loop &, int signo, void *)
{
    switch (signo) {
    case SIGINT:
        my_log(4, "Receive signal SIGINT in child.\n");
        sleep(1);
        exit(0);
    case SIGTERM:
        my_log(6, "Receive signal SIGTERM in child.\n");
        sleep(1);
        exit(0);
    case SIGHUP:
        my_log(4, "Receive signal SIGHUP in child.\n");
        break;
    default:
        my_log(4, "Receive signal %d in child.\n", signo);
        break;
    }
}

// The watchdog sends to the worker by the pid its fork returned: the worker
// stays its child until the watchdog reaps it, so the pid is still its own.
void in_watchdog(tarn::daemon::Loop &, int signo, void *)
{
    switch (signo) {
    case SIGINT:
        my_log(4, "Receive signal SIGINT in parent.\n");
        kill(g_worker, SIGINT);
        exit(0);
    case SIGTERM:
        my_log(6, "Receive signal SIGTERM in parent.\n");
        kill(g_worker, SIGTERM);
        exit(0);
    case SIGHUP:
        my_log(4, "Receive signal SIGHUP in parent.\n");
        kill(g_worker, SIGHUP);
        break;
    case SIGCHLD:
        my_log(4, "Receive signal SIGCHLD in parent.\n");
        break;
    default:
        my_log(4, "Receive signal %d in parent.\n", signo);
        break;
    }
}

bool block(std::initializer_list<int> signals)
{
    sigset_t set;
    if (sigemptyset(&set) != 0) {
        IFW_ERR(0, "sigemptyset() error, %s\n", strerror(errno));
        return false;
    }
    for (int s : signals)
        sigaddset(&set, s);
    if (sigprocmask(SIG_SETMASK, &set, nullptr) != 0) {
        IFW_ERR(3, "sigaaction() error, %s\n", strerror(errno));
    }
    return true;
}

bool take(std::initializer_list<int> signals, tarn::daemon::Loop::SignalHandler h)
{
    if (!g_loop) {
        g_loop = new (std::nothrow) tarn::daemon::Loop();
        if (!g_loop) {
            IFW_ERR(0, "Can't allocate memory for signal, %s\n", strerror(ENOMEM));
            return false;
        }
    }
    for (int s : signals)
        if (!g_loop->on_signal(s, h, nullptr))
            IFW_ERR(3, "sigaaction() error, %s\n", strerror(errno));
    return true;
}

} // namespace

// Each takes its signals first and then sets its mask, which lets through
// what was held back across the fork.
bool worker_setup()
{
    return take({SIGINT, SIGTERM, SIGHUP, SIGQUIT}, in_worker) &&
           block({SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2});
}

bool watchdog_setup(pid_t worker)
{
    g_worker = worker;
    return take({SIGINT, SIGTERM, SIGCHLD, SIGQUIT}, in_watchdog) &&
           block({SIGPIPE, SIGALRM, SIGHUP, SIGUSR1, SIGUSR2});
}

int wait(int fd, int ms)
{
    g_readable = false;
    if (fd >= 0)
        g_loop->watch(fd, POLLIN, on_readable, nullptr);
    const bool ok = g_loop->run_once(ms);
    if (fd >= 0)
        g_loop->unwatch(fd);
    if (!ok)
        return -1;
    return g_readable ? 1 : 0;
}

} // namespace ifw::sig
