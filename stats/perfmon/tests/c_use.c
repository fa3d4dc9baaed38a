/* The public headers of libperfmon and libmossstatgsp from a C program. */
#include "mossstatgsp.h"
#include "perfmon.h"

int main(void)
{
    mainte_query_t q = {{0}};
    smtnce_sample_t s = {0};
    ms_gsp_item_t it = ms_gsp_item(10, 5, 0);
    libsmtnce_ovtype2_octet_mainte(&s, 7);
    if (sizeof q != 96 || s.low != 7 || ms_gsp_item_word01(it) != 10 || it.b[2] != 5)
        return 1;
    return libsmtnce_get_mtntype("ether", "inrate", "2") == 6 ? 0 : 1;
}
