/*
 * Names, creates and sweeps the listing files in /tmp. Creation and sweeping share one name form,
 * so a change to the format in fdb_file_name must be matched in is_fdb_file_name, or old files
 * stay behind.
 */
#include "fdb_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnshow {
namespace {

constexpr char kDir[] = "/tmp";
constexpr char kStem[] = "fdb_string";

// A run of decimal digits at s; answers where it ends, or null when empty.
const char *digits(const char *s)
{
    const char *p = s;
    while (*p >= '0' && *p <= '9')
        ++p;
    return p == s ? nullptr : p;
}

// "fdb_string<digits>_<digits>" and nothing more.
bool is_fdb_file_name(const char *name)
{
    if (std::strncmp(name, kStem, sizeof kStem - 1) != 0)
        return false;
    const char *p = digits(name + sizeof kStem - 1);
    if (!p || *p != '_')
        return false;
    p = digits(p + 1);
    return p && *p == '\0';
}

} // namespace

std::string fdb_file_name(const timeval &t)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s/%s%ld_%ld", kDir, kStem, long(t.tv_sec), long(t.tv_usec));
    return name;
}

int create_fdb_file(timeval t, std::string &name)
{
    for (int i = 0; i < kFdbFileTries; ++i) {
        name = fdb_file_name(t);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Only a name clash is worth another try; other errors go straight back with errno intact.
        if (fd >= 0 || errno != EEXIST)
            return fd;
        // Carries into the seconds: after 5_999999 comes 6_0.
        if (++t.tv_usec >= 1000000) {
            t.tv_usec = 0;
            ++t.tv_sec;
        }
    }
    errno = EEXIST;
    return -1;
}

int sweep_fdb_files(time_t now, uid_t uid)
{
    DIR *dir = opendir(kDir);
    if (!dir)
        return 0;
    // Belongs to dir and is closed with it by closedir.
    const int dfd = dirfd(dir);
    int removed = 0;
    while (const dirent *e = readdir(dir)) {
        if (!is_fdb_file_name(e->d_name))
            continue;
        struct stat st;
        // Checks the entry itself, not a link's target. A file exactly kFdbFileKeepSeconds old is
        // still kept.
        if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != uid || now - st.st_mtime <= kFdbFileKeepSeconds)
            continue;
        if (unlinkat(dfd, e->d_name, 0) == 0)
            ++removed;
    }
    closedir(dir);
    return removed;
}

} // namespace tarnshow
