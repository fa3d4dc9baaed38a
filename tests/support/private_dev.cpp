/*
 * Replaces /dev in stages whose order matters: stash the host's nodes, mount a tmpfs, move the
 * nodes back, then add the rest. The marker is tested first and created last, so its presence
 * means that every stage succeeded. A failure returns at once and leaves the stages already done
 * in place.
 */
#include "support/private_dev.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarn::test {
namespace {

// Present once the private /dev is laid.
constexpr const char *kMarker = "/dev/.tarn-private";
// Must lie outside /dev, or the new tmpfs would hide the stash too.
constexpr const char *kStash = "/run/.hostdev";
constexpr const char *kNodes[] = {"null", "zero", "full", "random", "urandom", "tty",
                                  "ptmx", "kmsg", "fuse", "pts", "net"};

// Takes the reason from errno, so call it straight after the call that failed.
bool fail(std::string &error, const std::string &what)
{
    error = what + ": " + strerror(errno);
    return false;
}

// An empty file or folder at `path` as a mount point for what `like` is.
bool placeholder(const std::string &path, bool folder)
{
    // A folder left by an earlier attempt serves as well.
    if (folder)
        return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
    // Without O_EXCL an existing file is reused; O_NOFOLLOW refuses a symbolic link in its place.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

} // namespace

bool private_dev(std::string &error)
{
    struct stat st;
    if (lstat(kMarker, &st) == 0)
        return true;
    if (!getenv("TARN_IN_SANDBOX")) {
        error = "not inside the sandbox";
        return false;
    }
    if (mkdir(kStash, 0700) != 0 && errno != EEXIST)
        return fail(error, std::string("mkdir ") + kStash);

    // The nodes kept are bound to the stash before the fresh file system
    // covers them, then moved onto it.
    bool kept[sizeof kNodes / sizeof kNodes[0]] = {};
    bool folder[sizeof kNodes / sizeof kNodes[0]] = {};
    for (size_t i = 0; i < sizeof kNodes / sizeof kNodes[0]; ++i) {
        const std::string from = std::string("/dev/") + kNodes[i];
        const std::string to = std::string(kStash) + "/" + kNodes[i];
        // stat follows links, so a ptmx that links to pts/ptmx counts as a character device. A
        // node the host lacks is skipped, not an error.
        if (stat(from.c_str(), &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISDIR(st.st_mode)))
            continue;
        folder[i] = S_ISDIR(st.st_mode);
        // A bind needs a target of its own kind, a folder for a folder and a file for a file,
        // hence the folder flag.
        if (!placeholder(to, folder[i]) || mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return fail(error, "binding " + from);
        kept[i] = true;
    }
    if (mount("tarndev", "/dev", "tmpfs", MS_NOSUID, "mode=0755") != 0)
        return fail(error, "a fresh /dev");
    for (size_t i = 0; i < sizeof kNodes / sizeof kNodes[0]; ++i) {
        if (!kept[i])
            continue;
        const std::string from = std::string(kStash) + "/" + kNodes[i];
        const std::string to = std::string("/dev/") + kNodes[i];
        if (!placeholder(to, folder[i]) || mount(from.c_str(), to.c_str(), nullptr, MS_MOVE, nullptr) != 0)
            return fail(error, "moving " + to);
        // The move leaves a bare placeholder behind; removing each one empties the stash for the
        // rmdir after the loop.
        if (folder[i])
            rmdir(from.c_str());
        else
            unlink(from.c_str());
    }
    rmdir(kStash);

    // The mode that counts is the mount's, since it covers the folder and mkdir's mode is subject
    // to the umask.
    if (mkdir("/dev/shm", 01777) != 0 ||
        mount("tarnshm", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
        return fail(error, "/dev/shm");
    const char *links[][2] = {{"/proc/self/fd", "/dev/fd"},
                              {"/proc/self/fd/0", "/dev/stdin"},
                              {"/proc/self/fd/1", "/dev/stdout"},
                              {"/proc/self/fd/2", "/dev/stderr"}};
    for (const auto &l : links)
        if (symlink(l[0], l[1]) != 0)
            return fail(error, std::string("link ") + l[1]);
    if (mkdir("/dev/wren", 0755) != 0 || mkdir("/dev/ephy", 0755) != 0)
        return fail(error, "/dev/wren and /dev/ephy");
    if (!placeholder(kMarker, false))
        return fail(error, kMarker);
    return true;
}

} // namespace tarn::test
