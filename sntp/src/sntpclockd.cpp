// sntpclockd: keeps the clock in step with one NTP server.
//
// In the foreground it polls the server named on the command line (once in
// set mode, else in a loop); with -b it is the background service whose
// configuration and results live in the SNTP state record.
#include "clock.h"
#include "ipv4.h"
#include "ntptime.h"
#include "query.h"
#include "syslogger.h"

#include "gatelock.h"
#include "sntpstore.h"
#include "tarn/numread.h"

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

constexpr const char *kPidFile = "/var/run/sntpclockd.pid";
constexpr const char *kControlCommand = "/usr/kelp/bin/sntpadm";
constexpr int kDefaultInterval = 600;
constexpr int kForegroundTimeout = 2;

volatile sig_atomic_t g_stop = 0;

struct Options {
    sntp::Mode mode = sntp::Mode::kSlew;
    int debug = 0;
    int interval = kDefaultInterval;
    uint32_t source = 0;
    bool background = false;
    const char *server = nullptr;
};

// What the clean-up has to undo.
struct Daemon {
    sntp::SlewMemory slews;
    bool pid_file = false;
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

// Stops a pending slew and, in the background, lets go of the pid file and
// the record.
void clean_up()
{
    if (g_daemon.slews.issued)
        sntp::clock::slew(0);
    if (g_daemon.pid_file)
        unlink(kPidFile);
    if (g_daemon.store != nullptr)
        close_sntpStore(g_daemon.store);
    g_daemon.pid_file = false;
    g_daemon.store = nullptr;
}

[[noreturn]] void finish(int status)
{
    clean_up();
    std::exit(status);
}

Options parse_options(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        bool has_value = i + 1 < argc;
        if (std::strcmp(a, "-s") == 0) {
            o.mode = sntp::Mode::kSet;
        } else if (std::strcmp(a, "-c") == 0) {
            o.mode = sntp::Mode::kCompare;
        } else if (std::strcmp(a, "-b") == 0) {
            o.background = true;
        } else if (std::strcmp(a, "-d") == 0 || std::strcmp(a, "-w") == 0) {
            auto v = has_value ? tarn::read_dec(argv[i + 1]) : std::nullopt;
            if (!v)
                usage(argv[0]);
            (a[1] == 'd' ? o.debug : o.interval) = *v;
            ++i;
        } else if (std::strcmp(a, "-S") == 0) {
            if (!has_value || !sntp::parse_ipv4(argv[i + 1], &o.source))
                usage(argv[0]);
            ++i;
        } else if (a[0] == '-') {
            usage(argv[0]);
        } else {
            o.server = a;
        }
    }
    if (!o.background && o.server == nullptr)
        usage(argv[0]);
    return o;
}

void on_signal(int)
{
    g_stop = 1;
}

void catch_signals()
{
    struct sigaction sa{};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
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

void start_background()
{
    if (daemon(0, 0) != 0) {
        std::fprintf(stderr, "back ground err %d\n", errno);
        std::exit(1);
    }
    FILE *f = std::fopen(kPidFile, "w");
    if (f == nullptr || std::fprintf(f, "%d\n", static_cast<int>(getpid())) < 0 ||
        std::fclose(f) != 0) {
        int e = errno;
        write(LOG_INFO, "Can't open %s (%s)\n", kPidFile, std::strerror(e));
        std::fprintf(stderr, "pid file write err%d\n", e);
        std::exit(1);
    }
    g_daemon.pid_file = true;
    catch_signals();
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

// The configuration of one background poll, from the record. 0 when the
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

}  // namespace

int main(int argc, char **argv)
{
    Options opt = parse_options(argc, argv);
    sntp::syslogger::open("sntpclockd");
    if (opt.background)
        start_background();
    else
        catch_signals();

    int previous = sntp::kOk;
    int interval = opt.interval;
    for (;;) {
        if (g_stop)
            finish(1);
        sntp::PollConfig cfg{0, opt.source, 0, kForegroundTimeout, opt.debug, opt.mode};
        int result = sntp::kOk;
        if (opt.background)
            result = read_record(&cfg, &interval);
        else
            cfg.server = resolve_foreground(opt.server);
        cfg.port = sntp::ntp_port();

        sntp::PollOutcome out;
        out.result = result;
        if (result == sntp::kOk) {
            out = sntp::poll_server(cfg, &interval, &g_daemon.slews, &g_stop);
            if (out.interrupted)
                finish(1);
        }
        if (opt.mode == sntp::Mode::kSet)
            finish(out.result == sntp::kOk ? 0 : out.result * 16 + 1);
        if (opt.background) {
            store_result(cfg, out);
            log_state_change(previous, out.result);
            previous = out.result;
            if (ends_service(out.result))
                finish(1);
        }
        sntp::clock::sleep(interval, &g_stop);
    }
}
