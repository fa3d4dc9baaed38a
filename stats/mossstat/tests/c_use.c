/* The public header as a C program sees it: it compiles as C, and its
 * structures have the sizes the interface promises on every target. */
#include <stddef.h>

#include "mossstat.h"

_Static_assert(sizeof(mossstat_ether_t) == 108, "Ethernet port: 27 words");
_Static_assert(offsetof(mossstat_ether_t, inOctetsHigh) == 88, "Ethernet port's high words");
_Static_assert(sizeof(mossstat_bport_t) == 40, "bridge port: 10 words");
_Static_assert(sizeof(mossstat_classify_t) == 24, "classify class: 6 words");
_Static_assert(sizeof(mossstat_stream_t) == 24, "stream: 6 words");
_Static_assert(sizeof(mossstat_class_t) == 24, "stream class: 6 words");
_Static_assert(sizeof(mossstat_color_t) == 8, "colour: 2 words");

int (*const mossstat_c_use[])(int, mossstat_ether_t *) = {libmossstat_getStatisEther};
