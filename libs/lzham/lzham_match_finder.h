// lzham_match_finder.h: match finder over the encoder's window: 4-byte
// candidates in hash chains or in hash rows, plus a direct 3-byte table (and,
// when asked, a table of every 2-byte string), returning the matches of
// increasing length at a position. Positions are window offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lzham_internal.h"

namespace lzham
{

#if defined(__GNUC__)
#define JX_LZHAM_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define JX_LZHAM_ALWAYS_INLINE inline
#endif

inline uint32_t load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The 2 bytes at p, the key of the table of 2-byte strings.
inline uint32_t load16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

// How many positions ahead of a search or insertion the tables are prefetched.
constexpr uint32_t kPrefetchAhead = 8;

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
    // row_log2: when not 0, hash rows replace the chains: 2^row_log2 rows of
    // kRowSize recent positions each, with an 8-bit check of the hash beside
    // every position so that the window is read only for likely matches;
    // find looks at the max_depth newest (up to kRowSize - 1). A row keeps
    // positions modulo 2^24, so candidates lie within 16 MiB (longest then
    // finds nothing: it needs chains). False on failure.
    bool init(uint32_t hash_log2, uint32_t hash3_log2, uint32_t max_depth, uint32_t pair_dist, uint32_t row_log2 = 0);
    void reset();

    // Chain links are kept for the last 2^chain_log2 positions (a ring);
    // nothing to do with rows; false on failure.
    bool reserve_chain(uint32_t chain_log2);

    // Window positions are slid in multiples of this.
    uint32_t slide_unit() const { return rows_ ? kRowSlideUnit : prev_mask_ + 1; }

    // The window holds readable bytes below avail (for reading ahead).
    void set_avail(uint32_t avail) { avail_ = avail; }

    // Fetches the tables find and insert will read for pos into the cache.
    // Always inlined: GCC 12 finds a separate prefetch function free of
    // effects and drops its calls.
    JX_LZHAM_ALWAYS_INLINE void prefetch(const uint8_t* win, uint32_t pos) const
    {
        pos = pos + 4 <= avail_ ? pos : 0;
        if (rows_)
        {
            prefetch_row(win + pos);
        }
        else
        {
            __builtin_prefetch(head_ + hash4(win + pos), 1);
        }
        __builtin_prefetch(head3_ + hash3(win + pos), 1);
        if (head2_)
        {
            __builtin_prefetch(head2_ + load16(win + pos), 1);
        }
    }

    // Subtracts shift (a multiple of slide_unit()) from every stored position.
    void slide(uint32_t shift);

    // Inserts position pos (needs 4 readable bytes at pos).
    inline void insert(const uint8_t* win, uint32_t pos)
    {
        const uint32_t h3 = hash3(win + pos);
        if (rows_)
        {
            const uint64_t h = row_hash(win + pos);
            add_to_row(row_of(h), check_of(h), pos);
        }
        else
        {
            const uint32_t h4 = hash4(win + pos);
            prev_[pos & prev_mask_] = head_[h4];
            head_[h4] = pos;
        }
        head3_[h3] = near_entry(win, pos);
        if (head2_)
        {
            head2_[load16(win + pos)] = near_entry(win, pos);
        }
    }

    // Finds matches at pos (inserted here too) against data in [.., pos);
    // writes up to kMaxMatches pairs with strictly increasing lengths (from
    // 2 with the 2-byte table, else from 3),
    // length <= min(max_len, nice_len) (a match that reaches nice_len may be
    // longer), distance <= max_dist; returns the count.
    uint32_t find(const uint8_t* win, uint32_t pos, uint32_t max_len, uint32_t max_dist, uint32_t nice_len, Match* out);

    // find at every position of [from, to) in order (to + 3 <= end, the
    // end of the data to match), with max_len up to end and max_dist up to
    // min(pos, far): appends the matches to found and, per position, where
    // its matches start in found to found_at. False when out of memory.
    bool find_all(const uint8_t* win, uint32_t from, uint32_t to, uint32_t end, uint32_t far, uint32_t nice_len, PodArray<Match>& found,
                  PodArray<uint32_t>& found_at);

    // The longest match at pos only (cheaper); inserts pos.
    Match longest(const uint8_t* win, uint32_t pos, uint32_t max_len, uint32_t max_dist, uint32_t nice_len, uint32_t depth);

    static constexpr uint32_t kMaxMatches = 64;

    // ---- a range searched by several threads (hash rows only) ----
    //
    // step_near steps the 3-byte and the 2-byte table through the positions
    // of a range in order; hand_out gives each position to the slice owning
    // its row (for any part of the range, at any time, also while the tables
    // are stepped on another thread); search_rows then
    // finds the matches of one slice's positions from their table entries
    // and their rows (the slices' rows are disjoint, so the slices run at
    // once on different threads): exactly what find would have. The
    // range's positions are found as if one after another, whatever the
    // number of slices.

    bool rows() const { return rows_ != nullptr; }

    // For each position of [from, to) (to + 3 <= the end of the data), in
    // order: what its 2-byte and 3-byte table entries held before it into
    // near2[pos - from] and near3[pos - from]; near2 holds kNoPos without
    // the 2-byte table.
    void step_near(const uint8_t* win, uint32_t from, uint32_t to, uint64_t* near2, uint64_t* near3);

    // For each position of [from, to): the slice (of slices) owning its row
    // into slice[pos - from], and the position appended to
    // *positions[that slice]. False when out of memory.
    bool hand_out(const uint8_t* win, uint32_t from, uint32_t to, uint32_t slices, uint8_t* slice, PodArray<uint32_t>* const* positions) const;

    // find's matches at the given positions (ascending, all of one slice,
    // all in a range [from, ..) whose table entries step_near recorded into
    // near2 and near3), with max_len and max_dist as find_all
    // sets them: per position with any, {pos, count} and then the matches,
    // appended to found. False when out of memory.
    bool search_rows(const uint8_t* win, const uint32_t* positions, uint32_t count, uint32_t from, const uint64_t* near2, const uint64_t* near3,
                     uint32_t end, uint32_t far, uint32_t nice_len, PodArray<Match>& found);

    // An empty table entry (with rows): never before a position.
    static constexpr uint32_t kNoPos = 0xFFFFFFFF;

private:
    static constexpr uint32_t kRowSize = 32;
    static_assert(kRowSize + 2 < kMaxMatches); // a search never reaches the cap

    // Two cache lines: kRowSize positions (their low 24 bits, in 3 bytes
    // each, lowest first) and their checks, in a ring whose newest slot the
    // row's head (kept apart) names.
    struct alignas(64) Row
    {
        static constexpr uint32_t kPosMask = 0xFFFFFF;
        uint8_t pos[3 * kRowSize];
        uint8_t check[kRowSize];

        inline void put(uint32_t slot, uint8_t c, uint32_t p)
        {
            pos[3 * slot] = uint8_t(p);
            pos[3 * slot + 1] = uint8_t(p >> 8);
            pos[3 * slot + 2] = uint8_t(p >> 16);
            check[slot] = c;
        }
        inline uint32_t at(uint32_t slot) const
        {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            uint32_t v; // the 4th byte read is the next slot's, or a check
            std::memcpy(&v, reinterpret_cast<const uint8_t*>(this) + 3 * slot, 4);
            return v & kPosMask;
#else
            return uint32_t(pos[3 * slot]) | uint32_t(pos[3 * slot + 1]) << 8 | uint32_t(pos[3 * slot + 2]) << 16;
#endif
        }
    };
    static_assert(sizeof(Row) == 128 && offsetof(Row, check) % 16 == 0);
    static uint32_t row_hits(const Row& row, uint8_t c);

    // Puts pos in the row's oldest slot, which becomes its newest.
    inline void add_to_row(uint32_t r, uint8_t c, uint32_t pos)
    {
        const uint32_t slot = (row_heads_[r] - 1u) & (kRowSize - 1);
        row_heads_[r] = uint8_t(slot);
        rows_[r].put(slot, c, pos + row_base_);
    }

    static constexpr uint32_t kRowSlideUnit = 1u << 16;

    uint32_t find_in_rows(const uint8_t* win, uint32_t pos, uint32_t max_len, uint32_t max_dist, uint32_t nice_len, Match* out);
    // A row's candidates for a position, taken before the position joins it.
    struct RowHits
    {
        const Row* row;
        uint32_t head; // the row's newest slot
        uint32_t hits; // bit a: the candidate of age a passed the check
    };
    RowHits take_row(const uint8_t* win, uint32_t pos);
    uint32_t walk_row(const uint8_t* win, uint32_t pos, const RowHits& rh, uint32_t max_len, uint32_t max_dist, uint32_t nice_len, uint32_t best,
                      Match* out) const;
    uint32_t near_matches(const uint8_t* win, uint32_t pos, uint32_t max_len, uint32_t max_dist, uint32_t nice_len, uint64_t e2, uint64_t e3,
                          Match* out, uint32_t& best, bool& done) const;

    // Which of `slices` shares a key of `bits` bits falls in.
    static uint32_t share_of(uint32_t key, uint32_t bits, uint32_t slices) { return uint32_t((uint64_t(key) * slices) >> bits); }

    // Fetches the row of the 4 bytes at p (both its cache lines). Always
    // inlined, as prefetch: else GCC 12 drops its calls.
    JX_LZHAM_ALWAYS_INLINE void prefetch_row(const uint8_t* p) const
    {
        const char* const row = reinterpret_cast<const char*>(rows_ + row_of(row_hash(p)));
        for (uint32_t k = 0; k < sizeof(Row); k += 64)
        {
            __builtin_prefetch(row + k, 1);
        }
    }

    // Row (top bits) and check (the 8 bits below) of the 4 bytes at p; the
    // upper half of a 64-bit product depends on every input bit.
    inline uint64_t row_hash(const uint8_t* p) const { return uint64_t(load32(p)) * 0x9E3779B97F4A7C15ull; }
    inline uint32_t row_of(uint64_t h) const { return uint32_t(h >> (64 - row_log2_)); }
    inline uint8_t check_of(uint64_t h) const { return uint8_t(h >> (56 - row_log2_)); }

    static inline uint64_t near_entry(const uint8_t* win, uint32_t pos) { return pos | uint64_t(load32(win + pos)) << 32; }

    inline uint32_t hash4(const uint8_t* p) const { return (load32(p) * 2654435761u) >> (32 - hash_log2_); }
    inline uint32_t hash3(const uint8_t* p) const { return ((load32(p) << 8) * 2246822519u) >> (32 - hash3_log2_); }

    uint32_t hash3_log2_ = 14;
    uint32_t hash_log2_ = 16;
    uint32_t max_depth_ = 16;
    uint32_t* head_ = nullptr;
    // The nearest 3-byte (by hash) and 2-byte (by the bytes themselves; null
    // unless asked for) occurrences: the position, and the 4 bytes there in
    // the upper half. With rows, empty entries hold kNoPos (never before a
    // position), so the bytes of every entry are true and spare reading the
    // window for candidates too short to matter.
    uint64_t* head3_ = nullptr;
    uint64_t* head2_ = nullptr;
    uint32_t pair_dist_ = 0;
    uint32_t* prev_ = nullptr;
    uint32_t prev_mask_ = 0;
    uint32_t avail_ = 0;

    // Hash rows (aligned within rows_mem_) and their heads; a row holds
    // window position p as p + row_base_, row_base_ growing by what the
    // window slides.
    uint32_t row_log2_ = 0;
    Row* rows_ = nullptr;
    void* rows_mem_ = nullptr;
    uint8_t* row_heads_ = nullptr;
    uint32_t row_base_ = 0;
    uint32_t depth_mask_ = 0; // the row slots find looks at, by age
};

// Bytes the encoder's window keeps readable (zero) past its end.
constexpr uint32_t kWindowPad = 8;

// Matches start below this in data ending at end: none in its last 3 bytes.
inline uint32_t match_limit(uint32_t end) { return end >= 4 ? end - 3 : 0; }

// Length of the common prefix of a and b (b before a in the window), at most
// limit; reads whole 8-byte words, up to 7 bytes past a + limit.
inline uint32_t match_length(const uint8_t* a, const uint8_t* b, uint32_t limit)
{
    for (uint32_t n = 0;; n += 8)
    {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        const uint64_t d = x ^ y;
        if (d)
        {
            const uint32_t len = n + (uint32_t(__builtin_ctzll(d)) >> 3);
            return len < limit ? len : limit;
        }
        if (n + 8 >= limit)
        {
            return limit;
        }
    }
}

} // namespace lzham
