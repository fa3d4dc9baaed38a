// Bounded trace and listing text.

#include <cstdio>

#include "sim.h"

namespace npsim {

void Text::add(const char *fmt, ...)
{
    if (len + 1 >= cap)
        return;
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf + len, cap - len, fmt, ap);
    va_end(ap);
    if (n < 0)
        return;
    // vsnprintf returns the length the whole text needs, so a cut text is clamped to cap - 1,
    // where its terminator sits; later adds then return early.
    len += static_cast<size_t>(n);
    if (len >= cap)
        len = cap - 1;
}

void Text::mac(const uint8_t m[6])
{
    add("%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

}  // namespace npsim
