// cpe_ifwatchd: follows the host's interfaces, addresses, routes and
// neighbours through routing netlink and applies the changes of the vifs to
// the bridge and the NP.
//
//   cpe_ifwatchd [-debug | -daemon | -help]
//
// In daemon mode the starting process ends at once; a watchdog waits for
// the worker that does the work, passes INT and TERM on to it and reports
// its death (without a restart). The pid file holds the watchdog's pid.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ifwatchd.h"
#include "tarn/daemon.h"

namespace {

constexpr const char *kUnit = "cpe_ifwatchd";
constexpr const char *kPidPath = "/var/run/cpe_ifwatchd.pid";
constexpr const char *kUsage = "cpe_ifwatchd [-debug | -daemon | -help]\n";

pid_t g_worker_pid;
ifw::Netlink g_netlink;

[[noreturn]] void watchdog(pid_t worker)
{
    if (!ifw::sig::watchdog_setup(worker))
        exit(1);
    for (;;) {
        int status;
        const pid_t r = waitpid(worker, &status, WNOHANG);
        if (r == worker || (r < 0 && errno == ECHILD)) {
            my_log(0, "cpe_ifwatchd died ! ! !\n");
            exit(1);
        }
        ifw::sig::wait(-1, 1000);
    }
}

int startup()
{
    if (!ifw::netlink_socket(g_netlink, ifw::kGroups)) {
        IFW_ERR(0, "netlink_socket(&netlink_rt) NG\n");
        return -1;
    }
    if (!ifw::netlink_dump_request(g_netlink, RTM_GETLINK, AF_UNSPEC)) {
        IFW_ERR(0, "Cannot send dump request\n");
        exit(1);
    }
    if (ifw::netlink_dump_read(g_netlink, ifw::linkmap_from_dump, nullptr) < 0) {
        IFW_ERR(0, "Dump terminated\n");
        exit(1);
    }
    if (!ifw::iftable_init()) {
        IFW_ERR(0, "Init if infortation table NG\n");
        return -1;
    }
    return 0;
}

[[noreturn]] void main_loop()
{
    my_log(6, "cpe_ifwatchd start.\n");
    for (;;) {
        ifw::flush_poll();
        const int r = ifw::sig::wait(g_netlink.fd, 1000);
        if (r < 0)
            break;
        if (r == 0)
            continue;
        bool overrun = false;
        const int got = ifw::netlink_selected_recv(g_netlink, overrun);
        if (overrun)
            ifw::reconcile_after_overrun(g_netlink);
        if (got < 0) {
            IFW_ERR(3, "netlink_selected_recv() error\n");
            break;
        }
    }
    IFW_ERR(0, "exit main_loop()\n");
    exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    bool daemon_mode = false;
    l3::keep_log_open();
    if (argc == 2 && strcmp(argv[1], "-help") == 0) {
        fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "-debug") == 0) {
        debug_flag = 1;
    } else if (argc == 2 && strcmp(argv[1], "-daemon") == 0) {
        daemon_mode = true;
    } else if (argc != 1) {
        fputs(kUsage, stdout);
        return 1;
    }

    // INT, TERM and CHLD wait until each process has taken them.
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGCHLD);
    sigprocmask(SIG_BLOCK, &held, nullptr);

    static tarn::daemon::PidFile pid_file;
    if (daemon_mode) {
        tarn::daemon::PidFile none;
        if (!tarn::daemon::detach(none, nullptr)) {
            IFW_ERR(0, "Can't fork process %s\n", strerror(errno));
            return 1;
        }
        const pid_t worker = fork();
        if (worker < 0) {
            IFW_ERR(0, "Can't fork process %s\n", strerror(errno));
            return 1;
        }
        if (worker > 0)
            watchdog(worker);
        g_worker_pid = getpid();
        if (!pid_file.write(kPidPath, getppid()))
            IFW_ERR(3, "Can't create pid file %s\n", kPidPath);
    } else {
        g_worker_pid = getpid();
    }

    if (!ifw::sig::worker_setup())
        return 1;
    if (startup() != 0) {
        IFW_ERR(0, "netlink_init error\n");
        return 1;
    }
    if (!ifw::cpe_tclinit()) {
        IFW_ERR(0, "cpe_tclinit error\n");
        return 1;
    }
    main_loop();
}
