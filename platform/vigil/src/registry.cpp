// libvigil: registrations kept as a log of text lines.
//
// Every change appends one line: "kind name value" registers (or replaces the
// value), "kind name -" removes. A key's last line says what holds. A
// registration keeps its place when its value is replaced; one made anew
// (first, or after a removal) goes to the end.
//
// Writers append under a shared flock of a lock file beside the log, so a
// change is one write of one line and changes never wait for each other.
// When the log has grown past kCompactMin and past twice its size at the
// last compaction, the writer that finds it so takes the flock exclusively,
// writes the live registrations into a new file (its first line "#vigil
// <size>") and renames it over the log. Readers read without a lock: an
// append is one write of a whole line, and rename makes a compacted log
// appear whole. Lines that start with '#', and a last line without its end,
// are not registrations.
#include "vigil.h"

#include "registry.h"

#include <cctype>
#include <charconv>
#include <cstdint>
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

using tarn::Fd;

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

// The escaped key of one registration, "kind name", with room after it for
// the rest of its log line.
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
};

// The lock file, opened for reading and writing; the directory is made only
// when the file cannot be opened for want of it.
int open_lock_file()
{
    int fd = open(kLock, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 && errno == ENOENT && (mkdir(kDir, 0755) == 0 || errno == EEXIST))
        fd = open(kLock, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    return fd;
}

// The writers' flock on the lock file, held while the object lives (closing
// the file releases it): shared to append, exclusive to compact.
class WriterLock {
public:
    explicit WriterLock(int how) : fd_(open_lock_file()), held_(fd_.get() >= 0 && take(how)) {}
    bool held() const { return held_; }
    // Gives the shared lock up for the exclusive one (not atomically: another
    // writer may compact in between).
    bool make_exclusive() { return take(LOCK_EX); }

private:
    bool take(int how)
    {
        while (flock(fd_.get(), how) != 0)
            if (errno != EINTR)
                return false;
        return true;
    }

    Fd fd_;
    bool held_;
};

// Reads a file line by line through a small buffer, without stdio.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    // The next whole line, without its end, into `line`. Over-long lines are
    // skipped (the library never writes one), and so is a last line without
    // its end: a log's lines all end.
    bool next(char (&line)[kLineMax])
    {
        std::size_t n = 0;
        bool too_long = false;
        for (;;) {
            if (pos_ == len_ && !fill())
                return false;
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

// One line of the log, split in place: the escaped key ("kind name") and the
// value, or a removal.
struct Change {
    std::string_view key;
    bool removal = false;
    int value = 0;

    bool parse(char *line)
    {
        if (line[0] == '#' || line[0] == '\0')
            return false;
        char *blank = std::strchr(line, ' ');
        char *last = blank ? std::strrchr(blank + 1, ' ') : nullptr;
        if (last == nullptr)
            return false;
        key = std::string_view(line, static_cast<std::size_t>(last - line));
        removal = std::strcmp(last + 1, "-") == 0;
        value = removal ? 0 : static_cast<int>(std::strtol(last + 1, nullptr, 10));
        return true;
    }
};

std::size_t hash_of(std::string_view key)
{
    uint32_t h = 2166136261u;
    for (char c : key)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// Makes room for `need` items in a malloc'd array of `cap`, doubling.
template <class T>
bool reserve(T *&items, std::size_t &cap, std::size_t need)
{
    if (need <= cap)
        return true;
    std::size_t n = cap ? cap : 16;
    while (n < need)
        n *= 2;
    void *p = std::realloc(items, n * sizeof(T));
    if (p == nullptr)
        return false;
    items = static_cast<T *>(p);
    cap = n;
    return true;
}

}  // namespace

Registrations::~Registrations()
{
    std::free(entries_);
    std::free(keys_);
    std::free(slots_);
}

std::size_t Registrations::slot_of(std::string_view key) const
{
    std::size_t s = hash_of(key) & (slots_cap_ - 1);
    while (slots_[s] != 0 && key_of(entries_[slots_[s] - 1]) != key)
        s = (s + 1) & (slots_cap_ - 1);
    return s;
}

std::size_t Registrations::find(std::string_view key) const
{
    if (slots_cap_ == 0)
        return kNone;
    const std::size_t s = slots_[slot_of(key)];
    return s != 0 ? s - 1 : kNone;
}

void Registrations::index(std::size_t i)
{
    slots_[slot_of(key_of(entries_[i]))] = i + 1;
}

bool Registrations::grow_index()
{
    const std::size_t n = slots_cap_ ? 2 * slots_cap_ : 64;
    auto *slots = static_cast<std::size_t *>(std::calloc(n, sizeof(std::size_t)));
    if (slots == nullptr)
        return false;
    std::free(slots_);
    slots_ = slots;
    slots_cap_ = n;
    // In log order, so that a key's last entry holds its slot.
    for (std::size_t i = 0; i < count_; ++i)
        index(i);
    return true;
}

bool Registrations::append(std::string_view key, int value)
{
    if (!reserve(entries_, entries_cap_, count_ + 1) || !reserve(keys_, keys_cap_, keys_len_ + key.size()) ||
        (2 * (count_ + 1) > slots_cap_ && !grow_index()))
        return false;
    std::memcpy(keys_ + keys_len_, key.data(), key.size());
    entries_[count_] = Entry{keys_len_, key.size(), value, false};
    keys_len_ += key.size();
    index(count_++);
    return true;
}

bool Registrations::read(int fd)
{
    LineReader r(fd);
    char line[kLineMax];
    Change c;
    while (r.next(line)) {
        if (!c.parse(line))
            continue;
        const std::size_t at = find(c.key);
        if (c.removal) {
            if (at != kNone)
                entries_[at].removed = true;
        } else if (at != kNone && !entries_[at].removed) {
            entries_[at].value = c.value;
        } else if (!append(c.key, c.value)) {
            return false;
        }
    }
    return !r.failed();
}

bool Registrations::read()
{
    Fd in(open(kFile, O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return errno == ENOENT;
    return read(in.get());
}

namespace {

// Writes one log line, key, tail and end, at `out` (the key may already be
// there); answers its length.
std::size_t put_line(char *out, std::string_view key, const char *tail)
{
    const std::size_t t = std::strlen(tail);
    std::memmove(out, key.data(), key.size());
    std::memcpy(out + key.size(), tail, t);
    out[key.size() + t] = '\n';
    return key.size() + t + 1;
}

// Writes through a small buffer; remembers whether every write went whole.
class LineWriter {
public:
    explicit LineWriter(int fd) : fd_(fd) {}

    void line(std::string_view key, const char *tail)
    {
        if (key.size() + std::strlen(tail) + 1 > sizeof buf_ - len_)
            flush();
        const std::size_t n = put_line(buf_ + len_, key, tail);
        len_ += n;
        total_ += n;
    }
    bool flush()
    {
        if (len_ > 0)
            ok_ = ok_ && tarn::daemon::write_all(fd_, buf_, len_);
        len_ = 0;
        return ok_;
    }
    // Bytes of all the lines given so far.
    std::size_t total() const { return total_; }

private:
    static_assert(kLineMax + 16 <= 2048, "a whole line fits the buffer");

    int fd_;
    char buf_[2048];
    std::size_t len_ = 0;
    std::size_t total_ = 0;
    bool ok_ = true;
};

// " <value>" or " -", for a log line.
struct Tail {
    char text[16] = " -";
    explicit Tail(const int *value)
    {
        if (value != nullptr)
            *std::to_chars(text + 1, text + sizeof text - 1, *value).ptr = '\0';
    }
};

// The log's size at its last compaction, from its first line; 0 for a log
// never compacted.
off_t compacted_size(int fd)
{
    char head[32] = {};
    const ssize_t n = pread(fd, head, sizeof head - 1, 0);
    if (n <= 0 || std::strncmp(head, "#vigil ", 7) != 0)
        return 0;
    return static_cast<off_t>(std::strtoll(head + 7, nullptr, 10));
}

// Whether the log open at `fd`, of `size` bytes, is worth compacting; its
// first line is read only when it is large.
bool worth_compacting(int fd, off_t size)
{
    return size > kCompactMin && size > 2 * compacted_size(fd);
}

// Writes the live registrations into a new log and renames it over the old
// one. The caller holds the flock exclusively; the log is checked again, as
// another writer may have compacted it first.
void compact()
{
    Fd in(open(kFile, O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (in.get() < 0 || fstat(in.get(), &st) != 0 || !worth_compacting(in.get(), st.st_size))
        return;
    Registrations live;
    if (!live.read(in.get()))
        return;
    Fd out(open(kTemp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.get() < 0)
        return;
    // The size goes into the first line, which is written last, in place of a
    // placeholder of its width.
    LineWriter w(out.get());
    w.line("#vigil 0000000000", "");
    live.each([&](std::string_view key, int value) { w.line(key, Tail(&value).text); });
    char head[19];
    std::snprintf(head, sizeof head, "#vigil %010zu\n", w.total());
    if (w.flush() && pwrite(out.get(), head, 18, 0) == 18 && out.close_ok())
        std::rename(kTemp, kFile);
}

// Appends the change of `key`: its new value, or its removal when `value` is
// null; then compacts the log when it has grown enough.
int append(Key &key, const int *value)
{
    WriterLock lock(LOCK_SH);
    if (!lock.held())
        return -1;
    Fd log(open(kFile, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (log.get() < 0)
        return -1;
    // The line is made in the key's own buffer: a second one would take
    // another page of stack.
    const Tail tail(value);
    static_assert(4 * (kKindMax + kNameMax) + 1 + sizeof tail.text + 1 <= sizeof key.text);
    if (!tarn::daemon::write_all(log.get(), key.text, put_line(key.text, {key.text, key.len}, tail.text)))
        return -1;
    const off_t size = lseek(log.get(), 0, SEEK_END);
    const bool grown = worth_compacting(log.get(), size);
    if (!log.close_ok())
        return -1;
    if (grown && lock.make_exclusive())
        compact();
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
    return tarn::vigil::append(key, &value);
}

TARN_EXPORT int vigil_unregister(const char *kind, const char *name)
{
    Key key;
    if (!key.make(kind, name))
        return -1;
    return tarn::vigil::append(key, nullptr);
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
    tarn::vigil::Change c;
    bool found = false;
    int held = 0;
    while (r.next(line)) {
        if (c.parse(line) && c.key == std::string_view(key.text, key.len)) {
            found = !c.removal;
            held = c.value;
        }
    }
    if (!found)
        return -1;
    *value = held;
    return 0;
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
    tarn::vigil::Registrations live;
    live.read();
    int n = 0;
    live.each([&](std::string_view key, int value) {
        char line[tarn::vigil::kLineMax];
        std::memcpy(line, key.data(), key.size());
        line[key.size()] = '\0';
        char *name = std::strchr(line, ' ');
        *name++ = '\0';
        unescape(line);
        if (std::strcmp(line, kind) != 0)
            return;
        unescape(name);
        visit(name, value, ctx);
        n++;
    });
    return n;
}
