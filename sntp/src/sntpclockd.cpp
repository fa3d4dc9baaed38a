// sntpclockd: keeps the clock in step with one NTP server.
//
// In the foreground it polls the server named on the command line (once in
// set mode, else in a loop); with -b it is the background service whose
// configuration and results live in the SNTP state record. Polls run from
// the daemon skeleton's loop, which also takes the stop signals.
#include "clock.h"
#include "ipv4.h"
#include "ntptime.h"
#include "query.h"
#include "syslogger.h"

#include "gatelock.h"
#include "sntpstore.h"
#include "tarn/daemon.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

int sntpstore_semid = -1;

namespace {

using sntp::syslogger::write;
using tarn::daemon::Loop;

constexpr const char *kPidFile = "/var/run/sntpclockd.pid";
constexpr const char *kControlCommand = "/usr/kelp/bin/sntpadm";
constexpr int kDefaultInterval = 600;
constexpr int kForegroundTimeout = 2;

struct Options {
    sntp::Mode mode = sntp::Mode::kSlew;
    int debug = 0;
    int interval = kDefaultInterval;
    uint32_t source = 0;
    bool background = false;
    const char *server = nullptr;
};

// What the clean-up has to undo. The pid file goes with the process (the
// skeleton's PidFile removes it at exit, in the process it names).
struct Daemon {
    sntp::SlewMemory slews;
    tarn::daemon::PidFile pid_file;
    sntp_store_t *store = nullptr;
};

Daemon g_daemon;

[[noreturn]] void usage(const char *prog)
{
    std::fprintf(stderr,
                 "Usage: %s [options] ntpserver\n"
                 " Option:\n"
                 "   -s\t\tServer time set\n"
                 "   -c\t\tServer time , Local time cmp\n"
                 "   -d [0-2]\tDebug [level]\n"
                 "   -w [time]\tSleep time\n"
                 "   -S [src_addr IP]\tNTP src_addr \n"
                 "   -b           back ground mode\n",
                 prog);
    std::exit(1);
}

// Stops a pending slew, closes the record and ends the process (the pid
// file goes at exit).
[[noreturn]] void finish(int status)
{
    if (g_daemon.slews.issued)
        sntp::clock::slew(0);
    if (g_daemon.store != nullptr)
        close_sntpStore(g_daemon.store);
    g_daemon.store = nullptr;
    std::exit(status);
}

Options parse_options(int argc, char **argv)
{
    Options o;
    bool set = false, compare = false;
    const char *source = nullptr;
    const tarn::daemon::Option table[] = {
        tarn::daemon::flag('s', set),
        tarn::daemon::flag('c', compare),
        tarn::daemon::number('d', o.debug),
        tarn::daemon::number('w', o.interval),
        tarn::daemon::text('S', source),
        tarn::daemon::flag('b', o.background),
    };
    int first = tarn::daemon::parse_options(argc, argv, table);
    if (first < 0 || (source != nullptr && !sntp::parse_ipv4(source, &o.source)))
        usage(argv[0]);
    // The server is the last word; nothing after the options is an option.
    for (int i = first; i < argc; ++i)
        if (argv[i][0] == '-')
            usage(argv[0]);
    if (first < argc)
        o.server = argv[argc - 1];
    if (!o.background && o.server == nullptr)
        usage(argv[0]);
    o.mode = set ? sntp::Mode::kSet : compare ? sntp::Mode::kCompare : sntp::Mode::kSlew;
    return o;
}

// The store's lock steps; a failure ends the daemon.
void lock_step(int (*op)(int), const char *what)
{
    if (op(sntpstore_semid) != 0) {
        write(LOG_INFO, "Semaphre %s error (%d).\n", what, errno);
        finish(1);
    }
}
void rd_lock() { lock_step(sem_rd_lock, "read lock"); }
void rd_unlock() { lock_step(sem_rd_unlock, "read unlock"); }
void wt_lock() { lock_step(sem_wt_lock, "write lock"); }
void wt_unlock() { lock_step(sem_wt_unlock, "write unlock"); }

// Detaches, writes the pid file, then opens the record and enters the
// daemon's pid in it. The detached process writes the pid file itself, so
// that it is never written after a quick end has removed it.
void start_background()
{
    if (!tarn::daemon::detach(g_daemon.pid_file, nullptr)) {
        std::fprintf(stderr, "back ground err %d\n", errno);
        std::exit(1);
    }
    if (!g_daemon.pid_file.write(kPidFile, getpid())) {
        int e = errno;
        write(LOG_INFO, "Can't open %s (%s)\n", kPidFile, std::strerror(e));
        std::fprintf(stderr, "pid file write err%d\n", e);
        std::exit(1);
    }
    sntpstore_semid = sem_open(SNTPSTORE_SEM_KEY);
    if (sntpstore_semid < 0) {
        write(LOG_INFO, "Semaphre open error (%d).\n", errno);
        finish(1);
    }
    g_daemon.store = open_sntpStore(1);
    if (g_daemon.store == nullptr) {
        write(LOG_INFO, "SntpStore open error(%d)\n", errno);
        finish(1);
    }
    wt_lock();
    sntp_put32(&g_daemon.store->daemon_pid, static_cast<uint32_t>(getpid()));
    wt_unlock();
}

// Has the control command resolve the configured name into the record.
void resolve_through_control_command()
{
    pid_t pid = fork();
    if (pid == 0) {
        char *const args[] = {const_cast<char *>("sntpadm"), const_cast<char *>("gethostbyname"),
                              nullptr};
        execv(kControlCommand, args);
        _exit(127);
    }
    if (pid > 0)
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
}

// The configuration of one background poll, from the record. kOk when the
// server is set, else the result to record without polling.
int read_record(sntp::PollConfig *cfg, int *interval)
{
    sntp_store_t *rec = g_daemon.store;
    rd_lock();
    bool named = rec->server_name[0] != '\0';
    if (named) {
        rd_unlock();
        resolve_through_control_command();
        rd_lock();
    }
    cfg->server = sntp_get32(&rec->server);
    *interval = static_cast<int>(sntp_get32(&rec->polltime));
    cfg->timeout_s = static_cast<int>(sntp_get32(&rec->rxtout));
    cfg->source = sntp_get32(&rec->source_addr);
    cfg->debug = static_cast<int>(sntp_get32(&rec->debug));
    rd_unlock();
    if (cfg->server == 0)
        return named ? sntp::kResolveError : sntp::kNoServer;
    return sntp::kOk;
}

// The server named on the command line.
uint32_t resolve_foreground(const char *server)
{
    uint32_t addr;
    if (sntp::parse_ipv4(server, &addr))
        return addr;
    addr = sntp::lookup_ipv4(server);
    if (addr == 0) {
        write(LOG_INFO, "%s/tcp: host unknown.\n", server);
        finish(1);
    }
    return addr;
}

void store_result(const sntp::PollConfig &cfg, const sntp::PollOutcome &out)
{
    sntp_store_t *rec = g_daemon.store;
    wt_lock();
    sntp_put32(&rec->server, cfg.server);
    sntp_put32(&rec->access_result, static_cast<uint32_t>(out.result));
    sntp_put32(&rec->last_access_time, static_cast<uint32_t>(sntp::clock::now().sec));
    sntp_put32(&rec->last_access_usec, 0);
    if (out.result == sntp::kOk || out.result == sntp::kAdjustTooLarge) {
        sntp_put32(&rec->last_ntp_time.sec, static_cast<uint32_t>(out.server.sec));
        sntp_put32(&rec->last_ntp_time.usec, static_cast<uint32_t>(out.server.usec));
        sntp_put32(&rec->last_local_time.sec, static_cast<uint32_t>(out.local.sec));
        sntp_put32(&rec->last_local_time.usec, static_cast<uint32_t>(out.local.usec));
    }
    wt_unlock();
}

bool ends_service(int result)
{
    return result == sntp::kAdjustTooLarge || result == sntp::kSocketError ||
           result == sntp::kBindError;
}

// Logs a change between synchronised and not; `previous` is the last result.
void log_state_change(int previous, int result)
{
    if (ends_service(result)) {
        write(LOG_WARNING, "Disable SNTP service (%s)\n", sntp::result_text(result));
    } else if (result == sntp::kOk) {
        if (previous != sntp::kOk)
            write(LOG_WARNING, "It begins to synchronize with the clock of the server\n");
    } else if (previous == sntp::kOk) {
        write(LOG_WARNING, "Can't synchronize with the clock of the server (%s)\n",
              sntp::result_text(result));
    }
}

struct Service {
    Options opt;
    int interval;
    int previous = sntp::kOk;  // the result of the last poll
};

// One poll. Answers -1 to go on, else the exit status.
int poll_once(Service &s)
{
    sntp::PollConfig cfg{0, s.opt.source, 0, kForegroundTimeout, s.opt.debug, s.opt.mode};
    sntp::PollOutcome out;
    if (s.opt.background)
        out.result = read_record(&cfg, &s.interval);
    else
        cfg.server = resolve_foreground(s.opt.server);
    cfg.port = sntp::ntp_port();
    if (out.result == sntp::kOk)
        out = sntp::poll_server(cfg, &s.interval, &g_daemon.slews);

    if (s.opt.mode == sntp::Mode::kSet)
        return out.result == sntp::kOk ? 0 : out.result * 16 + 1;
    if (s.opt.background) {
        store_result(cfg, out);
        log_state_change(s.previous, out.result);
        s.previous = out.result;
        if (ends_service(out.result))
            return 1;
    }
    return -1;
}

void on_poll(Loop &loop, void *ctx)
{
    auto &s = *static_cast<Service *>(ctx);
    int status = poll_once(s);
    if (status >= 0)
        loop.stop(status);
    else
        loop.add_timer(sntp::clock::sleep_ms(s.interval), on_poll, ctx);
}

void on_stop_signal(Loop &loop, int, void *)
{
    loop.stop(1);
}

}  // namespace

int main(int argc, char **argv)
{
    Service service{parse_options(argc, argv), 0};
    service.interval = service.opt.interval;
    sntp::syslogger::open("sntpclockd");
    if (service.opt.background)
        start_background();

    Loop loop;
    loop.on_signal(SIGINT, on_stop_signal, nullptr);
    loop.on_signal(SIGTERM, on_stop_signal, nullptr);
    loop.add_timer(0, on_poll, &service);
    finish(loop.run());
}
