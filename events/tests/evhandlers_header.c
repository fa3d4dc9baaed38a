/* The handler library's header as a C program of the daemon's sees it, in
 * every build (the cross build too, where the library itself is not built):
 * its layouts hold on the appliance as on the host. */
#include "evhandlers.h"

_Static_assert(offsetof(HandlerContext, flags) == (sizeof(void *) == 4 ? 4 : 8), "flags at 4 (8 on a 64-bit host)");
_Static_assert(offsetof(HandlerContext, logPath) == (sizeof(void *) == 4 ? 6 : 10), "path at 6 (10 on a 64-bit host)");
_Static_assert(offsetof(HandlerRegistration, number) == 0, "handler number");
_Static_assert(offsetof(HandlerRegistration, bitmap[5][1]) == 60 + 8 * 5 + 4, "category bitmaps, 8 bytes each");

/* The bit that libevhdr_setIDlist sets for event number n. */
unsigned evhandlers_header_bit(unsigned n)
{
    return libevhdr_bit(n);
}
