// Area operations of the link manager: attach the table, find its areas,
// and copy one record out or in under the table lock. An address must be
// the start of a record of the area named, in this process's attachment.
#include "linktab.h"

#include "tarn/export.h"
#include "store.h"

#include <cstdint>
#include <cstring>

namespace tarn::linktab {
namespace {

// A header record is as long as the records after it.
static_assert(sizeof(linktab_ether_head_t) == sizeof(linktab_ether_rec_t));
static_assert(sizeof(linktab_sync_head_t) == sizeof(linktab_sync_ent_t));

// Where a record lies and how long it is; size 0 for an address that is
// not a record of the area.
struct Span {
    uint8_t *at = nullptr;
    std::size_t size = 0;
};

uintptr_t addr_of(const void *p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// Finds `addr` among a header record followed by `count` records, all of
// `size` bytes, starting at `area`.
Span find(void *area, std::size_t size, std::size_t count, void *addr)
{
    uintptr_t first = addr_of(area);
    uintptr_t a = addr_of(addr);
    if (a < first || a >= first + size * count || (a - first) % size != 0)
        return {};
    return {static_cast<uint8_t *>(addr), size};
}

Span ether_span(void *addr)
{
    Table *t = attached();
    if (t == nullptr)
        return {};
    return find(&t->ether, sizeof(linktab_ether_rec_t), 1 + LINKTAB_ETHER_PORTS, addr);
}

Span bp_span(void *addr)
{
    Table *t = attached();
    if (t == nullptr)
        return {};
    return find(t->bp, sizeof(linktab_bp_rec_t), LINKTAB_BP_RECORDS, addr);
}

Span sync_span(void *addr)
{
    Table *t = attached();
    if (t == nullptr)
        return {};
    return find(&t->sync, sizeof(linktab_sync_ent_t), 1 + LINKTAB_SYNC_ENTRIES, addr);
}

int read_record(Span s, void *record)
{
    if (s.size == 0 || record == nullptr)
        return -1;
    Guard guard;
    if (!guard.ok())
        return -1;
    std::memcpy(record, s.at, s.size);
    return 0;
}

// Stores the bytes whose mask byte is 0xFF.
void store_masked(Span s, const void *record, const void *mask)
{
    const uint8_t *src = static_cast<const uint8_t *>(record);
    const uint8_t *sel = static_cast<const uint8_t *>(mask);
    for (std::size_t i = 0; i < s.size; ++i)
        if (sel[i] == 0xFF)
            s.at[i] = src[i];
}

template <typename After>
int write_record(Span s, const void *record, const void *mask, After after)
{
    if (s.size == 0 || record == nullptr || mask == nullptr)
        return -1;
    Guard guard;
    if (!guard.ok())
        return -1;
    store_masked(s, record, mask);
    after(s, static_cast<const uint8_t *>(mask));
    return 0;
}

}  // namespace
}  // namespace tarn::linktab

using namespace tarn::linktab;

TARN_EXPORT void *linktab_whole_open(int mode)
{
    (void)mode;  // every caller opens for reading and writing
    return attach(Open::existing);
}

TARN_EXPORT void *linktab_whole_initopen(void)
{
    return attach(Open::initialise);
}

TARN_EXPORT void *linktab_ether_init(void *base)
{
    Table *t = attached();
    return t != nullptr && base == t ? &t->ether : nullptr;
}

TARN_EXPORT void *linktab_bp_init(void *ether_area)
{
    Table *t = attached();
    return t != nullptr && ether_area == &t->ether ? t->bp : nullptr;
}

TARN_EXPORT void *linktab_linksync_init(void *bp_area)
{
    Table *t = attached();
    return t != nullptr && bp_area == t->bp ? &t->sync : nullptr;
}

TARN_EXPORT int linktab_ether_read(void *addr, void *record)
{
    return read_record(ether_span(addr), record);
}

TARN_EXPORT int linktab_ether_write(void *addr, const void *record, const void *mask)
{
    return write_record(ether_span(addr), record, mask, [](Span, const uint8_t *) {});
}

TARN_EXPORT int linktab_bp_read(void *addr, void *record)
{
    return read_record(bp_span(addr), record);
}

// A stored link state (byte 5) carries over to the state counted for
// dependent ports (byte 3) unless the write stores that byte itself.
TARN_EXPORT int linktab_bp_write(void *addr, const void *record, const void *mask)
{
    return write_record(bp_span(addr), record, mask, [](Span s, const uint8_t *sel) {
        auto *bp = reinterpret_cast<linktab_bp_rec_t *>(s.at);
        if (sel[offsetof(linktab_bp_rec_t, link)] == 0xFF && sel[offsetof(linktab_bp_rec_t, depstate)] != 0xFF)
            bp->depstate = bp->link == 1 ? 1 : 0;
    });
}

TARN_EXPORT int linktab_linksync_read(void *addr, void *record)
{
    return read_record(sync_span(addr), record);
}

TARN_EXPORT int linktab_linksync_write(void *addr, const void *record, const void *mask)
{
    return write_record(sync_span(addr), record, mask, [](Span, const uint8_t *) {});
}

TARN_EXPORT int linktab_close(void)
{
    return detach();
}
