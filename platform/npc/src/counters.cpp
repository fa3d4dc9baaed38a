// The counter store: each family's words in the segment, by key, and the
// test interface that sets and reads them (npsim_counter_*).

#include "counters.h"

// A pair's record is 28 bytes: the 16-bit VID and port, then six 32-bit words from byte 4. The
// asserts below chain the blocks end to end, so padding or a reordered member breaks the build
// instead of silently shifting the segment's layout.
static_assert(sizeof(npsim_pv_counters_t) == 28);
static_assert(offsetof(npsim_pv_counters_t, words) == 4);
static_assert(offsetof(npsim_counters_t, port) == 4 * NPSIM_ETHERS * NPSIM_ETHER_WORDS);
static_assert(offsetof(npsim_counters_t, l3) == offsetof(npsim_counters_t, port) + 4 * NPSIM_BPORTS * NPSIM_PORT_WORDS);
static_assert(offsetof(npsim_counters_t, meminfo) == offsetof(npsim_counters_t, l3) + 4 * NPSIM_L3IFS * NPSIM_L3_WORDS);
static_assert(offsetof(npsim_counters_t, npairs) == offsetof(npsim_counters_t, meminfo) + 4 * NPSIM_MEMINFO_WORDS);
static_assert(offsetof(npsim_counters_t, pv) == offsetof(npsim_counters_t, npairs) + 4);
static_assert(offsetof(npsim_counters_t, stream) == offsetof(npsim_counters_t, pv) + 28 * NPSIM_PV_PAIRS);
static_assert(offsetof(npsim_state_t, counters) % 4 == 0);
// The replies are the store's words as they stand.
static_assert(sizeof(npc_ph_statis_t) == 4 * NPSIM_ETHER_WORDS);
// The asserts with npsim:: constants tie each word offset to the reply struct's member, since
// other code reads these blocks either as plain words or through the struct.
static_assert(offsetof(npc_ph_statis_t, inOctets) == 4 * npsim::kEtherInOctets);
static_assert(sizeof(npc_port_statis_t) == 4 * npsim::kPortClasses);
static_assert(sizeof(npc_class_statis_t) == 4 * npsim::kPortClassWords);
// A port's block is 10 port words and then 8 classes of 3 words, 34 in all; class 2, for instance,
// starts at word 10 + 2 * 3 = 16.
static_assert(sizeof(npc_port_statis_t) + 8 * sizeof(npc_class_statis_t) == 4 * NPSIM_PORT_WORDS);
static_assert(sizeof(npc_pv_statis_t) == 4 * NPSIM_PV_WORDS);
static_assert(offsetof(npc_pv_statis_t, outOctets) == 4 * npsim::kPvOutOctets);
static_assert(sizeof(npc_stream_class_statis_t) == 4 * npsim::kStreamClassWords);
static_assert(offsetof(npc_stream_class_statis_t, outOctets) == 4 * npsim::kStreamOutOctets);
static_assert(offsetof(npc_stream_class_statis_t, color) == 16);
static_assert(8 * sizeof(npc_stream_class_statis_t) == 4 * NPSIM_STREAM_WORDS);
static_assert(sizeof(npc_l3_statis_t) == 4 * NPSIM_L3_WORDS);
static_assert(sizeof(npc_fb_pool_t) == 24);
// One status word and two pools of 6 words make 13 words, or 52 bytes.
static_assert(4 + 2 * sizeof(npc_fb_pool_t) == 4 * NPSIM_MEMINFO_WORDS);
static_assert(sizeof(npc_octet_pair_t) == 8);

namespace npsim {
namespace {

constexpr int32_t kMaxVid = 8191;
// Shared answer for pairs without a slot. It has to stay zero, so a pointer that may lead here is
// for reading only.
const uint32_t kZeros[NPSIM_PV_WORDS] = {};

struct FamilyInfo {
    const char *name;
    int keys;
    int width;
};

// Indexed by the NPSIM_CNT_ number, so the rows must keep the order of those constants. `keys` is
// how many numbers the caller passes and `width` the most words that can be copied.
const FamilyInfo kCounterFamilies[NPSIM_CNT_FAMILIES] = {
    {"ether", 1, NPSIM_ETHER_WORDS},
    {"port", 1, NPSIM_PORT_WORDS},
    {"pv", 2, NPSIM_PV_WORDS},
    {"stream", 1, NPSIM_STREAM_WORDS},
    {"l3", 1, NPSIM_L3_WORDS},
    {"meminfo", 0, NPSIM_MEMINFO_WORDS},
};

bool family_ok(int family) { return family >= 0 && family < NPSIM_CNT_FAMILIES; }

// Linear search over the slots in use. The second bound keeps the scan inside the table even if
// npairs were larger than it.
int32_t pv_find(const npsim_counters_t &c, int32_t vid, int32_t port)
{
    for (uint32_t i = 0; i < c.npairs && i < NPSIM_PV_PAIRS; ++i)
        if (c.pv[i].vid == vid && c.pv[i].port == port)
            return static_cast<int32_t>(i);
    return -1;
}

// Both limits fit in 16 bits, so the casts in pv_counters_take lose nothing.
bool pv_key_ok(int32_t vid, int32_t port) { return vid >= 0 && vid <= kMaxVid && bport_slot(port) >= 0; }

// The words of a key for writing (or for reading, with `take` false: a pair
// never set then answers the zeros).
uint32_t *key_words(npsim_counters_t &c, int family, const int32_t *k, bool take)
{
    switch (family) {
    case NPSIM_CNT_ETHER: return ether_counters(c, k[0]);
    case NPSIM_CNT_PORT: return port_counters(c, k[0]);
    case NPSIM_CNT_PV:
        if (take)
            return pv_counters_take(c, k[0], k[1]);
        // The const_cast only serves the common return type. With `take` false the result may be
        // kZeros, which must not be written.
        return const_cast<uint32_t *>(pv_counters(c, k[0], k[1]));
    case NPSIM_CNT_STREAM: return stream_counters(c, k[0]);
    case NPSIM_CNT_L3: return l3_counters(c, k[0]);
    case NPSIM_CNT_MEMINFO: return meminfo_counters(c);
    }
    return nullptr;
}

}  // namespace

// Closes the gap between the two port ranges: 1-10 give slots 0-9 and 101-164 give 10-73, so port
// 101 is 101 - 91 = 10. Ports 11-100 have no slot.
int bport_slot(int32_t port)
{
    if (port >= 1 && port <= 10)
        return port - 1;
    if (port >= 101 && port <= 164)
        return port - 91;
    return -1;
}

uint32_t *ether_counters(npsim_counters_t &c, int32_t ether)
{
    return ether >= 1 && ether <= NPSIM_ETHERS ? c.ether[ether - 1] : nullptr;
}

uint32_t *port_counters(npsim_counters_t &c, int32_t port)
{
    int slot = bport_slot(port);
    return slot >= 0 ? c.port[slot] : nullptr;
}

// Streams count from 0 and index the table directly, unlike ethers and L3 interfaces, which count
// from 1.
uint32_t *stream_counters(npsim_counters_t &c, int32_t stream)
{
    return stream >= 0 && stream < NPSIM_STREAMS ? c.stream[stream] : nullptr;
}

uint32_t *l3_counters(npsim_counters_t &c, int32_t l3if)
{
    return l3if >= 1 && l3if <= NPSIM_L3IFS ? c.l3[l3if - 1] : nullptr;
}

uint32_t *meminfo_counters(npsim_counters_t &c) { return c.meminfo; }

const uint32_t *pv_counters(const npsim_counters_t &c, int32_t vid, int32_t port)
{
    if (!pv_key_ok(vid, port))
        return nullptr;
    int32_t i = pv_find(c, vid, port);
    return i >= 0 ? c.pv[i].words : kZeros;
}

// Slots are handed out in order and never freed singly; only clearing the whole family gives them
// back. Null covers both a bad key and a full table, so a caller can't tell them apart.
uint32_t *pv_counters_take(npsim_counters_t &c, int32_t vid, int32_t port)
{
    if (!pv_key_ok(vid, port))
        return nullptr;
    int32_t i = pv_find(c, vid, port);
    if (i >= 0)
        return c.pv[i].words;
    if (c.npairs >= NPSIM_PV_PAIRS)
        return nullptr;
    npsim_pv_counters_t &p = c.pv[c.npairs++];
    // Zero the slot first, so a new pair starts from zero counts whatever the slot held.
    p = npsim_pv_counters_t{};
    p.vid = static_cast<uint16_t>(vid);
    p.port = static_cast<uint16_t>(port);
    return p.words;
}

// Several bits may be set at once. Meminfo isn't touched here and keeps its words.
void counters_clear(npsim_counters_t &c, uint32_t mask)
{
    if (mask & NPC_STATIS_ETHER)
        memset(c.ether, 0, sizeof c.ether);
    if (mask & NPC_STATIS_PORT)
        memset(c.port, 0, sizeof c.port);
    if (mask & NPC_STATIS_PV) {
        memset(c.pv, 0, sizeof c.pv);
        // The count must drop with the records: zeroed slots hold port 0, which no valid key
        // matches, so they would stay occupied for good.
        c.npairs = 0;
    }
    if (mask & NPC_STATIS_STREAM)
        memset(c.stream, 0, sizeof c.stream);
    if (mask & NPC_STATIS_L3)
        memset(c.l3, 0, sizeof c.l3);
}

}  // namespace npsim

using namespace npsim;

int npsim_counter_family(const char *name)
{
    if (!name)
        return -1;
    for (int f = 0; f < NPSIM_CNT_FAMILIES; ++f)
        if (strcmp(kCounterFamilies[f].name, name) == 0)
            return f;
    return -1;
}

int npsim_counter_keys(int family) { return family_ok(family) ? kCounterFamilies[family].keys : -1; }

int npsim_counter_width(int family) { return family_ok(family) ? kCounterFamilies[family].width : -1; }

// Writes the first n words and leaves the rest of the key's block as it was. With n 0 nothing is
// copied, but a new pv pair still takes a slot.
int npsim_counter_set(int family, const int32_t *keys, const uint32_t *words, int n)
{
    if (!family_ok(family) || n < 0 || n > kCounterFamilies[family].width || (n && !words) ||
        (kCounterFamilies[family].keys && !keys))
        return -1;
    Lock lock;
    if (!lock.ok())
        return -1;
    uint32_t *w = key_words(lock.state().counters, family, keys, true);
    if (!w)
        return -1;
    if (n)
        memcpy(w, words, static_cast<size_t>(n) * sizeof *w);
    return 0;
}

// Returns the family's full width even when `cap` is smaller and the copy is cut short. A cap of 0
// with a null `out` therefore just checks the key and asks for the width.
int npsim_counter_get(int family, const int32_t *keys, uint32_t *out, int cap)
{
    if (!family_ok(family) || cap < 0 || (cap && !out) || (kCounterFamilies[family].keys && !keys))
        return -1;
    Lock lock;
    if (!lock.ok())
        return -1;
    const uint32_t *w = key_words(lock.state().counters, family, keys, false);
    if (!w)
        return -1;
    const int width = kCounterFamilies[family].width;
    if (cap)
        memcpy(out, w, static_cast<size_t>(cap < width ? cap : width) * sizeof *w);
    return width;
}
