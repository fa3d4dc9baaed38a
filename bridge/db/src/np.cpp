// The one NP send helper behind every _to_NP step.
#include "db.h"

namespace tarn::db {

namespace {
bool attempt(npc_handle_t *np, npc_cmd_t *cmd)
{
    return npc_call(np, 0, cmd, nullptr, 0) == 0 && npc_status(cmd) == 0;
}
} // namespace

int np_send(npc_handle_t *np, npc_cmd_t *cmd, Retry retry)
{
    if (!cmd)
        return -1;
    bool ok = false;
    if (np) {
        ok = attempt(np, cmd);
        if (!ok) {
            if (retry == Retry::TwiceAfterPause)
                pause_seconds(1);
            ok = attempt(np, cmd);
        }
    }
    npc_cmdNFreeB(cmd);
    return ok ? 0 : -1;
}

} // namespace tarn::db
