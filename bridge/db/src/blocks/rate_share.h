// How a physical port's shaping rate is shared among the streams of its
// port. Each stream is guaranteed its minimum rate; the spare rate left
// over the minimums is handed out in proportion to each stream's excess
// (maximum − minimum). Sums and products are 64-bit: a port holds up to 256
// streams of up to 2^32 − 1 bit/s each.
#pragma once

#include <cstdint>

namespace tarn::db {

struct ActualRate {
    uint32_t rate;     // what the stream may send
    uint32_t headroom; // maximum rate − rate
};

class RateShare {
public:
    // `budget` is the phport's shaping rate R; 0 means not shaped.
    explicit constexpr RateShare(uint32_t budget) : budget_(budget) {}

    // Counts one stream of the port into the sums; every stream first.
    constexpr void add(uint32_t minrate, uint32_t excess)
    {
        min_sum_ += minrate;
        excess_sum_ += excess;
    }

    // The actual rate of one stream once every stream is added.
    constexpr ActualRate of(uint32_t minrate, uint32_t maxrate, uint32_t excess) const
    {
        if (budget_ == 0)
            return {minrate, excess};
        const int64_t spare = int64_t(budget_) - int64_t(min_sum_);
        uint32_t rate;
        if (excess_sum_ == 0)
            rate = minrate;
        else if (uint64_t(spare) <= excess_sum_)
            // spare <= budget < 2^32 and excess < 2^32: the product fits.
            rate = minrate + uint32_t(uint64_t(spare) * excess / excess_sum_);
        else
            rate = maxrate; // more spare than all excess, or minimums above R
        return {rate, maxrate - rate};
    }

private:
    uint32_t budget_;
    uint64_t min_sum_ = 0;
    uint64_t excess_sum_ = 0;
};

// Entries per actual-rate command.
inline constexpr uint32_t kRateChunk = 128;

// Calls `send(first, count)` for consecutive chunks of at most kRateChunk
// of `n` entries, stopping at the first chunk that answers non-zero; that
// answer, or 0.
template <class Send>
int send_in_chunks(uint32_t n, Send send)
{
    for (uint32_t first = 0; first < n; first += kRateChunk) {
        const uint32_t count = n - first < kRateChunk ? n - first : kRateChunk;
        if (int rc = send(first, count); rc != 0)
            return rc;
    }
    return 0;
}

} // namespace tarn::db
