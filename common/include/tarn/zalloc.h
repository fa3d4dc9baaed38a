/*
 * Zeroed memory for the small records a command allocates and frees over and
 * over (a descriptor per database operation, a command buffer per NP
 * command). glibc's calloc never takes a chunk from the thread's cache of
 * freed ones, so each calloc of a record just freed carves new heap, and a
 * sentence of many operations walks onto fresh pages; malloc takes the chunk
 * just freed. The clearing is explicit_bzero, which the compiler does not
 * turn back into calloc as it does malloc followed by memset.
 */
#pragma once

#include <cstdlib>
#include <cstring>

namespace tarn {

inline void *zalloc(std::size_t n)
{
    void *p = std::malloc(n);
    if (p != nullptr)
        explicit_bzero(p, n);
    return p;
}

} // namespace tarn
