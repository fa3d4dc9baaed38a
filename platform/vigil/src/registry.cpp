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

#include "tarn/daemon.h"
#include "tarn/export.h"
#include "tarn/fd.h"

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

// The exclusive writer lock, held while the object lives. The directory is
// made only when the lock file cannot be opened for want of it.
class WriterLock {
public:
    WriterLock()
    {
        fd_ = open(kLock, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0 && errno == ENOENT && (mkdir(kDir, 0755) == 0 || errno == EEXIST))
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

// Reads a file line by line through a small buffer, without stdio: a
// registry change is on the path of every configuration command.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    // The next whole line, without its end, into `line`. Over-long lines are
    // skipped (the library never writes one); a last line without its end
    // counts.
    bool next(char (&line)[kLineMax])
    {
        std::size_t n = 0;
        bool too_long = false;
        for (;;) {
            if (pos_ == len_ && !fill())
                break;
            const char c = buf_[pos_++];
            if (c == '\n') {
                if (!too_long) {
                    line[n] = '\0';
                    return true;
                }
                n = 0;
                too_long = false;
            } else if (n + 1 < sizeof line) {
                line[n++] = c;
            } else {
                too_long = true;
            }
        }
        if (n == 0 || too_long || failed_)
            return false;
        line[n] = '\0';
        return true;
    }
    // Whether reading stopped at an error rather than at the end.
    bool failed() const { return failed_; }

private:
    bool fill()
    {
        ssize_t r;
        do
            r = read(fd_, buf_, sizeof buf_);
        while (r < 0 && errno == EINTR);
        pos_ = 0;
        len_ = r > 0 ? static_cast<std::size_t>(r) : 0;
        failed_ = failed_ || r < 0;
        return len_ > 0;
    }

    int fd_;
    bool failed_ = false;
    char buf_[2048];
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
};

// Writes through a small buffer; remembers whether every write went whole.
class LineWriter {
public:
    explicit LineWriter(int fd) : fd_(fd) {}

    void line(const char *text)
    {
        const std::size_t n = std::strlen(text);
        room(n + 1);
        std::memcpy(buf_ + len_, text, n);
        buf_[len_ + n] = '\n';
        len_ += n + 1;
    }
    void line(const Key &key, int value)
    {
        room(key.len + kValueMax);
        std::memcpy(buf_ + len_, key.text, key.len);
        len_ += key.len;
        len_ += static_cast<std::size_t>(std::snprintf(buf_ + len_, kValueMax, " %d\n", value));
    }
    bool flush()
    {
        if (len_ > 0)
            ok_ = ok_ && tarn::daemon::write_all(fd_, buf_, len_);
        len_ = 0;
        return ok_;
    }

private:
    static constexpr std::size_t kValueMax = 16;  // " -2147483648\n" and its NUL
    static_assert(kLineMax + kValueMax <= 2048, "a whole line fits the buffer");

    void room(std::size_t n)
    {
        if (n > sizeof buf_ - len_)
            flush();
    }

    int fd_;
    char buf_[2048];
    std::size_t len_ = 0;
    bool ok_ = true;
};

// Rewrites the registry without the registrations of `key` and, when
// `value` is given, with the new registration where the old one stood (or
// at the end).
int rewrite(const Key &key, const int *value)
{
    WriterLock lock;
    if (!lock.held())
        return -1;
    tarn::Fd out(open(kTemp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.get() < 0)
        return -1;
    LineWriter w(out.get());
    bool placed = value == nullptr;
    // A registry that cannot be read whole is left as it is; only a missing
    // one is an empty one.
    tarn::Fd in(open(kFile, O_RDONLY | O_CLOEXEC));
    if (in.get() < 0 && errno != ENOENT)
        return -1;
    if (in.get() >= 0) {
        LineReader r(in.get());
        char line[kLineMax];
        while (r.next(line)) {
            if (!key.matches(line)) {
                w.line(line);
            } else if (!placed) {
                w.line(key, *value);
                placed = true;
            }
        }
        if (r.failed())
            return -1;
    }
    if (!placed)
        w.line(key, *value);
    if (!w.flush() || !out.close_ok() || std::rename(kTemp, kFile) != 0)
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
    tarn::Fd in(open(tarn::vigil::kFile, O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return -1;
    tarn::vigil::LineReader r(in.get());
    char line[tarn::vigil::kLineMax];
    while (r.next(line)) {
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
    tarn::Fd in(open(tarn::vigil::kFile, O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return 0;
    tarn::vigil::LineReader r(in.get());
    char line[tarn::vigil::kLineMax];
    int n = 0;
    while (r.next(line)) {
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
