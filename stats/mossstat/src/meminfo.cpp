// The target meminfo: the NP's two frame-buffer memory pools.

#include <cstdint>

#include "ms.h"

namespace ms {
namespace {

void used(const char *name, uint32_t blocks, uint32_t max, Doc &d)
{
    d.begin(6, name);
    d.value(8, "number", Type::none, "%d", static_cast<int>(blocks));
    uint64_t i, h;
    percent(blocks, max, &i, &h);
    d.value(8, "percent", Type::none, "%llu.%02llu", static_cast<unsigned long long>(i),
            static_cast<unsigned long long>(h));
    d.end();
}

}  // namespace

void ms_meminfo_disp(const char *pool_name, const npc_fb_pool_t &pool, Doc &d)
{
    d.begin(4, "memory_blocks");
    d.text(6, "used_for", pool_name);
    // The bases are addresses in the NP's 32-bit space.
    d.value(6, "block_base", Type::none, "%p", reinterpret_cast<void *>(uintptr_t{pool.blockBase}));
    d.value(6, "index_base", Type::none, "%p", reinterpret_cast<void *>(uintptr_t{pool.indexBase}));
    d.value(6, "block_size", Type::none, "%d", static_cast<int>(pool.blockSize));
    d.value(6, "max_blocks", Type::none, "%d", static_cast<int>(pool.maxBlocks));
    used("used_blocks", pool.usedBlocks, pool.maxBlocks, d);
    used("max_allocated", pool.maxAllocated, pool.maxBlocks, d);
    d.end();
}

int ms_fb_meminfo(Doc &d)
{
    NpCall np;
    if (int e = np.open())
        return e;
    // A failed send or a status other than 0 is the answer's code itself.
    if (int sent = np.send(npc_mk_get_fb_meminfo(0)))
        return np.cmd() ? sent : MOSSSTAT_E_NORES;
    const npc_fb_pool_t *pools = nullptr;
    const int status = npc_rd_get_fb_meminfo(np.cmd(), &pools);
    if (status != 0 || !pools)
        return status != 0 ? status : MOSSSTAT_E_IO;
    d.begin(2, "data");
    ms_meminfo_disp("Frame Header", pools[0], d);
    ms_meminfo_disp("Frame Buffer", pools[1], d);
    d.end();
    return 0;
}

}  // namespace ms
