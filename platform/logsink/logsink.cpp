// logsink: a minimal system log for the sandbox. It binds the system log's
// socket and appends every message it receives, one line each, to a file.
//
//   logsink [-f] [-p <pid file>] [-s <socket>] [-o <file>]
//
// Defaults: /var/run/logsink.pid, /dev/log, /var/log/messages. The socket's
// folder must be writable: inside the sandbox the main job first lays a
// private overlay over /dev. SIGTERM removes the socket and ends it.
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "tarn/daemon.h"

namespace {

struct Sink {
    int out;  // the log file, opened for appending
};

void on_message(tarn::daemon::Loop &, int fd, short, void *ctx)
{
    char buf[2048];
    for (;;) {
        const ssize_t n = recv(fd, buf, sizeof buf - 1, MSG_DONTWAIT);
        if (n <= 0)
            return;
        size_t len = size_t(n);
        while (len && (buf[len - 1] == '\n' || buf[len - 1] == '\0'))
            len--;
        buf[len++] = '\n';
        if (write(static_cast<Sink *>(ctx)->out, buf, len) < 0)
            return;
    }
}

int usage()
{
    fputs("usage: logsink [-f] [-p <pid file>] [-s <socket>] [-o <file>]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace tarn::daemon;
    bool foreground = false;
    const char *pid_path = "/var/run/logsink.pid";
    const char *sock_path = "/dev/log";
    const char *out_path = "/var/log/messages";
    const Option options[] = {flag('f', foreground), text('p', pid_path), text('s', sock_path),
                              text('o', out_path)};
    if (parse_options(argc, argv, options) != argc)
        return usage();
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (strlen(sock_path) >= sizeof a.sun_path)
        return usage();
    strcpy(a.sun_path, sock_path);

    Sink sink{open(out_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640)};
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    unlink(sock_path);
    if (sink.out < 0 || fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        fprintf(stderr, "logsink: cannot listen on %s or write %s: %s\n", sock_path, out_path,
                strerror(errno));
        return 1;
    }
    int status = 1;
    {
        PidFile pid;
        if (foreground ? pid.write(pid_path, getpid()) : detach(pid, pid_path)) {
            Loop loop;
            loop.stop_on(SIGTERM);
            loop.watch(fd, POLLIN, on_message, &sink);
            status = loop.run();
        }
    }
    close(fd);
    unlink(sock_path);
    close(sink.out);
    return status;
}
