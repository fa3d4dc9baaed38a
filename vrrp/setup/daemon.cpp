// Starting and stopping the VRRP daemon of a configuration.
#include "setup.hpp"

#include "errtext.h"
#include "gatelock.h"
#include "tarn/daemon.h"
#include <net/if.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;
extern int32_t vrrp_semid;

namespace vrrpsetup {

namespace {

constexpr const char *kDaemon = "/usr/sbin/vrrpd";
// How long a stopped daemon is given to hand over and free its entry.
constexpr int kStopWaitMs = 3000;

void pid_path(const char *ifname, int vrid, char (&path)[64])
{
    std::snprintf(path, sizeof path, "/var/run/vrrpd_%.*s_%d.pid", IFNAMSIZ, ifname, vrid);
}

void pause_ms(int ms)
{
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace

// Running while its pid file names it and it holds the file's lock
// (tarn/daemon.h): a pid that another process got after the daemon died
// never counts. A file that names no running daemon is removed.
bool daemon_running(const ConfEntry &e)
{
    char path[64];
    pid_path(e.ifname, e.vrid, path);
    return tarn::daemon::Running(path, true).pid() != 0;
}

int start_daemon(const ConfEntry &e)
{
    // Every word its own argument; no shell sees any of them.
    char config[16], vrid[16], priority[16], interval[16], auth[16];
    char addrs[8][24];
    const char *argv[32];
    int n = 0;
    std::snprintf(config, sizeof config, "%d", e.config_no);
    std::snprintf(vrid, sizeof vrid, "%d", e.vrid);
    argv[n++] = kDaemon;
    argv[n++] = "-c";
    argv[n++] = config;
    argv[n++] = "-i";
    argv[n++] = e.ifname;
    argv[n++] = "-v";
    argv[n++] = vrid;
    if (e.flags & kOwner) {
        argv[n++] = "-p";
        argv[n++] = "255";
    } else if (e.flags & kSetPriority) {
        std::snprintf(priority, sizeof priority, "%d", e.priority);
        argv[n++] = "-p";
        argv[n++] = priority;
    }
    if (e.flags & kSetAuth) {
        std::snprintf(auth, sizeof auth, "pw/%.8s", e.auth_data);
        argv[n++] = "-a";
        argv[n++] = auth;
    }
    if (e.flags & kSetInterval) {
        std::snprintf(interval, sizeof interval, "%d", e.adver_int);
        argv[n++] = "-d";
        argv[n++] = interval;
    }
    if ((e.flags & kSetPreempt) && e.preempt == 0)
        argv[n++] = "-s";
    if ((e.flags & kSetVmac) && e.vmac_addr == 0)
        argv[n++] = "-n";
    for (int i = 0; i < e.v_ipaddrnum && i < 8; ++i) {
        char dotted[INET_ADDRSTRLEN];
        struct in_addr a;
        a.s_addr = e.v_ipaddr[i];
        inet_ntop(AF_INET, &a, dotted, sizeof dotted);
        std::snprintf(addrs[i], sizeof addrs[i], "%s/%d", dotted, e.prefix[i]);
        argv[n++] = addrs[i];
    }
    argv[n] = nullptr;

    std::fflush(stdout);
    pid_t pid;
    if (posix_spawn(&pid, kDaemon, nullptr, nullptr, const_cast<char *const *>(argv), environ) != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int stop_daemon(int config_no, bool quiet, bool *read_failed)
{
    *read_failed = false;
    // Reports the failure unless quiet: the SysV ones with their system error.
    auto fail = [quiet](int code) {
        if (!quiet)
            code == kOther ? report(code) : report_errno(code);
        return code;
    };
    vrrp_semid = sem_open(VRRP_SEM_KEY);
    if (vrrp_semid < 0)
        return fail(vrrp_semid == -1 ? kSemGet : kSemInit);
    vrrp_shm_entry_t *e = vrrp_shm_open(config_no, nullptr, 0, VRRP_MODE_READONLY);
    if (VRRP_SHM_FAILED(e)) {
        static const int codes[] = {kShmGet, kShmAttach, kReadLock, kReadUnlock};
        const int c = VRRP_SHM_CODE(e);
        return fail(c >= -4 ? codes[-c - 1] : kOther);
    }
    vrrp_shm_entry_t copy;
    const int r = vrrp_shm_read(e, &copy, VRRP_MODE_LOCK);
    vrrp_shm_close();
    if (r != 0) {
        *read_failed = true;
        return fail(r == -1 ? kReadLock : r == -3 ? kReadUnlock : kOther);
    }
    // The pid in the entry is signalled only while it is the daemon of the
    // entry's pid file: anyone who could write the entry, or a process that
    // got the pid after the daemon died, is never reached.
    const pid_t pid = copy.vrrpd_pid;
    char path[64];
    pid_path(copy.ifname, copy.vrid, path);
    tarn::daemon::Running daemon(path);
    if (pid != 0 && daemon.pid() == pid && daemon.signal(SIGTERM))
        for (int waited = 0; waited < kStopWaitMs && !daemon.ended(); waited += 50)
            pause_ms(50);
    return 0;
}

}  // namespace vrrpsetup
