// lzham_match_finder.h: hash-chain match finder over the encoder's window:
// 4-byte hash chains plus a direct 3-byte table (and, when asked, a table of
// every 2-byte string), returning the matches of increasing length at a
// position. Positions are window offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lzham_internal.h"

namespace lzham
{

struct Match
{
    uint32_t len;
    uint32_t dist;
};

class MatchFinder
{
public:
    MatchFinder() = default;
    MatchFinder(const MatchFinder&) = delete;
    MatchFinder& operator=(const MatchFinder&) = delete;
    ~MatchFinder();

    // hash_log2: size of the chain heads; hash3_log2: size of the 3-byte
    // table (at most hash_log2); max_depth: chain links followed;
    // pair_dist: when not 0, a direct table of every 2-byte string is kept,
    // whose nearest occurrence find reports as a match of 2 when it lies
    // within pair_dist (and as a longer match at any distance).
    bool init(uint32_t hash_log2, uint32_t hash3_log2, uint32_t max_depth, uint32_t pair_dist);
    void reset();

    // Chain links are kept for the last 2^chain_log2 positions (a ring);
    // false on failure.
    bool reserve_chain(uint32_t chain_log2);
    uint32_t chain_size() const { return prev_mask_ + 1; }

    // Subtracts shift (a multiple of chain_size()) from every stored position.
    void slide(uint32_t shift);

    // Inserts position pos (needs 4 readable bytes at pos).
    inline void insert(const uint8_t* win, uint32_t pos)
    {
        const uint32_t h4 = hash4(win + pos);
        const uint32_t h3 = hash3(win + pos);
        prev_[pos & prev_mask_] = head_[h4];
        head_[h4] = pos;
        head3_[h3] = pos;
        if (head2_)
        {
            head2_[uint32_t(win[pos]) | uint32_t(win[pos + 1]) << 8] = pos;
        }
    }

    // Finds matches at pos (inserted here too) against data in [.., pos);
    // writes up to kMaxMatches pairs with strictly increasing lengths (from
    // 2 with the 2-byte table, else from 3),
    // length <= min(max_len, nice_len) (a match that reaches nice_len may be
    // longer), distance <= max_dist; returns the count.
    uint32_t find(const uint8_t* win, uint32_t pos, uint32_t max_len, uint32_t max_dist, uint32_t nice_len, Match* out);

    // The longest match at pos only (cheaper); inserts pos.
    Match longest(const uint8_t* win, uint32_t pos, uint32_t max_len, uint32_t max_dist, uint32_t nice_len, uint32_t depth);

    static constexpr uint32_t kMaxMatches = 64;

private:
    inline uint32_t hash4(const uint8_t* p) const
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return (v * 2654435761u) >> (32 - hash_log2_);
    }
    inline uint32_t hash3(const uint8_t* p) const
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return ((v << 8) * 2246822519u) >> (32 - hash3_log2_);
    }

    uint32_t hash3_log2_ = 14;
    uint32_t hash_log2_ = 16;
    uint32_t max_depth_ = 16;
    uint32_t* head_ = nullptr;
    uint32_t* head3_ = nullptr;
    uint32_t* head2_ = nullptr; // by the 2 bytes themselves; null unless asked for
    uint32_t pair_dist_ = 0;
    uint32_t* prev_ = nullptr;
    uint32_t prev_mask_ = 0;
};

// Length of the common prefix of a and b, at most limit.
inline uint32_t match_length(const uint8_t* a, const uint8_t* b, uint32_t limit)
{
    uint32_t n = 0;
    while (n + 8 <= limit)
    {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        const uint64_t d = x ^ y;
        if (d)
        {
            return n + (uint32_t(__builtin_ctzll(d)) >> 3);
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n])
    {
        ++n;
    }
    return n;
}

} // namespace lzham
