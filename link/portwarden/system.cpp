// portwarden's outside calls on the appliance (and on the simulators).
#include "system.h"

#include "notes.h"
#include "wrenctl.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Carries out the daemon's outside calls: PHY status by a device request, commands to the NP
// through a handle made at the first command, and children whose pids the caller later passes to
// finished. open_database must come before start_notify, whose child uses the descriptor it
// inherits. phy_status reopens a closed device by the path that open_phy stored.
extern char **environ;

namespace portwarden {

SystemOutside::~SystemOutside()
{
    close_database();
    close_phy();
    if (np_)
        npc_release(np_);
}

int SystemOutside::open_phy(const char *path)
{
    phy_path_ = path;
    return phy_.open(path, O_RDWR);
}

void SystemOutside::close_phy()
{
    phy_.close();
}

bool SystemOutside::open_database()
{
    db_ = tarnfdb_open_descriptor();
    return db_ != nullptr;
}

void SystemOutside::close_database()
{
    if (db_)
        tarnfdb_close_descriptor(db_);
    db_ = nullptr;
}

int SystemOutside::phy_status(uint16_t status[kEtherPorts])
{
    // A simulator that went away breaks the connection; the next poll opens
    // the device again.
    if (!phy_.is_open() && phy_.open(phy_path_, O_RDWR) != 0)
        return -1;
    PhyStatusBlock b = {1, kEtherPorts, {}};
    const int r = phy_.request(kPhyStatusRequest, &b, sizeof b);
    if (r < 0 && errno == EIO)
        phy_.close();
    if (r != 0)
        return r;
    // Copied only after success, so a failed request leaves the caller's array as it was.
    for (int i = 0; i < kEtherPorts; ++i)
        status[i] = b.status[i];
    return 0;
}

// Takes over cmd and frees it on every path, so callers must not use it afterwards. The status and
// error are read from the command before it is freed.
int SystemOutside::np_send(npc_cmd_t *cmd, const char *what)
{
    if (!np_) {
        np_ = npc_init();
        if (!np_) {
            note_np("%s: init fail\n", what);
            npc_cmdNFreeB(cmd);
            return -1;
        }
        np_->channel = 1;
        np_->seq = 0;
    }
    if (!cmd || npc_call(np_, 0, cmd, nullptr, 0) != 0) {
        note_np("%s: send fail\n", what);
        if (cmd)
            npc_cmdNFreeB(cmd);
        return -1;
    }
    const int status = npc_status(cmd);
    if (status != 0)
        note_np("queueadm:command fail(%d)\n", npc_rd_err(cmd));
    npc_cmdNFreeB(cmd);
    return status;
}

int SystemOutside::set_mac_if(int ether, int mode)
{
    return np_send(npc_mk_set_mac_if(ether, mode), "ph_set_mac_if");
}

int SystemOutside::set_port_flags(int npport, bool up)
{
    return np_send(npc_mk_set_port_flags(npport, up ? 4 : 0, 0xFFFFFFFB), "pc_set_port_flags");
}

int SystemOutside::sbplink(int up, int bport)
{
    return wren_sbplink(up, bport, 0);
}

pid_t SystemOutside::start_notify(int bport)
{
    const pid_t pid = fork();
    // _exit keeps the child from running the exit handlers and flushing the stdio buffers it
    // inherited from the daemon.
    if (pid == 0)
        _exit(tarnfdb_notify_portstate(db_, bport, 0, 1) == 0 ? 0 : 1);
    return pid;
}

pid_t SystemOutside::start_script(int bport, bool up)
{
    char port[12];
    std::snprintf(port, sizeof port, "%d", bport);
    const char *argv[] = {"linkmonitor.tcl", "link", port, up ? "up" : "down", nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, kLinkMonitor, nullptr, nullptr, const_cast<char *const *>(argv), environ) != 0)
        return -1;
    return pid;
}

bool SystemOutside::finished(pid_t pid)
{
    int status;
    pid_t r;
    while ((r = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    // Only 0 means still running. An error such as ECHILD, for a child already reaped, counts as
    // ended, so the caller does not wait for it forever.
    return r != 0;
}

}  // namespace portwarden
