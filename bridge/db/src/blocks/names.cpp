// VLAN names and free VIDs.
#include <cstring>

#include "blocks/tables.h"

namespace tarn::db {

uint32_t name_hash(const char *s, int buckets)
{
    if (buckets == -1)
        return 0;
    uint32_t sum = 0;
    // Bytes are summed unsigned, so names with bytes above 127 hash alike whether plain char is
    // signed or not.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; p++)
        sum += *p;
    return buckets > 0 ? sum % uint32_t(buckets) : 0;
}

VlanRec *lookup_vlan_by_vlanname(uint8_t *cfg, const char *name)
{
    // Names with equal byte sums, such as "ab" and "ba" (both 195), share a bucket, so the whole
    // name decides.
    return VlanHashList::find(cfg, header(cfg).name_hash[name_hash(name, kNameBuckets)],
                              [&](const VlanRec &v) { return strcmp(v.name, name) == 0; });
}

int search_free_DOT1QVID(uint8_t *cfg)
{
    const Header &h = header(cfg);
    // 802.1Q reserves 0 and 4095.
    for (int v = 1; v <= 4094; v++)
        if (h.vid_index[v] == NIL)
            return v;
    return -1;
}

} // namespace tarn::db
