// Counter names and maintenance types.

#include <cstring>

#include "layout.h"
#include "tarn/export.h"
#include "tarn/numread.h"

namespace perfmon {

// `cap` must be at least 1, or `cap - 1` wraps. With a cap of 16, a name of 20 characters keeps
// its first 15; a null name gives a field of zeros.
void copy_name(char *field, size_t cap, const char *name)
{
    size_t n = name ? strnlen(name, cap - 1) : 0;
    // memcpy must not be given a null pointer even for zero bytes, hence the empty string.
    memcpy(field, name ? name : "", n);
    memset(field + n, 0, cap - n);
}

bool terminated(const char *field, size_t cap)
{
    return memchr(field, 0, cap) != nullptr;
}

}  // namespace perfmon

TARN_EXPORT int libsmtnce_get_mtntype(const char *group, const char *statistic, const char *index)
{
    if (!group || !statistic)
        return -1;
    int m;
    if (strcmp(group, "ether") == 0) {
        // Only this group needs an index: a null or non-numeric one gives -1.
        auto port = tarn::read_dec(index ? index : "");
        if (!port)
            return -1;
        m = *port == 1 || *port == 2 ? SMTNCE_OV1 : SMTNCE_OV2FE;
    } else if (strcmp(group, "portvlan") == 0) {
        m = SMTNCE_OV2PVLAN;
    } else if (strcmp(group, "classify") == 0) {
        m = SMTNCE_OV2CLASSIFY;
    } else if (strcmp(group, "class") == 0) {
        m = SMTNCE_OV2CLASS;
    } else {
        return -1;
    }
    // "rate" may stand anywhere in the statistic. The offset turns OV2FE, type 2, into RATE2FE,
    // type 7.
    if (strstr(statistic, "rate"))
        m += SMTNCE_RATE_OFFSET;
    return m;
}

TARN_EXPORT const char *libsmtnce_mtype_name(int mtype)
{
    return mtype >= 1 && mtype <= SMTNCE_MTYPES ? perfmon::kTypes[mtype - 1].name : nullptr;
}
