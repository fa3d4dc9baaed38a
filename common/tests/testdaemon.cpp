// A daemon on the skeleton, for the skeleton's tests:
//
//   testdaemon [-f] [-p pidfile] [-t ms] [-n count] -o outfile fifo
//
// It notes in `outfile`, one line each: what it found after detaching (its
// directory, whether it leads its session, where its standard streams go),
// every line read from `fifo`, every tick of its timer (every `ms`
// milliseconds, `count` times), and "stopped" when TERM ended its loop.
#include "tarn/daemon.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <syslog.h>
#include <unistd.h>

namespace {

namespace daemon = tarn::daemon;

struct State {
    FILE *out;
    int ticks_left;
    int period;
};

void note(State &s, const char *line)
{
    std::fprintf(s.out, "%s\n", line);
    std::fflush(s.out);
}

void on_fifo(daemon::Loop &, int fd, short, void *ctx)
{
    auto &s = *static_cast<State *>(ctx);
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    if (n <= 0)
        return;
    buf[n] = '\0';
    for (char *line = std::strtok(buf, "\n"); line; line = std::strtok(nullptr, "\n")) {
        char text[300];
        std::snprintf(text, sizeof text, "read %s", line);
        note(s, text);
    }
}

void on_tick(daemon::Loop &loop, void *ctx)
{
    auto &s = *static_cast<State *>(ctx);
    note(s, "tick");
    if (--s.ticks_left > 0)
        loop.add_timer(s.period, on_tick, &s);
}

void note_surroundings(State &s)
{
    char cwd[256] = "?";
    if (getcwd(cwd, sizeof cwd) == nullptr)
        std::strcpy(cwd, "?");
    char line[600];
    std::snprintf(line, sizeof line, "cwd %s", cwd);
    note(s, line);
    note(s, getsid(0) == getpid() ? "session leader" : "in the caller's session");
    for (int fd = 0; fd < 3; ++fd) {
        char link[32], target[256];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t n = readlink(link, target, sizeof target - 1);
        target[n > 0 ? n : 0] = '\0';
        std::snprintf(line, sizeof line, "fd %d %s", fd, target);
        note(s, line);
    }
}

int usage()
{
    std::fputs("usage: testdaemon [-f] [-q] [-p pidfile] [-t ms] [-n count] -o outfile fifo\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    bool foreground = false;
    const char *pid_path = "/var/run/testdaemon.pid";
    const char *out_path = nullptr;
    int period = 0;
    int count = 1;
    bool quit = false;
    const daemon::Option options[] = {
        daemon::flag('f', foreground),
        daemon::flag('q', quit),
        daemon::text('p', pid_path),
        daemon::text('o', out_path),
        daemon::number('t', period),
        daemon::number('n', count),
    };
    const int first = daemon::parse_options(argc, argv, options);
    if (first < 0 || first != argc - 1 || !out_path)
        return usage();

    daemon::open_log("testdaemon", LOG_DAEMON);
    State s{std::fopen(out_path, "a"), count, period};
    int fifo = open(argv[first], O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (!s.out || fifo < 0) {
        daemon::log(LOG_ERR, "%s: %m", !s.out ? out_path : argv[first]);
        return 1;
    }

    daemon::PidFile pid;
    daemon::Loop loop;
    loop.stop_on(SIGTERM);
    loop.watch(fifo, POLLIN, on_fifo, &s);
    if (foreground ? !pid.write(pid_path, getpid()) : !daemon::detach(pid, pid_path))
        return 1;
    note_surroundings(s);
    if (quit) {
        note(s, "stopped");
        return 0;
    }
    if (period > 0)
        loop.add_timer(period, on_tick, &s);
    const int status = loop.run();
    note(s, "stopped");
    return status;
}
