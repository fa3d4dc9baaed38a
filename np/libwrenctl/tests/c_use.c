/* The library's header in a plain C program. */
#include "wrenctl.h"

int c_use_sbplink(int flag, int port)
{
    wren_vif_map_t map = {5, 0, 12};
    (void)map;
    return wren_sbplink(flag, port, 0) + (int)sizeof(wrenc_dev_val) - 32;
}
