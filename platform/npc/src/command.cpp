// Command buffers: allocation, joining, freeing, error codes.

#include <cstdlib>

#include "sim.h"
#include "tarn/zalloc.h"

namespace npsim {

// Manages command buffers from allocation to release. A new command starts zeroed and unanswered.
// npc_Joint takes ownership of both arguments and gathers them in one flat joint, which
// npc_cmdNFreeB later frees with its parts. If joining fails, the valid commands passed in are
// freed and null comes back.
npc_cmd *cmd_new(uint16_t kind, size_t extra)
{
    auto *c = static_cast<npc_cmd *>(tarn::zalloc(sizeof(npc_cmd) + extra));
    if (!c)
        return nullptr;
    c->magic = kCmdMagic;
    c->kind = kind;
    c->status = -1;
    c->err = NPC_ERR_NOREPLY;
    return c;
}

bool cmd_valid(const npc_cmd *c)
{
    return c && c->magic == kCmdMagic && kind_row(c->kind);
}

namespace {

// The capacity doubles from 8 up to 32768; the next step, 65536, is refused because it exceeds 16
// bits. On failure the joint is unchanged and the caller still owns c.
bool append(npc_cmd *j, npc_cmd *c)
{
    if (j->nparts == j->cap) {
        uint32_t cap = j->cap ? j->cap * 2 : 8;
        if (cap > 0xFFFFu)
            return false;
        auto *p = static_cast<npc_cmd **>(realloc(j->parts, cap * sizeof(npc_cmd *)));
        if (!p)
            return false;
        j->parts = p;
        j->cap = cap;
    }
    j->parts[j->nparts++] = c;
    return true;
}

}  // namespace
}  // namespace npsim

using namespace npsim;

void npc_cmdNFreeB(npc_cmd_t *cmd)
{
    if (!cmd || cmd->magic != kCmdMagic)
        return;
    for (unsigned i = 0; i < cmd->nparts; ++i)
        npc_cmdNFreeB(cmd->parts[i]);
    free(cmd->parts);
    cmd->magic = 0;
    free(cmd);
}

// The result carries the parts of `first` (or `first` itself) followed by
// the parts of `second` (or `second` itself); joint commands never nest.
npc_cmd_t *npc_Joint(npc_cmd_t *first, npc_cmd_t *second)
{
    if (!second)
        return first;
    if ((first && !cmd_valid(first)) || !cmd_valid(second)) {
        if (cmd_valid(first))
            npc_cmdNFreeB(first);
        if (cmd_valid(second))
            npc_cmdNFreeB(second);
        return nullptr;
    }
    // A first command that is already a joint is extended in place, so the result can be the same
    // pointer.
    npc_cmd *j = first;
    if (!j || j->kind != kJoint) {
        j = cmd_new(kJoint);
        // A failed append has not put first into j, so freeing all three frees each once.
        if (!j || (first && !append(j, first))) {
            npc_cmdNFreeB(j);
            npc_cmdNFreeB(first);
            npc_cmdNFreeB(second);
            return nullptr;
        }
    }
    if (second->kind != kJoint) {
        if (!append(j, second)) {
            npc_cmdNFreeB(j);
            npc_cmdNFreeB(second);
            return nullptr;
        }
        return j;
    }
    unsigned i = 0;
    for (; i < second->nparts; ++i) {
        if (!append(j, second->parts[i]))
            break;
    }
    bool whole = i == second->nparts;
    // Parts not taken over stay with `second` and are freed with it.
    memmove(second->parts, second->parts + i, (second->nparts - i) * sizeof(npc_cmd *));
    // If 3 of 5 parts moved over, the last 2 now stand at the front and the count is 2. After a
    // full move it is 0, so freeing second leaves the moved parts alive.
    second->nparts = static_cast<uint16_t>(second->nparts - i);
    npc_cmdNFreeB(second);
    if (!whole) {
        npc_cmdNFreeB(j);
        return nullptr;
    }
    return j;
}

// A command that was never sent reads as NPC_ERR_NOREPLY, the value cmd_new gave it.
int npc_rd_err(const npc_cmd_t *cmd)
{
    if (!cmd_valid(cmd))
        return NPC_ERR_BADCMD;
    return cmd->status == 0 ? NPC_ERR_NONE : cmd->err;
}
