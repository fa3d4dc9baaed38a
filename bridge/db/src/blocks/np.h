// The NP exchange: every command the library sends to the NP goes through
// np_exchange, under a policy that says how often a failing command is
// sent, how long to pause before sending it again, and whether the call's
// result and the reply's status count at all. A command is single (built by
// one npc_mk_ function) or joint (several joined with NpJoint); the
// exchange treats both alike.
#pragma once

#include <cstdint>

#include "npc.h"
#include "tarnfdb.h"

namespace tarn::db {

struct NpPolicy {
    uint8_t attempts; // sends of a failing command
    uint8_t pause;    // seconds before each further send
    bool checked;     // false: sent once, its outcome ignored
};

// Settings of a port or phport: a failed command is sent once more at once.
inline constexpr NpPolicy kNpSetting{2, 0, true};
// Port creation: a failed command is sent once more after a second.
inline constexpr NpPolicy kNpCreation{2, 1, true};
// Forwarding entries, finds, reads and queries: sent once.
inline constexpr NpPolicy kNpOnce{1, 0, true};
// Joint removals during bulk deletion: sent once, outcome ignored.
inline constexpr NpPolicy kNpUnchecked{1, 0, false};

// Sends `cmd` (without freeing it): true when an attempt succeeded (call
// result 0 and reply status 0), or, unchecked, when it was sent at all.
// False without an NP handle.
bool np_deliver(npc_handle_t *np, npc_cmd_t *cmd, NpPolicy policy);

// Sends `cmd` under `policy`, hands the answered command to `read` when
// the exchange succeeded, and frees it. -1 without a command, without an
// NP handle or when the exchange failed; otherwise what `read` returns.
template <class Read>
int np_exchange(npc_handle_t *np, npc_cmd_t *cmd, NpPolicy policy, Read read)
{
    if (!cmd)
        return -1;
    const int rc = np_deliver(np, cmd, policy) ? read(static_cast<const npc_cmd_t *>(cmd)) : -1;
    npc_cmdNFreeB(cmd);
    return rc;
}

// The same when nothing is read from the reply: 0 or -1.
inline int np_exchange(npc_handle_t *np, npc_cmd_t *cmd, NpPolicy policy)
{
    return np_exchange(np, cmd, policy, [](const npc_cmd_t *) { return 0; });
}

// Joins commands into one joint command for np_exchange.
class NpJoint {
public:
    void add(npc_cmd_t *cmd) { cmd_ = npc_Joint(cmd_, cmd); }
    npc_cmd_t *take()
    {
        npc_cmd_t *c = cmd_;
        cmd_ = nullptr;
        return c;
    }

private:
    npc_cmd_t *cmd_ = nullptr;
};

// NP port of a bridge port (see tarnfdb.h).
inline int np_port(int port) { return tarnfdb_np_port(port); }

} // namespace tarn::db
