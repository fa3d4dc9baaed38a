// libvigil: registrations kept as lines of one text file.
//
// Writers take an exclusive flock on a lock file beside the registry, copy
// the registry line by line into a temporary file with the change applied,
// and rename it over the registry. Readers read the registry without a lock:
// rename makes each version appear whole.
#include "vigil.h"

#include "registry.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tarn/export.h"

namespace tarn::vigil {

std::size_t escape(std::string_view text, std::size_t max, char *out)
{
    if (text.empty() || text.size() > max)
        return 0;
    static constexpr char hex[] = "0123456789abcdef";
    std::size_t n = 0;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7f || c == '\\') {
            out[n++] = '\\';
            out[n++] = 'x';
            out[n++] = hex[c >> 4];
            out[n++] = hex[c & 0xf];
        } else {
            out[n++] = ch;
        }
    }
    out[n] = '\0';
    return n;
}

namespace {

// The escaped key of one registration: "kind name".
struct Key {
    char text[kLineMax];
    std::size_t len = 0;

    bool make(const char *kind, const char *name)
    {
        if (kind == nullptr || name == nullptr)
            return false;
        std::size_t k = escape(kind, kKindMax, text);
        if (k == 0)
            return false;
        text[k] = ' ';
        std::size_t n = escape(name, kNameMax, text + k + 1);
        if (n == 0)
            return false;
        len = k + 1 + n;
        return true;
    }

    // Whether `line` is a registration of this key.
    bool matches(const char *line) const
    {
        return std::strncmp(line, text, len) == 0 && line[len] == ' ';
    }
};

// The exclusive writer lock, held while the object lives.
class WriterLock {
public:
    WriterLock()
    {
        if (mkdir(kDir, 0755) != 0 && errno != EEXIST)
            return;
        fd_ = open(kLock, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            return;
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~WriterLock()
    {
        if (fd_ >= 0)
            close(fd_);  // releases the flock
    }
    WriterLock(const WriterLock &) = delete;
    WriterLock &operator=(const WriterLock &) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

class File {
public:
    explicit File(std::FILE *f) : f_(f) {}
    ~File()
    {
        if (f_ != nullptr)
            std::fclose(f_);
    }
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    std::FILE *get() const { return f_; }
    // Closes now; answers whether everything reached the file.
    bool close_ok()
    {
        bool ok = std::ferror(f_) == 0;
        ok = std::fclose(f_) == 0 && ok;
        f_ = nullptr;
        return ok;
    }

private:
    std::FILE *f_;
};

// Reads the next whole line into `line` (without its end). Over-long lines
// are skipped: the library never writes one.
bool next_line(std::FILE *in, char (&line)[kLineMax])
{
    while (std::fgets(line, sizeof line, in) != nullptr) {
        std::size_t n = std::strlen(line);
        if (n > 0 && line[n - 1] == '\n') {
            line[n - 1] = '\0';
            return true;
        }
        if (std::feof(in))
            return true;
        int c;
        while ((c = std::fgetc(in)) != EOF && c != '\n') {
        }
    }
    return false;
}

// Rewrites the registry without the registrations of `key` and, when
// `value` is given, with the new registration where the old one stood (or
// at the end).
int rewrite(const Key &key, const int *value)
{
    WriterLock lock;
    if (!lock.held())
        return -1;
    int fd = open(kTemp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    File out(fdopen(fd, "w"));
    if (out.get() == nullptr) {
        close(fd);
        return -1;
    }
    bool placed = value == nullptr;
    File in(std::fopen(kFile, "re"));
    if (in.get() != nullptr) {
        char line[kLineMax];
        while (next_line(in.get(), line)) {
            if (!key.matches(line)) {
                std::fprintf(out.get(), "%s\n", line);
            } else if (!placed) {
                std::fprintf(out.get(), "%s %d\n", key.text, *value);
                placed = true;
            }
        }
    }
    if (!placed)
        std::fprintf(out.get(), "%s %d\n", key.text, *value);
    if (!out.close_ok() || std::rename(kTemp, kFile) != 0)
        return -1;
    return 0;
}

}  // namespace
}  // namespace tarn::vigil

using tarn::vigil::Key;

TARN_EXPORT int vigil_register(const char *kind, const char *name, int value)
{
    Key key;
    if (!key.make(kind, name))
        return -1;
    return tarn::vigil::rewrite(key, &value);
}

TARN_EXPORT int vigil_unregister(const char *kind, const char *name)
{
    Key key;
    if (!key.make(kind, name))
        return -1;
    return tarn::vigil::rewrite(key, nullptr);
}

TARN_EXPORT int vigil_lookup(const char *kind, const char *name, int *value)
{
    Key key;
    if (!key.make(kind, name) || value == nullptr)
        return -1;
    tarn::vigil::File in(std::fopen(tarn::vigil::kFile, "re"));
    if (in.get() == nullptr)
        return -1;
    char line[tarn::vigil::kLineMax];
    while (tarn::vigil::next_line(in.get(), line)) {
        if (key.matches(line)) {
            *value = static_cast<int>(std::strtol(line + key.len + 1, nullptr, 10));
            return 0;
        }
    }
    return -1;
}

namespace {

// Undoes escape() in place over [p, end): \xHH back to its byte.
void unescape(char *p)
{
    char *out = p;
    auto hex = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    while (*p) {
        if (p[0] == '\\' && p[1] == 'x' && std::isxdigit(static_cast<unsigned char>(p[2])) &&
            std::isxdigit(static_cast<unsigned char>(p[3]))) {
            *out++ = static_cast<char>(hex(p[2]) << 4 | hex(p[3]));
            p += 4;
        } else {
            *out++ = *p++;
        }
    }
    *out = '\0';
}

}  // namespace

TARN_EXPORT int vigil_each(const char *kind, void (*visit)(const char *name, int value, void *ctx), void *ctx)
{
    if (kind == nullptr || *kind == '\0' || visit == nullptr)
        return -1;
    tarn::vigil::File in(std::fopen(tarn::vigil::kFile, "re"));
    if (in.get() == nullptr)
        return 0;
    char line[tarn::vigil::kLineMax];
    int n = 0;
    while (tarn::vigil::next_line(in.get(), line)) {
        char *name = std::strchr(line, ' ');
        char *value = name ? std::strrchr(name + 1, ' ') : nullptr;
        if (!value)
            continue;
        *name++ = '\0';
        *value++ = '\0';
        unescape(line);
        if (std::strcmp(line, kind) != 0)
            continue;
        unescape(name);
        visit(name, static_cast<int>(std::strtol(value, nullptr, 10)), ctx);
        n++;
    }
    return n;
}
