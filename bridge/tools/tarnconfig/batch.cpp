#include "batch.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "invocation.h"
#include "tarn/fd.h"
#include "tarnfdb_sentence.h"

namespace tarnconfig {

namespace {

/* A line of kBatchLineMax bytes has at most this many words. */
constexpr size_t kWordsMax = kBatchLineMax / 2 + 1;

bool blank(char c) { return c == ' ' || c == '\t'; }

/* The lines of a descriptor, read in blocks into a buffer that holds the
 * longest line and a block more. */
class Lines {
public:
    explicit Lines(int fd) : fd_(fd) {}

    enum class Got { Line, End, TooLong, ReadError };

    /* The next line (its newline replaced by a NUL) in `line`, `len` bytes;
     * the last line of a file may lack its newline. */
    Got next(char *&line, size_t &len)
    {
        for (;;) {
            if (char *nl = static_cast<char *>(memchr(buf_ + start_, '\n', fill_ - start_))) {
                line = buf_ + start_;
                len = static_cast<size_t>(nl - line);
                *nl = '\0';
                start_ += len + 1;
                return len > kBatchLineMax ? Got::TooLong : Got::Line;
            }
            if (fill_ - start_ > kBatchLineMax)
                return Got::TooLong;
            if (eof_) {
                if (fill_ == start_)
                    return Got::End;
                line = buf_ + start_;
                len = fill_ - start_;
                line[len] = '\0';
                start_ = fill_;
                return Got::Line;
            }
            memmove(buf_, buf_ + start_, fill_ - start_);
            fill_ -= start_;
            start_ = 0;
            ssize_t n;
            do {
                n = read(fd_, buf_ + fill_, sizeof buf_ - 1 - fill_);
            } while (n < 0 && errno == EINTR);
            if (n < 0)
                return Got::ReadError;
            if (n == 0)
                eof_ = true;
            fill_ += static_cast<size_t>(n);
        }
    }

private:
    int fd_;
    bool eof_ = false;
    size_t start_ = 0;                /* first byte not yet handed out */
    size_t fill_ = 0;                 /* bytes in the buffer */
    char buf_[2 * kBatchLineMax + 2]; /* the longest line, a NUL, a block */
};

/* Splits `line` in place into words after `argv[0]`; answers the count of
 * argv entries, 1 for a line without words or a comment line. */
int split(char *line, const char **argv)
{
    int argc = 1;
    for (char *p = line; *p;) {
        while (blank(*p))
            *p++ = '\0';
        if (!*p)
            break;
        if (argc == 1 && *p == '#')
            break;
        argv[argc++] = p;
        while (*p && !blank(*p))
            p++;
    }
    argv[argc] = nullptr;
    return argc;
}

} // namespace

int run_batch(const char *path, const char *program, FILE *out, FILE *err)
{
    const bool standard_input = strcmp(path, "-") == 0;
    const char *name = standard_input ? "standard input" : path;
    tarn::Fd own(standard_input ? -1 : open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!standard_input && own.get() < 0) {
        fprintf(err, "tarnconfig: cannot open %s: %s\n", name, strerror(errno));
        return 1;
    }
    Lines lines(standard_input ? STDIN_FILENO : own.get());
    const char *argv[kWordsMax + 2];
    argv[0] = program;
    for (unsigned number = 1;; number++) {
        char *line;
        size_t len;
        const Lines::Got got = lines.next(line, len);
        if (got == Lines::Got::End)
            return 0;
        if (got == Lines::Got::ReadError) {
            fprintf(err, "tarnconfig: cannot read %s at line %u: %s\n", name, number, strerror(errno));
            return 1;
        }
        if (got == Lines::Got::TooLong) {
            fprintf(err, "tarnconfig: %s: line %u is longer than %zu bytes\n", name, number, kBatchLineMax);
            return 1;
        }
        if (memchr(line, '\0', len)) {
            fprintf(err, "tarnconfig: %s: line %u holds a NUL byte\n", name, number);
            return 1;
        }
        const int argc = split(line, argv);
        if (argc == 1)
            continue;
        tarnfdb_begin_sentence();
        run(argc, argv, out);
        tarnfdb_end_sentence();
        fflush(out);
    }
}

} // namespace tarnconfig
