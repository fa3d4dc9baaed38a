// nplearner: the host's end of the NP's learning path. It holds one bridge
// database descriptor for its lifetime, reads the learn indications the NP
// sends over the learning channel and hands each, with the frame's head, to
// the database's learning.
//
//   nplearner [-f] [-p <pid file>] [-a <seconds>]
//
// -f stays in the foreground; -p names the pid file (default
// /var/run/nplearner.pid); -a stamps learned entries that many seconds in
// the past, so that a demonstration of aging need not wait for the aging
// time. SIGTERM closes the channel and the descriptor and ends it with
// status 0.
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <syslog.h>

#include "nplearn.h"
#include "tarn/daemon.h"
#include "tarnfdb.h"
#include "tarnfdb_test.h"

namespace {

struct Learner {
    tarnfdb_desc_t *desc;
    unsigned handled = 0;
    unsigned stopped = 0;
};

// Every indication waiting on the channel.
void on_indications(tarn::daemon::Loop &loop, int fd, short, void *ctx)
{
    auto *l = static_cast<Learner *>(ctx);
    npc_learn_msg_t msg;
    int rc;
    while ((rc = npc_learn_read(fd, &msg)) == 1) {
        if (msg.ind.code != NPC_LEARN_CODE)
            continue;
        if (tarnfdb_add_dfil_by_learn_ind(l->desc, msg.head, &msg.ind) == 0)
            l->handled++;
        else
            l->stopped++;
    }
    if (rc < 0) {
        tarn::daemon::log(LOG_ERR, "reading the learning channel: %m");
        loop.stop(1);
    }
}

int g_behind = 0;
uint32_t behind_now() { return uint32_t(time(nullptr)) - uint32_t(g_behind); }

int usage()
{
    fputs("usage: nplearner [-f] [-p <pid file>] [-a <seconds>]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace tarn::daemon;
    bool foreground = false;
    const char *pid_path = "/var/run/nplearner.pid";
    const Option options[] = {flag('f', foreground), text('p', pid_path), number('a', g_behind)};
    if (parse_options(argc, argv, options) != argc || g_behind < 0)
        return usage();
    if (g_behind)
        tarnfdb_test_set_clock(nullptr, behind_now);

    open_log("nplearner", LOG_DAEMON);
    const int fd = npc_learn_open();
    if (fd < 0) {
        log(LOG_ERR, "cannot bind the learning channel %s: %m", NPC_LEARN_PATH);
        return 1;
    }
    Learner learner{tarnfdb_open_descriptor()};
    if (!learner.desc) {
        log(LOG_ERR, "cannot open the bridge database");
        npc_learn_close(fd);
        return 1;
    }
    int status = 1;
    {
        PidFile pid;
        if (foreground ? pid.write(pid_path, getpid()) : detach(pid, pid_path)) {
            Loop loop;
            loop.stop_on(SIGTERM);
            loop.watch(fd, POLLIN, on_indications, &learner);
            status = loop.run();
            log(LOG_INFO, "%u indications learned or ignored, %u stopped", learner.handled,
                learner.stopped);
        }
    }
    npc_learn_close(fd);
    tarnfdb_close_descriptor(learner.desc);
    return status;
}
