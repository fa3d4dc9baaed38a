// The status and log documents and the CSV export, read from histlogd's
// segments: the descriptors and tables copied under segment 0's semaphore,
// then the listed clicks read under the log segment's own.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/shm.h>
#include <unistd.h>

#include "internal.h"
#include "tarn/export.h"
#include "tarn/xmlwriter.h"

namespace histlog {
namespace {

// A document grown in the heap; a failed allocation marks it, and the
// command then answers -6.
class Doc {
public:
    ~Doc() { free(buf_); }
    // The NUL written after the text is counted by room, so buf_ stays a C string. After a failed
    // allocation the call does nothing, and callers need no check before finish.
    void add(const char *s, size_t n)
    {
        if (!room(n))
            return;
        memcpy(buf_ + len_, s, n);
        len_ += n;
        buf_[len_] = 0;
    }
    void add(const char *s) { add(s, strlen(s)); }
    // Formats into a 512-byte line first, so one call adds at most 511 characters and anything
    // longer is cut.
    void addf(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        char line[512];
        va_list ap;
        va_start(ap, fmt);
        const int n = vsnprintf(line, sizeof line, fmt, ap);
        va_end(ap);
        if (n > 0)
            add(line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
    }
    // A name as every answer writes text: escaped.
    void add_escaped(const char *s, size_t n)
    {
        char out[SLOG_NAME_INDEX * 6 + 8];
        tarn::xml::Sink sink(out, sizeof out);
        tarn::xml::put_escaped(sink, std::string_view(s, n));
        add(out, sink.size());
    }
    bool failed() const { return failed_; }
    // Hands the text over (null when it failed).
    char *release()
    {
        if (failed_ || !room(0))
            return nullptr;
        char *b = buf_;
        buf_ = nullptr;
        return b;
    }

private:
    // Grows by doubling from 4096 and counts one byte beyond the text for the NUL: with 4000 bytes
    // held, adding 96 needs 4097 and moves to 8192. When realloc fails the old block stays in buf_
    // for the destructor to free.
    bool room(size_t n)
    {
        if (failed_)
            return false;
        if (len_ + n + 1 <= cap_)
            return true;
        size_t cap = cap_ ? cap_ : 4096;
        while (cap < len_ + n + 1)
            cap *= 2;
        char *b = static_cast<char *>(realloc(buf_, cap));
        if (!b) {
            failed_ = true;
            return false;
        }
        buf_ = b;
        cap_ = cap;
        return true;
    }
    char *buf_ = nullptr;
    size_t len_ = 0, cap_ = 0;
    bool failed_ = false;
};

struct Tm {
    int y, mo, d, h, mi, s;
};

// A log's 32-bit seconds in local time, as 64-bit time on every target.
Tm local(uint32_t sec)
{
    const time_t t = static_cast<time_t>(sec);
    struct tm tm;
    if (!localtime_r(&t, &tm))
        memset(&tm, 0, sizeof tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// The length of a field's text (it may fill the field without a NUL).
size_t field_len(const char *f, size_t cap)
{
    const void *z = memchr(f, 0, cap);
    return z ? static_cast<size_t>(static_cast<const char *>(z) - f) : cap;
}

// Indexed by the unit number 0 to 5, as is kUnitSeconds below, so the two must keep the same
// order. A month counts as 31 days: 31 * 86400 = 2678400.
constexpr const char *kUnits[] = {"second", "minute", "hour", "day", "week", "month"};
constexpr uint64_t kUnitSeconds[] = {1, 60, 3600, 86400, 604800, 2678400};

void counter_line(Doc &doc, int cid, const slog_counter_t &c)
{
    doc.add("      <counter>\n");
    doc.addf("       <cid>%d</cid>", cid);
    doc.add("<grp>");
    doc.add_escaped(c.group, field_len(c.group, sizeof c.group));
    doc.add("</grp><stat>");
    // The statistic without its short-log suffix: cut at the first "_sl".
    size_t n = field_len(c.statistic, sizeof c.statistic);
    for (size_t i = 0; i + 3 <= n; ++i)
        if (memcmp(c.statistic + i, "_sl", 3) == 0) {
            n = i;
            break;
        }
    doc.add_escaped(c.statistic, n);
    doc.add("</stat><index>");
    // The index with its first ":" shown as "/".
    char index[SLOG_NAME_INDEX];
    const size_t m = field_len(c.index, sizeof c.index);
    memcpy(index, c.index, m);
    if (char *colon = static_cast<char *>(memchr(index, ':', m)))
        *colon = '/';
    doc.add_escaped(index, m);
    doc.add("</index>\n");
    doc.add("      </counter>\n");
}

// Bits run from the top of each word: slot 0 is 0x80000000 of set[0], slot 33 is 0x40000000 of
// set[1]. The test against 64 guards the two-word array and must stay first.
bool selected(const uint32_t set[2], uint32_t slot)
{
    return slot < 64 && (set[slot / 32] & (1u << (31 - slot % 32)));
}

// A start time of zero in both parts leaves both elements empty, whatever last_sec holds.
void time_lines(Doc &doc, const slog_desc_t &d)
{
    if (d.start_sec != 0 || d.start_usec != 0) {
        const Tm s = local(d.start_sec), r = local(d.last_sec);
        doc.addf("     <starttime>%04d/%02d/%02d/%02d:%02d:%02d</starttime>\n", s.y, s.mo, s.d, s.h, s.mi, s.s);
        doc.addf("     <recenttime>%04d/%02d/%02d/%02d:%02d:%02d</recenttime>\n", r.y, r.mo, r.d, r.h, r.mi,
                 r.s);
    } else {
        doc.add("     <starttime></starttime>\n");
        doc.add("     <recenttime></recenttime>\n");
    }
}

const char *log_tag(int which) { return which == 0 ? "longlog" : "shortlog"; }

// The short log counts as running only when its flag is set in both descriptors, the long log's
// and its own; the long log needs just the one flag.
bool running(const Control &c, int which)
{
    if (which == 0)
        return c.ll.flags & SLOG_FLAG_LL_RUNNING;
    return (c.ll.flags & SLOG_FLAG_SL_RUNNING) && (c.sl.flags & SLOG_FLAG_SL_RUNNING);
}

void close_response(Doc &doc, int which)
{
    doc.addf("   </%s>\n", log_tag(which));
    doc.add(" </data>\n");
    doc.add(" <result>OK</result>\n");
    doc.add("</response>\n");
}

// Any allocation failure met while the text grew surfaces here as SLOG_ERR_NOMEM. Otherwise the
// caller owns the text and gives it back through libslog_free.
int finish(Doc &doc, char **out)
{
    *out = doc.release();
    return *out ? 0 : SLOG_ERR_NOMEM;
}

// One listed value: its text and, when numeric, its number.
struct Value {
    char text;    // 'E', 'U', or 0 for a number
    double number;
};

double value64(const slog_sample_t &s) { return double(s.high) * 4294967296.0 + double(s.low); }

// The rate of a slot at `pos` against the click one ring position older,
// in kilobits per second.
double rate(const LogView &v, uint32_t pos, uint32_t slot)
{
    const uint32_t old = v.older(pos);
    const slog_sample_t *n = v.sample(pos, slot), *o = v.sample(old, slot);
    const slog_ringent_t *en = v.entry(pos), *eo = v.entry(old);
    if (!n || !o || !en || !eo)
        return 0;
    const auto good = [](const slog_sample_t *s) {
        return (s->flags & SLOG_SAMPLE_VALID) && !(s->flags & SLOG_SAMPLE_FAILED);
    };
    if (!good(n) || !good(o))
        return 0;
    if ((en->sec == 0 && en->usec == 0) || (eo->sec == 0 && eo->usec == 0))
        return 0;
    int64_t ds = int64_t{en->sec} - int64_t{eo->sec};
    int64_t dus = int64_t{en->usec} - int64_t{eo->usec};
    // Clicks stamped in the same second give 0, whatever their microseconds. So does the oldest
    // click of a full ring: its older neighbour by position is the newest click, which is not
    // earlier in time.
    if (ds <= 0)
        return 0;
    // Borrow a second when the microseconds run backwards: 12.250000 less 10.750000 starts as ds 2
    // and dus -500000 and becomes 1 and 500000, which is 1500 ms.
    if (dus < 0) {
        dus += 1000000;
        ds -= 1;
    }
    const int64_t ms = ds * 1000 + dus / 1000;
    if (ms == 0)
        return 0;
    // Times 8 turns bytes into bits, and bits per millisecond equal kilobits per second: a growth
    // of 3000 over 1500 ms gives 24000 / 1500 = 16.
    return (value64(*n) - value64(*o)) * 8 / double(ms);
}

// The order of the tests decides the answer: a sample not marked valid is U even if it is also
// marked failed. For numbers, a c.rate of 1 gives the rate against the older click, a larger one
// gives 0, and otherwise the raw count is shown.
Value value_at(const LogView &v, uint32_t pos, uint32_t slot, const slog_counter_t &c)
{
    const slog_sample_t *s = v.sample(pos, slot);
    if (!s || !(s->flags & SLOG_SAMPLE_VALID))
        return {'U', 0};
    if (s->flags & SLOG_SAMPLE_FAILED)
        return {'E', 0};
    if (c.rate > 0)
        return {0, c.rate == 1 ? rate(v, pos, slot) : 0.0};
    return {0, value64(*s)};
}

// What a listing needs: the arguments checked, the descriptors, the
// selection.
struct Listing {
    int which;
    Control ctl;
    uint32_t set[2];
    // table is one of ctl's malloc'd copies and is gone after free_listing. desc points at a
    // member inside this same object, so a copied Listing would still point into the first one.
    const slog_counter_t *table;
    uint32_t slots;
    const slog_desc_t *desc;
    int scale, unit;
    char begin[25];
    // The listed clicks, newest first.
    uint32_t *pos;
    uint32_t n;
};

void free_listing(Listing &l)
{
    free_control(l.ctl);
    free(l.pos);
    l.pos = nullptr;
}

// Checks the arguments before touching shared memory, then copies the control segment and checks
// the ids against the copy. The Listing is zeroed first, so free_listing works after any failure,
// and callers must call it because the tables may already be held.
int prepare(Listing &l, int which, const char *list, int scale, int unit, const char *begin)
{
    memset(&l, 0, sizeof l);
    l.which = which;
    if (scale <= 0 || unit < 0 || unit > 5 || !list || !begin)
        return SLOG_ERR_ARGS;
    int count = 0;
    if (libslog_split_cID_list(l.set, &count, list) < 0)
        return SLOG_ERR_ARGS;
    if (count == 0)
        return SLOG_ERR_CID;
    l.scale = scale;
    l.unit = unit;
    snprintf(l.begin, sizeof l.begin, "%s", begin);
    const int r = read_control(l.ctl);
    if (r != 0)
        return r;
    if (which == 0 && !(l.ctl.ll.flags & SLOG_FLAG_CREATED))
        return SLOG_ERR_NOLOG;
    l.desc = which == 0 ? &l.ctl.ll : &l.ctl.sl;
    l.table = which == 0 ? l.ctl.ll_table : l.ctl.sl_table;
    l.slots = which == 0 ? l.ctl.ll_slots : l.ctl.sl_slots;
    // One requested id without a counter in use refuses the whole list. The slot is compared first
    // because the table has only l.slots entries.
    for (uint32_t slot = 0; slot < 64; ++slot)
        if (selected(l.set, slot) && (slot >= l.slots || !(l.table[slot].flags & SLOG_DEF_INUSE)))
            return SLOG_ERR_CID;
    return 0;
}

// The weekly and monthly segments serve only the long log, and only when the descriptor's field
// for them is above 0. Otherwise week and month listings read the plain long log.
int segment_of(const Listing &l)
{
    if (l.which != 0)
        return SLOG_SEG_SHORT;
    if (l.unit == 4 && l.desc->weekly > 0)
        return SLOG_SEG_WEEKLY;
    if (l.unit == 5 && l.desc->monthly > 0)
        return SLOG_SEG_MONTHLY;
    return SLOG_SEG_LONG;
}

// Picks the listed clicks (step 5 and 6 of the listing): 0, -18 or -17.
int pick(Listing &l, const LogView &v, unsigned long end)
{
    const slog_loghdr_t *h = v.hdr();
    // This test must precede newest and older, which step back from current or wrap to clicks - 1;
    // with zero clicks that would be 4294967295.
    if (h->clicks == 0 || h->count == 0 || h->current >= h->clicks)
        return SLOG_ERR_EMPTY;
    uint32_t start = v.newest();
    const slog_ringent_t *e = v.entry(start);
    // An emptied log keeps its write count: its newest click is empty.
    if (!e || e->seqno == 0)
        return SLOG_ERR_EMPTY;
    // An end of 0 starts at the newest click. Otherwise start walks back to the first click
    // stamped at or before end: with clicks at 300, 200 and 100 and an end of 250 it stops at 200.
    if (end != 0) {
        bool found = false;
        for (uint32_t k = 0; k < h->clicks; ++k, start = v.older(start)) {
            e = v.entry(start);
            if (!e || e->seqno == 0)
                break;
            if (uint64_t{e->sec} <= uint64_t{end}) {
                found = true;
                break;
            }
        }
        if (!found)
            return SLOG_ERR_INTERVAL;
    }
    const slog_ringent_t *s = v.entry(start);
    const int64_t period = int64_t(uint64_t(l.scale) * kUnitSeconds[l.unit] > uint64_t{INT64_MAX / 2}
                                       ? INT64_MAX / 2
                                       : int64_t(uint64_t(l.scale) * kUnitSeconds[l.unit]));
    // The window reaches one period back, limit included: scale 2 with unit 1 is 120 seconds, so a
    // start click at 1000 lists clicks down to 880. A start click stamped 0 sets no time limit.
    const int64_t lower = s->sec == 0 ? 0 : int64_t{s->sec} - period;
    l.pos = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * h->clicks));
    if (!l.pos)
        return SLOG_ERR_NOMEM;
    uint32_t p = start;
    for (uint32_t k = 0; k < h->clicks; ++k, p = v.older(p)) {
        e = v.entry(p);
        if (!e || e->seqno == 0 || int64_t{e->sec} < lower)
            break;
        // Sequence numbers must stay below the start's. When end moved the start back from the
        // newest click, stepping past the oldest entry wraps to clicks newer than the start, and
        // the listing ends there.
        if (k > 0 && e->seqno >= s->seqno)
            break;
        l.pos[l.n++] = p;
    }
    return 0;
}

void header_counters(Doc &doc, const Listing &l)
{
    doc.add("     <counters>\n");
    for (uint32_t slot = 0; slot < l.slots && slot < 64; ++slot)
        if (selected(l.set, slot) && (l.table[slot].flags & SLOG_DEF_INUSE))
            counter_line(doc, static_cast<int>(slot + 1), l.table[slot]);
    doc.add("     </counters>\n");
}

void scale_line(Doc &doc, const Listing &l)
{
    doc.addf("     <scale_val>%d</scale_val><scale_unit>%s</scale_unit><begin>", l.scale, kUnits[l.unit]);
    doc.add_escaped(l.begin, strlen(l.begin));
    doc.add("</begin>\n");
}

// Attaches the listing's segment and runs `body` with its semaphore held:
// body's result, or -4.
template <class F>
int with_log(const Listing &l, F body)
{
    slog_shm_t *s = libslog_shm_attach(segment_of(l), 1);
    if (!s)
        return SLOG_ERR_SHM;
    // The size comes from the kernel, not from the segment's own header, because LogView measures
    // offsets against it. A segment too small for the header is refused here, since hdr() reads
    // without a check.
    struct shmid_ds ds;
    if (shmctl(s->shmid, IPC_STAT, &ds) != 0 || ds.shm_segsz < sizeof(slog_loghdr_t) ||
        libslog_semLock(s, 1) != 0) {
        libslog_shm_detach(s);
        return SLOG_ERR_SHM;
    }
    const LogView v{static_cast<const char *>(s->addr), ds.shm_segsz};
    const int r = body(v);
    libslog_semULock(s, 1);
    libslog_shm_detach(s);
    return r;
}

// Values follow the order of l.pos, so the n-th value of a counter belongs to the n-th timestamp.
// Must run inside with_log, while the segment is mapped and locked.
void write_values(Doc &doc, const Listing &l, const LogView &v)
{
    doc.add("    <stats>\n");
    for (uint32_t slot = 0; slot < l.slots && slot < 64; ++slot) {
        if (!selected(l.set, slot) || !(l.table[slot].flags & SLOG_DEF_INUSE))
            continue;
        doc.add("     <stat>\n");
        doc.addf("      <cid>%d</cid>\n", static_cast<int>(slot + 1));
        doc.add("      <val>");
        double max = 0, min = -1;
        bool took_min = false;
        char prev = 0;
        for (uint32_t i = 0; i < l.n; ++i) {
            const Value x = value_at(v, l.pos[i], slot, l.table[slot]);
            if (i)
                doc.add(" ");
            if (x.text) {
                doc.add(&x.text, 1);
            } else {
                doc.addf("%.0f", x.number);
                if (x.number > max)
                    max = x.number;
                // A value of 0 or less directly after an E or U does not count for the minimum.
                // The list 5 U 0 3 passes over the 0 and gives max 5 and min 3, while 5 0 3 gives
                // min 0.
                const bool after_gap = i > 0 && prev != 0;
                if (!(after_gap && x.number <= 0) && (min < 0 || x.number < min)) {
                    min = x.number;
                    took_min = true;
                }
            }
            prev = x.text;
        }
        // No value was taken for the minimum, so the -1 that marks this must not reach the answer.
        if (!took_min)
            max = min = 0;
        doc.add("</val>\n");
        doc.addf("      <maxval>%.0f</maxval><minval>%.0f</minval>\n", max, min);
        doc.add("     </stat>\n");
    }
    doc.add("    </stats>\n");
}

}  // namespace
}  // namespace histlog

using namespace histlog;

TARN_EXPORT void libslog_free(char *doc)
{
    free(doc);
}

// Works from read_control's copy alone, so no semaphore is held while the text is built. Only the
// long log has to have been created first.
TARN_EXPORT int libslog_status_document(int which, char **out)
{
    *out = nullptr;
    if (which != 0 && which != 1)
        return SLOG_ERR_ARGS;
    Control c;
    int r = read_control(c);
    if (r != 0)
        return r;
    if (which == 0 && !(c.ll.flags & SLOG_FLAG_CREATED)) {
        free_control(c);
        return SLOG_ERR_NOLOG;
    }
    const slog_desc_t &d = which == 0 ? c.ll : c.sl;
    const slog_counter_t *t = which == 0 ? c.ll_table : c.sl_table;
    const uint32_t slots = which == 0 ? c.ll_slots : c.sl_slots;
    Doc doc;
    doc.add("<response>\n");
    doc.add(" <data>\n");
    doc.addf("   <%s>\n", log_tag(which));
    doc.add(running(c, which) ? "     <sts>start</sts>\n" : "     <sts>stop</sts>\n");
    doc.addf("     <interval>%d</interval>\n", static_cast<int>(d.interval));
    time_lines(doc, d);
    doc.add("     <counters>\n");
    for (uint32_t slot = 0; slot < slots; ++slot)
        if (t[slot].flags & SLOG_DEF_INUSE)
            counter_line(doc, static_cast<int>(slot + 1), t[slot]);
    doc.add("     </counters>\n");
    close_response(doc, which);
    free_control(c);
    return finish(doc, out);
}

// The header is written from the copied descriptors, the timestamps and values under the log's
// semaphore. When pick or the attach fails, the half-built text goes with doc and only the code is
// returned.
TARN_EXPORT int libslog_log_document(int which, const char *list, int scale, int unit, unsigned long end,
                                     const char *begin, char **out)
{
    *out = nullptr;
    Listing l;
    int r = prepare(l, which, list, scale, unit, begin);
    if (r != 0) {
        free_listing(l);
        return r;
    }
    Doc doc;
    doc.add("<response>\n");
    doc.add(" <data>\n");
    doc.addf("   <%s>\n", log_tag(l.which));
    doc.add("    <header>\n");
    header_counters(doc, l);
    scale_line(doc, l);
    doc.add("    </header>\n");
    r = with_log(l, [&](const LogView &v) {
        const int p = pick(l, v, end);
        if (p != 0)
            return p;
        doc.add("    <timestamp>");
        for (uint32_t i = 0; i < l.n; ++i) {
            const Tm t = local(v.entry(l.pos[i])->sec);
            doc.addf(i ? " %04d/%02d/%02d/%02d:%02d:%02d" : "%04d/%02d/%02d/%02d:%02d:%02d", t.y, t.mo, t.d, t.h,
                     t.mi, t.s);
        }
        doc.add("</timestamp>\n");
        write_values(doc, l, v);
        return 0;
    });
    free_listing(l);
    if (r != 0)
        return r;
    close_response(doc, which == 0 ? 0 : 1);
    return finish(doc, out);
}

namespace {

// The export's rows into a new file beside `file`, renamed over it when
// whole: 0 and the rows written, or a negative result with nothing left.
int write_csv(const Listing &l, const LogView &v, const char *file, const char *sep, int &rows)
{
    char tmp[4096];
    // The temporary name lies in the target's directory, so the rename stays on one file system
    // and replaces the target in one step. The process id keeps two processes apart.
    int n = snprintf(tmp, sizeof tmp, "%s.%d.tmp", file, static_cast<int>(getpid()));
    if (n < 0 || n >= static_cast<int>(sizeof tmp))
        return SLOG_ERR_ARGS;
    const int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return SLOG_ERR_WRITE;
    FILE *f = fdopen(fd, "w");
    if (!f) {
        close(fd);
        unlink(tmp);
        return SLOG_ERR_NOMEM;
    }
    rows = 0;
    for (uint32_t i = 0; i < l.n; ++i) {
        const uint32_t pos = l.pos[i];
        const Tm t = local(v.entry(pos)->sec);
        fprintf(f, "%d%s%04d/%02d/%02d %02d:%02d:%02d", ++rows, sep, t.y, t.mo, t.d, t.h, t.mi, t.s);
        for (uint32_t slot = 0; slot < l.slots && slot < 64; ++slot) {
            if (!selected(l.set, slot) || !(l.table[slot].flags & SLOG_DEF_INUSE))
                continue;
            const Value x = value_at(v, pos, slot, l.table[slot]);
            if (x.text)
                fprintf(f, "%s%c", sep, x.text);
            else
                fprintf(f, "%s%.0f", sep, x.number);
        }
        fputc('\n', f);
    }
    // Write errors stick to the stream, so one test after the loop covers all the prints. In the
    // next condition fclose stands first so that it runs even when ok is false, and the rename
    // comes only after a good close.
    const bool ok = !ferror(f) && fflush(f) == 0;
    if (fclose(f) != 0 || !ok || rename(tmp, file) != 0) {
        unlink(tmp);
        return SLOG_ERR_WRITE;
    }
    return 0;
}

}  // namespace

// Selects clicks as libslog_log_document does, but the values go to the file and the answer
// carries only the header and the number of rows. That number is 0 unless write_csv ran.
TARN_EXPORT int libslog_csv_export(int which, const char *list, int scale, int unit, unsigned long end,
                                   const char *begin, const char *file, const char *sep, char **out)
{
    *out = nullptr;
    if (!file || !*file || !sep)
        return SLOG_ERR_ARGS;
    Listing l;
    int r = prepare(l, which, list, scale, unit, begin);
    if (r != 0) {
        free_listing(l);
        return r;
    }
    int rows = 0;
    // The file is written with the log's semaphore held, because write_csv reads the samples
    // straight from the mapping.
    r = with_log(l, [&](const LogView &v) {
        const int p = pick(l, v, end);
        return p != 0 ? p : write_csv(l, v, file, sep, rows);
    });
    if (r != 0) {
        free_listing(l);
        return r;
    }
    Doc doc;
    doc.add("<response>\n");
    doc.add(" <data>\n");
    doc.addf("   <%s>\n", log_tag(l.which));
    doc.add("    <header>\n");
    doc.add(running(l.ctl, l.which) ? "     <sts>start</sts>\n" : "     <sts>stop</sts>\n");
    doc.addf("     <interval>%d</interval>\n", static_cast<int>(l.desc->interval));
    time_lines(doc, *l.desc);
    scale_line(doc, l);
    header_counters(doc, l);
    doc.addf("     <lognumber>%d</lognumber>\n", rows);
    doc.add("    </header>\n");
    close_response(doc, l.which == 0 ? 0 : 1);
    free_listing(l);
    return finish(doc, out);
}
