// The event loop of the daemon skeleton: poll() over the watched
// descriptors and the self-pipe of the signal handler, with the wait bounded
// by the next timer.
#include "tarn/daemon.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tarn::daemon {

namespace {

// The write end of the pipe of the loop that takes signals.
volatile sig_atomic_t g_wake_fd = -1;

// Only wakes the loop: the signal number goes down the pipe, and the loop
// runs the daemon's handler. A full pipe drops the byte; the loop is awake
// then anyway.
void on_any_signal(int signo)
{
    const int saved = errno;
    const int fd = g_wake_fd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signo);
        ssize_t ignored = write(fd, &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

void stop_handler(Loop &loop, int, void *)
{
    loop.stop(0);
}

Millis read_monotonic(void *)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Millis>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

Clock monotonic_clock()
{
    return {read_monotonic, nullptr};
}

Loop::Loop(Clock clock) : clock_(clock) {}

Loop::~Loop()
{
    for (Catch &c : catches_)
        if (c.signo != 0)
            sigaction(c.signo, &c.old, nullptr);
    if (wake_[1] >= 0 && g_wake_fd == wake_[1])
        g_wake_fd = -1;
    for (int fd : wake_)
        if (fd >= 0)
            close(fd);
}

bool Loop::watch(int fd, short events, FdHandler h, void *ctx)
{
    for (int i = 0; i < nwatches_; ++i) {
        if (watches_[i].fd == fd) {
            watches_[i] = {fd, events, h, ctx};
            return true;
        }
    }
    if (fd < 0 || nwatches_ == kMaxFds)
        return false;
    watches_[nwatches_++] = {fd, events, h, ctx};
    return true;
}

void Loop::unwatch(int fd)
{
    for (int i = 0; i < nwatches_; ++i) {
        if (watches_[i].fd == fd) {
            watches_[i] = watches_[--nwatches_];
            return;
        }
    }
}

int Loop::add_timer(Millis delay, TimerHandler h, void *ctx)
{
    for (Timer &t : timers_) {
        if (t.id == 0) {
            const int id = next_timer_id_;
            next_timer_id_ = next_timer_id_ == INT_MAX ? 1 : next_timer_id_ + 1;
            t = {id, now() + (delay > 0 ? delay : 0), h, ctx};
            return id;
        }
    }
    return -1;
}

void Loop::cancel_timer(int id)
{
    for (Timer &t : timers_)
        if (id > 0 && t.id == id)
            t.id = 0;
}

bool Loop::on_signal(int signo, SignalHandler h, void *ctx)
{
    if (wake_[0] < 0 && pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_[0] = wake_[1] = -1;
        return false;
    }
    Catch *slot = nullptr;
    for (Catch &c : catches_) {
        if (c.signo == signo) {
            c.handler = h;
            c.ctx = ctx;
            return true;
        }
        if (c.signo == 0 && !slot)
            slot = &c;
    }
    if (!slot || signo <= 0 || signo > UCHAR_MAX)
        return false;
    g_wake_fd = wake_[1];
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_any_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    if (sigaction(signo, &sa, &slot->old) != 0)
        return false;
    slot->signo = signo;
    slot->handler = h;
    slot->ctx = ctx;
    return true;
}

bool Loop::stop_on(int signo)
{
    return on_signal(signo, stop_handler, nullptr);
}

void Loop::stop(int status)
{
    stopping_ = true;
    status_ = status;
}

int Loop::run()
{
    while (!stopping_)
        if (!run_once(-1))
            return 1;
    return status_;
}

Millis Loop::wait_limit(Millis max_wait) const
{
    Millis limit = max_wait;
    const Millis t = now();
    for (const Timer &timer : timers_) {
        if (timer.id == 0)
            continue;
        const Millis left = timer.due > t ? timer.due - t : 0;
        if (limit < 0 || left < limit)
            limit = left;
    }
    return limit > INT_MAX ? INT_MAX : limit;
}

void Loop::take_signals()
{
    unsigned char got[64];
    ssize_t n;
    while ((n = read(wake_[0], got, sizeof got)) > 0 || (n < 0 && errno == EINTR)) {
        for (ssize_t i = 0; i < n; ++i) {
            for (Catch &c : catches_) {
                if (c.signo == got[i]) {
                    c.handler(*this, c.signo, c.ctx);
                    break;
                }
            }
        }
    }
}

void Loop::fire_timers()
{
    // The timers due now, earliest first; a timer that a handler adds waits
    // for the next round even when it is due at once.
    const Millis t = now();
    Timer due[kMaxTimers];
    int ndue = 0;
    for (const Timer &timer : timers_) {
        if (timer.id == 0 || timer.due > t)
            continue;
        int k = ndue++;
        for (; k > 0 && due[k - 1].due > timer.due; --k)
            due[k] = due[k - 1];
        due[k] = timer;
    }
    for (int i = 0; i < ndue; ++i) {
        for (Timer &timer : timers_) {
            if (timer.id == due[i].id) {
                timer.id = 0; // cancelled by an earlier handler otherwise
                due[i].handler(*this, due[i].ctx);
                break;
            }
        }
    }
}

bool Loop::run_once(Millis max_wait)
{
    pollfd fds[kMaxFds + 1];
    Watch polled[kMaxFds];
    const int n = nwatches_;
    for (int i = 0; i < n; ++i) {
        polled[i] = watches_[i];
        fds[i] = {watches_[i].fd, watches_[i].events, 0};
    }
    int nfds = n;
    if (wake_[0] >= 0)
        fds[nfds++] = {wake_[0], POLLIN, 0};

    const int r = poll(fds, static_cast<nfds_t>(nfds), static_cast<int>(wait_limit(max_wait)));
    if (r < 0 && errno != EINTR)
        return false;
    if (r > 0) {
        if (nfds > n && fds[n].revents != 0)
            take_signals();
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0)
                continue;
            // A handler that ran before may have dropped or replaced this one.
            for (int k = 0; k < nwatches_; ++k) {
                if (watches_[k].fd == polled[i].fd && watches_[k].handler == polled[i].handler &&
                    watches_[k].ctx == polled[i].ctx) {
                    polled[i].handler(*this, polled[i].fd, fds[i].revents, polled[i].ctx);
                    break;
                }
            }
        }
    }
    fire_timers();
    return true;
}

} // namespace tarn::daemon
