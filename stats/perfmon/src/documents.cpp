// The status and history documents of a maintenance type, printed on
// standard output for the front end.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "segments.h"
#include "tarn/export.h"
#include "tarn/xmlwriter.h"

namespace perfmon {
namespace {

// A copy of a type's descriptor and counter table, taken under the
// directory's semaphore.
struct TypeCopy {
    smtnce_typedesc_t desc;
    smtnce_counter_t *table = nullptr;  // malloc'd
    unsigned slots = 0;
    // Runs on each early error return as well as after printing. The struct owns the table, so a
    // copy made by value would free the same memory twice; it is passed by reference.
    ~TypeCopy() { free(table); }
};

// Fills `out` and returns 0, or returns a negative result with `out` only partly set. The mtype
// must already be in range, which both callers check before they get here.
int copy_type(int m, TypeCopy &out)
{
    const Seg *d = kept_seg(SMTNCE_DIRECTORY);
    if (!d)
        return SMTNCE_ERR_SHM;
    // Held until this function returns, so the documents are printed from the copy without keeping
    // the directory's semaphore during output.
    SegLock lock(d->semid);
    if (!lock.held())
        return SMTNCE_ERR_SHM;
    const Directory dir{d};
    const smtnce_counter_t *t = dir.table(m, &out.slots);
    if (!t)
        return SMTNCE_ERR_SHM;
    out.desc = *dir.desc(m);
    // The extra element keeps the size above zero for a table without slots: malloc(0) may return
    // null, which would be reported as out of memory.
    out.table = static_cast<smtnce_counter_t *>(malloc(sizeof(smtnce_counter_t) * (out.slots + 1)));
    if (!out.table)
        return SMTNCE_ERR_NOMEM;
    memcpy(out.table, t, sizeof(smtnce_counter_t) * out.slots);
    return 0;
}

// The field is an array of `cap` bytes that may be filled to the end without a NUL, hence strnlen.
// The text is escaped because it could hold characters that would break the XML; `tag` is written
// as it is.
void name(FILE *out, const char *tag, const char *field, size_t cap)
{
    fprintf(out, "<%s>", tag);
    tarn::xml::put_escaped(out, std::string_view(field, strnlen(field, cap)));
    fprintf(out, "</%s>", tag);
}

// The cid is the slot number plus one and unused slots are skipped, so cids can have gaps: with
// slots 0 and 2 in use, the lines carry cids 1 and 3.
void counter_lines(FILE *out, const TypeCopy &t)
{
    for (unsigned i = 0; i < t.slots; ++i) {
        const smtnce_counter_t &c = t.table[i];
        if (!(c.flags & SMTNCE_DEF_INUSE))
            continue;
        fprintf(out, "       <counter><cid>%d</cid>", static_cast<int>(i + 1));
        name(out, "grp", c.group, sizeof c.group);
        name(out, "stat", c.statistic, sizeof c.statistic);
        name(out, "index", c.index, sizeof c.index);
        fprintf(out, "</counter>\n");
    }
}

// One row of the history: the counter's sample in each click from the
// newest backwards.
enum class Row { clicks, high, low, lowx, recalcu };

// The caller must hold the segment's semaphore, since the ring is read in place. `rate_field` is
// the counter's `rate` and matters only for the recalcu row.
void history_row(FILE *out, Row row, const Seg &s, unsigned slot, int rate_field)
{
    // Indexed by the value of Row, so the order here must follow the enumerators.
    static constexpr const char *kTags[] = {"clicks", "high", "low", "lowX", "recalcu"};
    const char *tag = kTags[static_cast<int>(row)];
    fprintf(out, "      <%s>", tag);
    const auto *h = static_cast<const smtnce_samplehdr_t *>(s.addr);
    const unsigned clicks = h->clicks;
    unsigned pos = newest_click(*h);
    // Adding `clicks` before taking 1 away keeps the unsigned position from going below zero. With
    // 7 clicks and the newest at 1 the walk is 1, 0, 6, 5, 4, 3, 2. A ring of zero clicks never
    // enters the loop, so there is no division by zero.
    for (unsigned k = 0; k < clicks; ++k, pos = (pos + clicks - 1) % clicks) {
        const smtnce_ringent_t *e = ring_at(s.addr, s.size, pos);
        const smtnce_sample_t *x = sample_at(s.addr, s.size, pos, slot);
        // A sequence number of 0 marks a position without a sampling; the row ends there and is
        // shorter than the ring.
        if (!e || !x || e->seqno == 0)
            break;
        if (k)
            fputc(' ', out);
        // Tested before the valid flag, so a sample that carries both flags prints E, not its
        // stored value.
        if (x->flags & SMTNCE_SAMPLE_FAILED) {
            fputc('E', out);
            continue;
        }
        if (!(x->flags & SMTNCE_SAMPLE_VALID)) {
            fputc('U', out);
            continue;
        }
        switch (row) {
        case Row::clicks: fprintf(out, "%ld:%ld", static_cast<long>(x->sec), static_cast<long>(x->ms)); break;
        case Row::high: fprintf(out, "%lu", static_cast<unsigned long>(x->high)); break;
        case Row::low: fprintf(out, "%lu", static_cast<unsigned long>(x->low)); break;
        case Row::lowx: fprintf(out, "%X", x->low); break;
        case Row::recalcu:
            // The rate is taken against the click before this one. At the oldest click of a full
            // ring that position wraps round to the newest, whose time is not earlier, so
            // rate_kbps gives 0 and the row ends in 0.00.
            if (rate_field == 1) {
                const unsigned older = (pos + clicks - 1) % clicks;
                const smtnce_sample_t *o = sample_at(s.addr, s.size, older, slot);
                fprintf(out, "%.2f", o ? rate_kbps(*x, *o) : 0.0);
            } else if (rate_field > 1) {
                fprintf(out, "0.00");
            } else {
                fputc('U', out);
            }
            break;
        }
    }
    fprintf(out, "</%s>\n", tag);
}

}  // namespace
}  // namespace perfmon

using namespace perfmon;

// Arguments and the copy are checked before the first byte is written, so an error result means
// that nothing was printed.
TARN_EXPORT int libsmtnce_write_status(FILE *out, int mtype)
{
    if (mtype < 1 || mtype > SMTNCE_MTYPES)
        return SMTNCE_ERR_ARGS;
    TypeCopy t;
    if (int r = copy_type(mtype, t))
        return r;
    fprintf(out, "<response>\n <result>OK</result>\n <data>\n   <mtnce>\n");
    fprintf(out, "     <starttime>%ld:%ld</starttime>\n", static_cast<long>(t.desc.start_sec),
           static_cast<long>(t.desc.start_ms));
    fprintf(out, "     <lasttime>%ld:%ld</lasttime>\n", static_cast<long>(t.desc.last_sec),
           static_cast<long>(t.desc.last_ms));
    fprintf(out, "     <counters>\n");
    counter_lines(out, t);
    fprintf(out, "     </counters>\n   </mtnce>\n </data>\n</response>\n");
    fflush(out);
    return 0;
}

TARN_EXPORT int libsmtnce_write_log(FILE *out, int mtype)
{
    if (mtype < 1 || mtype > SMTNCE_MTYPES)
        return SMTNCE_ERR_ARGS;
    TypeCopy t;
    if (int r = copy_type(mtype, t))
        return r;
    const Seg *s = kept_seg(mtype - 1);
    if (!s)
        return SMTNCE_ERR_SHM;
    // Taken after copy_type has let go of the directory, so the two semaphores are not held
    // together here. It stays held through all rows, so that nobody who takes the same semaphore
    // can move the ring between two rows of a counter.
    SegLock lock(s->semid);
    if (!lock.held())
        return SMTNCE_ERR_SHM;
    fprintf(out, "<response>\n <result>OK</result>\n <data>\n  <maintenance>\n   <header>\n");
    fprintf(out, "      <mtype>%d:%s</mtype>\n", mtype, kTypes[mtype - 1].name);
    fprintf(out, "      <counters>\n");
    counter_lines(out, t);
    fprintf(out, "      </counters>\n    </header>\n    <stats>\n");
    for (unsigned i = 0; i < t.slots; ++i) {
        const smtnce_counter_t &c = t.table[i];
        if (!(c.flags & SMTNCE_DEF_INUSE))
            continue;
        fprintf(out, "     <stat><cid>%d</cid>\n", static_cast<int>(i + 1));
        // Each row walks the same clicks from the newest, and E or U takes the place of a missing
        // value, so the nth entry of all five rows belongs to the same sampling.
        history_row(out, Row::clicks, *s, i, c.rate);
        history_row(out, Row::high, *s, i, c.rate);
        history_row(out, Row::low, *s, i, c.rate);
        history_row(out, Row::lowx, *s, i, c.rate);
        history_row(out, Row::recalcu, *s, i, c.rate);
        fprintf(out, "     </stat>\n");
    }
    fprintf(out, "    </stats>\n  </maintenance>\n </data>\n</response>\n");
    fflush(out);
    return 0;
}

TARN_EXPORT int libsmtnce_print_status(int mtype)
{
    return libsmtnce_write_status(stdout, mtype);
}

TARN_EXPORT int libsmtnce_print_log(int mtype)
{
    return libsmtnce_write_log(stdout, mtype);
}
