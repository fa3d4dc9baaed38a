// portwarden: polls the link state of the four Ethernet PHYs and turns it
// into bridge state: the NP, the bridge database, the port link table, the
// link-monitor script and the dependent bridge ports 101-164.
//
//   portwarden [-f <dir>] [-d <level>] [-i <1-20>] [-b] [-s] [-u <0-100>]
//
// It starts with every Ethernet-backed bridge port down in the NP, learns
// the real states on its first poll, and on SIGINT or SIGTERM sets them up
// again, removes its pid file and ends with status 0.
#include "notes.h"
#include "settings.h"
#include "system.h"
#include "warden.h"

#include "tarn/daemon.h"
#include "tarn/numread.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

namespace {

using namespace portwarden;
namespace daemon = tarn::daemon;

// The pid a pid file names, 0 when there is none to read. A link planted in
// its place is not followed.
pid_t pid_in(const char *path)
{
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[24] = {};
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    const auto pid = tarn::read_dec(std::string_view(text, n > 0 ? static_cast<std::size_t>(n) : 0));
    return pid && *pid > 0 ? *pid : 0;
}

bool alive(pid_t pid)
{
    return kill(pid, 0) == 0 || errno == EPERM;
}

// An earlier daemon's pid file: a live one is warned about (and replaced),
// a dead one's is removed; then our own is written afresh.
void write_pid_file(daemon::PidFile &pid_file, const char *path)
{
    const pid_t other = pid_in(path);
    if (other > 0 && other != getpid()) {
        if (alive(other))
            note_warning("warning:check_pidfile (duplicate daemon?)\n\r");
        else
            unlink(path);
    }
    if (!pid_file.write(path, getpid()))
        note_warning("warning:create_pidfile\n\r");
}

struct Run {
    Warden &warden;
    int interval_ms;
};

void on_cycle(daemon::Loop &loop, void *ctx)
{
    auto &run = *static_cast<Run *>(ctx);
    run.warden.cycle();
    loop.add_timer(run.interval_ms, on_cycle, &run);
}

}  // namespace

int main(int argc, char **argv)
{
    Settings settings;
    if (!parse_settings(argc, argv, settings)) {
        print_usage(stdout, argv[0]);
        return 1;
    }
    set_debug_level(settings.debug);
    daemon::open_log("ether", LOG_LOCAL4, daemon::Before::system_log, LOG_NDELAY);

    // Signals are taken before anything else, so a stop that comes early
    // waits for the loop rather than leave the ports down.
    daemon::Loop loop;
    loop.stop_on(SIGINT);
    loop.stop_on(SIGTERM);

    daemon::PidFile pid_file;
    if (settings.background && !daemon::detach(pid_file, nullptr)) {
        const int err = errno;
        std::fprintf(stderr, "back ground err %d\n", err);
        note_fatal("back ground err %d\n", err);
        return 1;
    }

    SystemOutside outside;
    Warden warden(outside, settings.hold_polls);
    if (!warden.open_table(settings.init_table))
        return 1;
    warden.load_ports();
    write_pid_file(pid_file, settings.pid_path);
    if (outside.open_phy() != 0) {
        note_fatal("ephy module open fail(%s)\n", kPhyDevice);
        return 1;
    }
    if (!outside.open_database()) {
        note_fatal("portwarden:tarnfdb_open\n\r");
        return 1;
    }
    warden.clear_ports();

    Run run{warden, settings.interval_ms};
    loop.add_timer(0, on_cycle, &run);
    loop.run();

    warden.raise_ports();
    outside.close_database();
    if (!pid_file.remove())
        note_warning("remove_pidfile err\n\r");
    outside.close_phy();
    warden.close_table();
    closelog();
    return 0;
}
