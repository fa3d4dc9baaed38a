/*
 * The skeleton every daemon of the system is built on: its options, leaving
 * the terminal, the pid file, the system log, and one event loop that waits
 * on descriptors, timers and signals.
 *
 * A daemon's main reads:
 *
 *   int main(int argc, char **argv)
 *   {
 *       bool foreground = false;
 *       const char *pid_path = "/var/run/exampled.pid";
 *       const tarn::daemon::Option options[] = {
 *           tarn::daemon::flag('f', foreground),
 *           tarn::daemon::text('p', pid_path),
 *       };
 *       if (tarn::daemon::parse_options(argc, argv, options) != argc)
 *           return usage();
 *       tarn::daemon::open_log("exampled", LOG_DAEMON);
 *       ... bind its socket, open its files (failures still reach stderr) ...
 *       tarn::daemon::PidFile pid;
 *       tarn::daemon::Loop loop;   // takes TERM before detaching: none is lost
 *       loop.stop_on(SIGTERM);
 *       loop.watch(sock, POLLIN, on_datagram, &state);
 *       loop.add_timer(15000, on_pass, &state);
 *       if (foreground ? !pid.write(pid_path, getpid()) : !tarn::daemon::detach(pid, pid_path))
 *           return 1;
 *       return loop.run();   // the pid file goes when `pid` does
 *   }
 *
 * Everything here is single-threaded: handlers run one after the other in
 * the loop, never inside a signal handler.
 */
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <span>
#include <sys/types.h>

namespace tarn::daemon {

/* ---- Options ---------------------------------------------------------- */

/* One option letter and where its value goes: a flag sets a bool, a text
 * option stores its argument, a number option reads its argument as a
 * decimal number (leading digits, the rest ignored, as every command reads
 * numbers). The argument follows the letter in the same word or is the next
 * word. */
struct Option {
    char letter;
    bool *flag;
    const char **text;
    int *number;
};

constexpr Option flag(char letter, bool &to) { return {letter, &to, nullptr, nullptr}; }
constexpr Option text(char letter, const char *&to) { return {letter, nullptr, &to, nullptr}; }
constexpr Option number(char letter, int &to) { return {letter, nullptr, nullptr, &to}; }

/* Reads the options at the start of argv[1..]: flags may be grouped
 * ("-fv"), "--" ends them, as does the first word that does not start with
 * "-". Answers the index of the first operand (argc when there is none), or
 * -1 for an unknown letter, a missing argument or an argument that is not a
 * number; the daemon then prints its own usage text. */
int parse_options(int argc, char *const *argv, std::span<const Option> table);

/* ---- Pid file --------------------------------------------------------- */

/* A pid file: "<pid>\n". The process named in it removes it when the
 * PidFile object that wrote or adopted it goes (a forked child does not). */
class PidFile {
public:
    static constexpr std::size_t kPathMax = 255;

    PidFile() = default;
    ~PidFile() { remove(); }
    PidFile(const PidFile &) = delete;
    PidFile &operator=(const PidFile &) = delete;

    /* Writes `pid` into `path`, replacing what it held; false (with a
     * message through log()) when it cannot. */
    bool write(const char *path, pid_t pid);
    /* Removes the file when this process is the one it names. */
    void remove();

private:
    friend bool detach(PidFile &pid_file, const char *path);
    bool own(const char *path, pid_t owner);

    char path_[kPathMax + 1] = {};
    pid_t owner_ = 0;
};

/* ---- Leaving the terminal --------------------------------------------- */

/* Forks. The parent writes the child's pid into `path` (when not null) and
 * ends with status 0 — or stops the child and ends with 1 when the file
 * cannot be written — so whoever started the daemon finds the pid file
 * written once the start returns. The child starts a session of its own,
 * goes to "/", points standard input, output and error at /dev/null, takes
 * the pid file into `pid_file` (it removes the file at its end) and returns
 * true. False, in the caller, when the fork fails. */
bool detach(PidFile &pid_file, const char *path);

/* True in a process that detach() has detached. */
bool detached();

/* ---- System log ------------------------------------------------------- */

/* Where log() sends a message before the process has detached: to standard
 * error (a daemon that reports its start-up failures to whoever started it),
 * or already to the system log (a daemon whose every message goes there, in
 * the foreground too). After detaching it is always the system log. */
enum class Before { standard_error, system_log };

/* Opens the system log with the daemon's name and facility (LOG_DAEMON,
 * LOG_LOCAL5, ...), each line marked with the pid. */
void open_log(const char *ident, int facility, Before before = Before::standard_error);

/* A message at `priority` (LOG_ERR, LOG_INFO, ...): to the system log, or
 * before detaching (with Before::standard_error) on standard error as
 * "<ident>: <message>" and a line end unless the message ends with one.
 * "%m" is the system error text in both. */
void log(int priority, const char *format, ...) __attribute__((format(printf, 2, 3)));

/* Writes all `len` bytes to `fd`, again after an interruption or a short
 * write; false when the descriptor refuses. */
bool write_all(int fd, const void *data, std::size_t len);

/* ---- Time ------------------------------------------------------------- */

/* Milliseconds on a clock that never steps. */
using Millis = int64_t;

/* Where a loop reads the time. Tests give a loop a clock of their own. */
struct Clock {
    Millis (*now)(void *ctx);
    void *ctx;
};

/* CLOCK_MONOTONIC. */
Clock monotonic_clock();

/* ---- The event loop --------------------------------------------------- */

class Loop {
public:
    using FdHandler = void (*)(Loop &loop, int fd, short revents, void *ctx);
    using TimerHandler = void (*)(Loop &loop, void *ctx);
    using SignalHandler = void (*)(Loop &loop, int signo, void *ctx);

    static constexpr int kMaxFds = 64;
    static constexpr int kMaxTimers = 16;
    static constexpr int kMaxSignals = 8;

    explicit Loop(Clock clock = monotonic_clock());
    /* Gives back the signal dispositions the loop took. */
    ~Loop();
    Loop(const Loop &) = delete;
    Loop &operator=(const Loop &) = delete;

    /* Calls `h` whenever poll() reports `events` (POLLIN, ...) or an error
     * on `fd`; watching a descriptor again replaces its handler. False when
     * kMaxFds descriptors are watched already. */
    bool watch(int fd, short events, FdHandler h, void *ctx);
    void unwatch(int fd);

    /* Calls `h` once, `delay` milliseconds from now; a periodic task adds
     * its next timer from its handler. Answers the timer's id, -1 when
     * kMaxTimers are pending. */
    int add_timer(Millis delay, TimerHandler h, void *ctx);
    /* Drops a pending timer; an id that fired already is ignored. */
    void cancel_timer(int id);

    /* Calls `h` in the loop after `signo` arrived (the signal handler only
     * wakes the loop). A process has one loop that takes signals: the last
     * one to ask. False when kMaxSignals are taken or the signal cannot be
     * caught. */
    bool on_signal(int signo, SignalHandler h, void *ctx);
    /* on_signal with a handler that stops the loop with status 0. */
    bool stop_on(int signo);

    /* Ends run() with `status` once the current round is over. */
    void stop(int status = 0);
    bool stopping() const { return stopping_; }

    /* Runs rounds until stop(); answers the status given to it, or 1 when
     * waiting fails. */
    int run();
    /* One round: waits until a descriptor is ready, a signal came or the
     * next timer is due, but at most `max_wait` ms (-1: no limit), then
     * runs the handlers of what is ready and of the timers that are due.
     * False when waiting failed. */
    bool run_once(Millis max_wait);

    Millis now() const { return clock_.now(clock_.ctx); }

private:
    struct Watch {
        int fd;
        short events;
        FdHandler handler;
        void *ctx;
    };
    struct Timer {
        int id; /* 0: free slot */
        Millis due;
        TimerHandler handler;
        void *ctx;
    };
    struct Catch {
        int signo; /* 0: free slot */
        SignalHandler handler;
        void *ctx;
        struct sigaction old; /* the disposition it replaced */
    };

    void take_signals();
    void fire_timers();
    Millis wait_limit(Millis max_wait) const;

    Clock clock_;
    Watch watches_[kMaxFds];
    int nwatches_ = 0;
    Timer timers_[kMaxTimers] = {};
    int next_timer_id_ = 1;
    Catch catches_[kMaxSignals] = {};
    int wake_[2] = {-1, -1}; /* the self-pipe the signal handler writes */
    bool stopping_ = false;
    int status_ = 0;
};

} // namespace tarn::daemon
