// Options, pid file, detaching and the system log of the daemon skeleton.
#include "tarn/daemon.h"

#include "tarn/numread.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <syslog.h>
#include <unistd.h>

namespace tarn::daemon {

namespace {

const char *g_ident = "daemon";
bool g_detached = false;
bool g_syslog_first = false; // the system log before detaching too

const Option *find(std::span<const Option> table, char letter)
{
    for (const Option &o : table)
        if (o.letter == letter)
            return &o;
    return nullptr;
}

bool store(const Option &o, const char *arg)
{
    if (o.text) {
        *o.text = arg;
        return true;
    }
    auto n = tarn::read_dec(arg);
    if (!n)
        return false;
    *o.number = *n;
    return true;
}

} // namespace

bool write_all(int fd, const void *data, std::size_t len)
{
    const char *p = static_cast<const char *>(data);
    while (len > 0) {
        ssize_t n = ::write(fd, p, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

int parse_options(int argc, char *const *argv, std::span<const Option> table)
{
    int i = 1;
    for (; i < argc; ++i) {
        const char *word = argv[i];
        if (word[0] != '-' || word[1] == '\0')
            break;
        if (std::strcmp(word, "--") == 0)
            return i + 1;
        for (const char *p = word + 1; *p != '\0'; ++p) {
            const Option *o = find(table, *p);
            if (!o)
                return -1;
            if (o->flag) {
                *o->flag = true;
                continue;
            }
            const char *arg = p[1] != '\0' ? p + 1 : (i + 1 < argc ? argv[++i] : nullptr);
            if (!arg || !store(*o, arg))
                return -1;
            break;
        }
    }
    return i;
}

namespace {

// Makes the pid file afresh and takes its lock: what was there (a stale
// file, or a link planted in a shared folder) is removed, never written
// through. -1 when it cannot be made.
int open_pid_file(const char *path)
{
    unlink(path);
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EINTR) {
    }
    return fd;
}

bool put_pid(int fd, pid_t pid)
{
    char line[24];
    int n = std::snprintf(line, sizeof line, "%d\n", static_cast<int>(pid));
    return ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, line, static_cast<std::size_t>(n));
}

} // namespace

bool PidFile::own(const char *path, pid_t owner, int fd)
{
    std::size_t len = std::strlen(path);
    if (len > kPathMax)
        return false;
    std::memcpy(path_, path, len + 1);
    owner_ = owner;
    fd_ = fd;
    return true;
}

bool PidFile::write(const char *path, pid_t pid)
{
    remove();
    int fd = open_pid_file(path);
    bool ok = fd >= 0 && put_pid(fd, pid);
    int err = errno;
    if (!ok || !own(path, pid, fd)) {
        if (fd >= 0)
            close(fd);
        errno = ok ? ENAMETOOLONG : err;
        log(LOG_ERR, "%s: %m", path);
        return false;
    }
    return true;
}

bool PidFile::remove()
{
    // The file goes before the lock: whoever finds the lock free finds no
    // file, or a stale one.
    bool ok = true;
    if (owner_ != 0 && owner_ == getpid())
        ok = unlink(path_) == 0;
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    owner_ = 0;
    return ok;
}

bool detach(PidFile &pid_file, const char *path)
{
    std::fflush(nullptr);
    // The pid file is opened and locked before the fork: the child holds
    // the lock through the same open file from its first instant, so the
    // daemon counts as running as soon as its pid is in the file.
    int fd = -1;
    if (path && (fd = open_pid_file(path)) < 0) {
        log(LOG_ERR, "%s: %m", path);
        return false;
    }
    // The child waits until the parent has written its pid file (the pipe's
    // end of file), so a child that ends at once removes the file rather
    // than leave one the parent wrote after it.
    int written[2];
    if (pipe2(written, O_CLOEXEC) != 0) {
        log(LOG_ERR, "pipe: %m");
        if (fd >= 0)
            close(fd);
        return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
        log(LOG_ERR, "fork: %m");
        close(written[0]);
        close(written[1]);
        if (fd >= 0)
            close(fd);
        return false;
    }
    if (pid > 0) {
        close(written[0]);
        if (path && !put_pid(fd, pid)) {
            log(LOG_ERR, "%s: %m", path);
            kill(pid, SIGTERM);
            _exit(1);
        }
        _exit(0); // closes the pipe: the child goes on
    }
    close(written[1]);
    char byte;
    while (read(written[0], &byte, 1) < 0 && errno == EINTR) {
    }
    close(written[0]);
    if (path && !pid_file.own(path, getpid(), fd))
        close(fd);
    setsid();
    if (chdir("/") != 0) {
        // Staying in the start directory does no harm.
    }
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    g_detached = true;
    return true;
}

bool owned_here(const char *path, const struct stat &st)
{
    if (st.st_uid != geteuid()) {
        log(LOG_ERR, "%s is not owned by uid %u", path, static_cast<unsigned>(geteuid()));
        return false;
    }
    if ((st.st_mode & S_IWOTH) != 0) {
        log(LOG_ERR, "%s is writable by others", path);
        return false;
    }
    return true;
}

bool own_folder(const char *path, mode_t mode)
{
    if (mkdir(path, mode) != 0 && errno != EEXIST) {
        log(LOG_ERR, "%s: %m", path);
        return false;
    }
    struct stat st;
    if (lstat(path, &st) != 0) {
        log(LOG_ERR, "%s: %m", path);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        log(LOG_ERR, "%s is not a folder", path);
        return false;
    }
    return owned_here(path, st);
}

bool detached()
{
    return g_detached;
}

void open_log(const char *ident, int facility, Before before, int options)
{
    g_ident = ident;
    g_syslog_first = before == Before::system_log;
    openlog(ident, LOG_PID | options, facility);
}

void log(int priority, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    if (g_detached || g_syslog_first) {
        vsyslog(priority, format, args);
    } else {
        char line[1024];
        int n = std::vsnprintf(line, sizeof line, format, args);
        const bool ends = n > 0 && static_cast<std::size_t>(n) < sizeof line && line[n - 1] == '\n';
        std::fprintf(stderr, "%s: %s%s", g_ident, line, ends ? "" : "\n");
    }
    va_end(args);
}

} // namespace tarn::daemon
