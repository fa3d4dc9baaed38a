// The NP exchange (see np.h).
#include "blocks/np.h"

#include "blocks/clock.h"

namespace tarn::db {

bool np_deliver(npc_handle_t *np, npc_cmd_t *cmd, NpPolicy policy)
{
    if (!np || !cmd)
        return false;
    for (int i = 0; i < policy.attempts; i++) {
        // The pause comes only before a resend, so a last failure returns without waiting.
        if (i > 0 && policy.pause)
            pause_seconds(policy.pause);
        const bool ok = npc_call(np, 0, cmd, nullptr, 0) == 0 && npc_status(cmd) == 0;
        // Unchecked commands leave after one send, whatever the attempt count.
        if (ok || !policy.checked)
            return true;
    }
    return false;
}

} // namespace tarn::db
