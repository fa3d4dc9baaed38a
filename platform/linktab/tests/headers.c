/* Every platform header compiles as C. */
#include "errtext.h"
#include "gatelock.h"
#include "linktab.h"
#include "vigil.h"

int linktab_header_is_c(void)
{
    return sizeof(linktab_sync_ent_t) == 18 && sizeof(errmsg_entry_t) > 0;
}
