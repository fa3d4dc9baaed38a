/* libnpc from plain C: the headers compile as C and a command goes through. */
#include <stdio.h>

#include "npc.h"
#include "npsim.h"

int main(void)
{
    if (npsim_reset() != 0)
        return 1;
    npc_handle_t *h = npc_init();
    if (!h)
        return 1;
    h->channel = 1;
    h->seq = 0;
    npc_cmd_t *c = npc_Joint(NULL, npc_mk_set_port_param(3, 0x800000FF, 0x173, 1, 0, 1, 0x8100, 0, 0xC003));
    int ok = c && npc_call(h, 0, c, NULL, 0) == 0 && npc_status(c) == 0 && npc_rd_err(c) == NPC_ERR_NONE;
    npc_cmdNFreeB(c);
    npc_release(h);
    ok = ok && npsim_state()->ports[3].exists && npsim_trace_count() == 2;
    printf("%s\n", ok ? "1 passed, 0 failed" : "0 passed, 1 failed");
    return ok ? 0 : 1;
}
