// tarnaged: ages the learned forwarding entries. It leaves the terminal,
// opens the bridge database once, runs an aging pass at once and then every
// 15 seconds, and on SIGTERM closes the database and ends with status 0.
//
//   tarnaged [-f] [-p <pid file>]
//
// -f stays in the foreground; -p names the pid file (default
// /var/run/tarnaged.pid). Without options it behaves as at boot.
#include <cstdio>
#include <syslog.h>

#include "passes.h"
#include "tarn/daemon.h"
#include "tarnfdb.h"

namespace {

constexpr const char *kOpenFailed = "tarnfdb_open_descriptor fail.\n";

void pass(void *desc) { tarnfdb_do_aging(static_cast<tarnfdb_desc_t *>(desc)); }

int usage()
{
    fputs("usage: tarnaged [-f] [-p <pid file>]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace tarn::daemon;
    bool foreground = false;
    const char *pid_path = "/var/run/tarnaged.pid";
    const Option options[] = {flag('f', foreground), text('p', pid_path)};
    if (parse_options(argc, argv, options) != argc)
        return usage();

    open_log("tarnaged", LOG_DAEMON);
    PidFile pid;
    if (foreground ? !pid.write(pid_path, getpid()) : !detach(pid, pid_path))
        return 1;
    Loop loop;
    loop.stop_on(SIGTERM);

    tarnfdb_desc_t *desc = tarnfdb_open_descriptor();
    if (!desc) {
        fputs(kOpenFailed, stderr);
        if (detached())
            syslog(LOG_ERR, "%s", kOpenFailed);
        return 1;
    }
    tarnaged::Passes passes(pass, desc);
    passes.start(loop);
    const int status = loop.run();
    tarnfdb_close_descriptor(desc);
    return status;
}
