// lzham_match_finder.cpp: hash-chain and hash-row match finder.
#include "lzham_match_finder.h"

#include <algorithm>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lzham
{

// Bit i set when the row's check i equals c.
inline uint32_t MatchFinder::row_hits(const Row& row, uint8_t c)
{
    uint32_t hits = 0;
#if defined(__SSE2__)
    const __m128i cc = _mm_set1_epi8(char(c));
    for (uint32_t k = 0; k < kRowSize / 16; ++k)
    {
        const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(row.check + 16 * k));
        hits |= uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(t, cc))) << (16 * k);
    }
#else
    for (uint32_t i = 0; i < kRowSize; ++i)
    {
        hits |= uint32_t(row.check[i] == c) << i;
    }
#endif
    return hits;
}

MatchFinder::~MatchFinder()
{
    mem_free(head_);
    mem_free(head3_);
    mem_free(head2_);
    mem_free(prev_);
    mem_free(rows_mem_);
    mem_free(row_heads_);
}

bool MatchFinder::init(uint32_t hash_log2, uint32_t hash3_log2, uint32_t max_depth, uint32_t pair_dist, uint32_t row_log2)
{
    const bool pairs = pair_dist != 0;
    pair_dist_ = pair_dist;
    hash3_log2 = std::min(hash_log2, hash3_log2);
    if (head3_ && (hash_log2 != hash_log2_ || hash3_log2 != hash3_log2_ || row_log2 != row_log2_))
    {
        mem_free(head_);
        mem_free(head3_);
        mem_free(rows_mem_);
        mem_free(row_heads_);
        head_ = nullptr;
        head3_ = nullptr;
        rows_mem_ = nullptr;
        rows_ = nullptr;
        row_heads_ = nullptr;
    }
    if (head2_ && !pairs)
    {
        mem_free(head2_);
        head2_ = nullptr;
    }
    hash_log2_ = hash_log2;
    hash3_log2_ = hash3_log2;
    row_log2_ = row_log2;
    max_depth_ = max_depth;
    depth_mask_ = (1u << std::min(max_depth, kRowSize - 1)) - 1;
    if (pairs && !head2_ && !(head2_ = static_cast<uint64_t*>(mem_alloc(sizeof(uint64_t) << 16))))
    {
        return false;
    }
    if (row_log2_ == 0)
    {
        if (!head_ && !(head_ = static_cast<uint32_t*>(mem_alloc(sizeof(uint32_t) << hash_log2_))))
        {
            return false;
        }
    }
    else
    {
        if (!rows_mem_)
        {
            if (!(rows_mem_ = mem_alloc((sizeof(Row) << row_log2_) + alignof(Row))))
            {
                return false;
            }
            const uintptr_t a = reinterpret_cast<uintptr_t>(rows_mem_);
            rows_ = reinterpret_cast<Row*>((a + alignof(Row) - 1) & ~uintptr_t(alignof(Row) - 1));
        }
        if (!row_heads_ && !(row_heads_ = static_cast<uint8_t*>(mem_alloc(size_t(1) << row_log2_))))
        {
            return false;
        }
    }
    if (!head3_ && !(head3_ = static_cast<uint64_t*>(mem_alloc(sizeof(uint64_t) << hash3_log2_))))
    {
        return false;
    }
    reset();
    return true;
}

void MatchFinder::reset()
{
    if (rows_)
    {
        std::memset(static_cast<void*>(rows_), 0, sizeof(Row) << row_log2_);
        std::memset(row_heads_, 0, size_t(1) << row_log2_);
        row_base_ = 0;
    }
    else
    {
        std::memset(head_, 0, sizeof(uint32_t) << hash_log2_);
    }
    const uint64_t empty = rows_ ? kNoPos : 0;
    std::fill(head3_, head3_ + (size_t(1) << hash3_log2_), empty);
    if (head2_)
    {
        std::fill(head2_, head2_ + (size_t(1) << 16), empty);
    }
}

bool MatchFinder::reserve_chain(uint32_t chain_log2)
{
    if (rows_)
    {
        return true;
    }
    const size_t n = size_t(1) << chain_log2;
    if (n <= prev_mask_ + size_t(1) && prev_)
    {
        return true;
    }
    void* p = mem_realloc(prev_, n * sizeof(uint32_t));
    if (!p)
    {
        return false;
    }
    prev_ = static_cast<uint32_t*>(p);
    prev_mask_ = uint32_t(n - 1);
    // Links older than the ring read whatever a newer position left there;
    // such a link points forward or to another string and ends the walk.
    std::memset(prev_, 0, n * sizeof(uint32_t));
    return true;
}

void MatchFinder::slide(uint32_t shift)
{
    auto fix = [shift](uint32_t& v) { v = v > shift ? v - shift : 0; };
    if (rows_)
    {
        row_base_ += shift; // rows keep differences of positions
    }
    else
    {
        for (size_t i = 0, n = size_t(1) << hash_log2_; i < n; ++i)
        {
            fix(head_[i]);
        }
    }
    // The nearest occurrences: with rows, those that leave become empty.
    auto fix_near = [&](uint64_t& e) {
        const uint32_t v = uint32_t(e);
        const uint32_t moved = rows_ ? (v != kNoPos && v >= shift ? v - shift : kNoPos) : (v > shift ? v - shift : 0);
        e = (e & ~uint64_t(0xFFFFFFFF)) | moved;
    };
    for (size_t i = 0, n = size_t(1) << hash3_log2_; i < n; ++i)
    {
        fix_near(head3_[i]);
    }
    for (size_t i = 0, n = head2_ ? size_t(1) << 16 : 0; i < n; ++i)
    {
        fix_near(head2_[i]);
    }
    // shift is a multiple of the ring size, so links stay in their slots.
    for (size_t i = 0, n = prev_ && !rows_ ? size_t(prev_mask_) + 1 : 0; i < n; ++i)
    {
        fix(prev_[i]);
    }
}

uint32_t MatchFinder::find(const uint8_t* win, uint32_t pos, uint32_t max_len, uint32_t max_dist, uint32_t nice_len, Match* out)
{
    if (rows_)
    {
        return find_in_rows(win, pos, max_len, max_dist, nice_len, out);
    }
    const uint32_t h3 = hash3(win + pos);
    const uint32_t c3 = uint32_t(head3_[h3]);
    head3_[h3] = near_entry(win, pos);
    uint32_t c2 = 0;
    if (head2_)
    {
        const uint32_t h2 = load16(win + pos);
        c2 = uint32_t(head2_[h2]);
        head2_[h2] = near_entry(win, pos);
    }
    const uint32_t h4 = hash4(win + pos);
    uint32_t cand = head_[h4];
    prev_[pos & prev_mask_] = cand;
    head_[h4] = pos;

    // Lengths are measured up to nice_len only: the caller extends a match
    // that reaches it.
    max_len = std::min(max_len, std::max(nice_len, 4u));
    uint32_t n = 0;
    const uint8_t* cur = win + pos;
    if (max_len < 4)
    {
        return 0;
    }
    // The nearest 2-byte and 3-byte matches, then the 4-byte chain; each
    // match kept must be longer than the ones before it and than shorter
    // (a 2-byte match only when it is near: a far one costs more than its
    // two literals).
    uint32_t best = 1;
    auto take = [&](uint32_t at, uint32_t shorter) {
        if (at < pos && pos - at <= max_dist)
        {
            const uint32_t len = match_length(cur, win + at, max_len);
            if (len > std::max(best, shorter))
            {
                out[n++] = {len, pos - at};
                best = len;
            }
        }
        return best >= nice_len || best == max_len;
    };
    if ((head2_ && take(c2, pos - c2 <= pair_dist_ ? 1u : 2u)) || take(c3, 2u))
    {
        return n;
    }
    best = std::max(best, 3u); // chain candidates must beat 3 (the 3-byte table covers that)
    const uint32_t lowest = pos > max_dist ? pos - max_dist : 0;
    const uint32_t cur0 = load32(cur);
    uint32_t cur_best = load32(cur + best - 3);
    if (cand >= pos)
    {
        return n;
    }
    for (uint32_t depth = max_depth_; depth && cand >= lowest; --depth)
    {
        const uint8_t* m = win + cand;
        if (load32(m + best - 3) == cur_best && load32(m) == cur0)
        {
            const uint32_t dist = pos - cand;
            const uint32_t len = match_length(cur, m, max_len);
            if (len > best)
            {
                best = len;
                out[n++] = {len, dist};
                if (len >= nice_len || len == max_len || n == kMaxMatches)
                {
                    break;
                }
                cur_best = load32(cur + best - 3);
            }
        }
        const uint32_t next = prev_[cand & prev_mask_];
        if (next >= cand)
        {
            break;
        }
        cand = next;
    }
    return n;
}

// As find, with the 4-byte candidates from the row (same results as a chain
// holding the row's positions): the nearest 2-byte and 3-byte occurrences,
// then the row's candidates that beat them.
uint32_t MatchFinder::find_in_rows(const uint8_t* win, uint32_t pos, uint32_t max_len, uint32_t max_dist, uint32_t nice_len, Match* out)
{
    const uint64_t here_entry = near_entry(win, pos);
    const uint64_t e3 = std::exchange(head3_[hash3(win + pos)], here_entry);
    const uint64_t e2 = head2_ ? std::exchange(head2_[load16(win + pos)], here_entry) : kNoPos;
    const RowHits hits = take_row(win, pos);
    max_len = std::min(max_len, std::max(nice_len, 4u));
    if (max_len < 4)
    {
        return 0;
    }
    uint32_t best;
    bool done;
    const uint32_t n = near_matches(win, pos, max_len, max_dist, nice_len, e2, e3, out, best, done);
    return done ? n : n + walk_row(win, pos, hits, max_len, max_dist, nice_len, best, out + n);
}

// The row's candidates at pos: the max_depth_ newest whose check matches, as
// bits of their age (pos then takes the oldest slot, never among them).
JX_LZHAM_ALWAYS_INLINE MatchFinder::RowHits MatchFinder::take_row(const uint8_t* win, uint32_t pos)
{
    const uint64_t h = row_hash(win + pos);
    const uint32_t r = row_of(h);
    const uint8_t c = check_of(h);
    RowHits rh;
    rh.row = rows_ + r;
    rh.head = row_heads_[r];
    const uint32_t by_slot = row_hits(*rh.row, c);
    rh.hits = (by_slot >> rh.head | by_slot << ((kRowSize - rh.head) & (kRowSize - 1))) & depth_mask_;
    add_to_row(r, c, pos);
    return rh;
}

// The row's matches at pos longer than best (at least 3), each longer than
// the one before, up to one that ends the search (max_len already capped).
JX_LZHAM_ALWAYS_INLINE uint32_t MatchFinder::walk_row(const uint8_t* win, uint32_t pos, const RowHits& rh, uint32_t max_len, uint32_t max_dist,
                                                      uint32_t nice_len, uint32_t best, Match* out) const
{
    // A longer candidate matches the first 4 bytes and the 4 up to best + 1.
    const uint8_t* cur = win + pos;
    const uint32_t here_in_row = pos + row_base_;
    uint32_t n = 0;
    const uint32_t cur0 = load32(cur);
    uint32_t cur_best = load32(cur + best - 3);
    for (uint32_t hits = rh.hits; hits; hits &= hits - 1)
    {
        const uint32_t slot = (rh.head + uint32_t(__builtin_ctz(hits))) & (kRowSize - 1);
        const uint32_t dist = (here_in_row - rh.row->at(slot)) & Row::kPosMask;
        if (dist == 0 || dist > pos)
        {
            continue; // not a position of this window
        }
        if (dist > max_dist)
        {
            break;
        }
        const uint8_t* m = cur - dist;
        if (load32(m + best - 3) != cur_best || load32(m) != cur0)
        {
            continue;
        }
        const uint32_t len = match_length(cur, m, max_len);
        if (len > best)
        {
            out[n++] = {len, dist};
            best = len;
            if (len >= nice_len || len == max_len)
            {
                break;
            }
            cur_best = load32(cur + best - 3);
        }
    }
    return n;
}

// The nearest 2-byte match (when near, else only when longer than 2) and
// 3-byte match at pos from their table entries, each longer than the one
// before (max_len already capped, at least 4); best: the longest, at least
// 3; done: one of them ends the search.
JX_LZHAM_ALWAYS_INLINE uint32_t MatchFinder::near_matches(const uint8_t* win, uint32_t pos, uint32_t max_len, uint32_t max_dist, uint32_t nice_len,
                                                          uint64_t e2, uint64_t e3, Match* out, uint32_t& best, bool& done) const
{
    const uint8_t* cur = win + pos;
    const uint64_t here_entry = near_entry(win, pos);
    uint64_t here;
    std::memcpy(&here, cur, 8); // the window is padded
    // Length at distance dist when longer than at_least, else 0.
    auto longer = [&](uint32_t dist, uint32_t at_least) -> uint32_t {
        const uint8_t* m = cur - dist;
        uint64_t x;
        std::memcpy(&x, m, 8);
        x ^= here;
        uint32_t len;
        if (x)
        {
            len = std::min(uint32_t(__builtin_ctzll(x)) >> 3, max_len);
        }
        else
        {
            if (at_least >= 8)
            {
                // A longer match must match the 4 bytes up to its at_least + 1st.
                uint32_t a, c;
                std::memcpy(&a, m + at_least - 3, 4);
                std::memcpy(&c, cur + at_least - 3, 4);
                if (a != c)
                {
                    return 0;
                }
            }
            len = match_length(cur, m, max_len);
        }
        return len > at_least ? len : 0;
    };
    // As longer, for a table entry: its bytes give lengths below 4.
    auto longer_entry = [&](uint64_t e, uint32_t at_least) -> uint32_t {
        const uint32_t x = uint32_t(e >> 32) ^ uint32_t(here_entry >> 32);
        if (x)
        {
            const uint32_t len = uint32_t(__builtin_ctz(x)) >> 3; // below 4 <= max_len
            return len > at_least ? len : 0;
        }
        return longer(pos - uint32_t(e), at_least);
    };
    uint32_t n = 0;
    best = 1;
    done = false;
    auto take = [&](uint32_t dist, uint32_t len) {
        out[n++] = {len, dist};
        best = len;
        done = len >= nice_len || len == max_len;
        return done;
    };
    const uint32_t c3 = uint32_t(e3), c2 = uint32_t(e2);
    if (c2 < pos && pos - c2 <= max_dist)
    {
        const uint32_t len = longer_entry(e2, std::max(best, pos - c2 <= pair_dist_ ? 1u : 2u));
        if (len && take(pos - c2, len))
        {
            return n;
        }
    }
    if (c3 != c2 && c3 < pos && pos - c3 <= max_dist)
    {
        const uint32_t len = longer_entry(e3, std::max(best, 2u));
        if (len && take(pos - c3, len))
        {
            return n;
        }
    }
    best = std::max(best, 3u); // the row's candidates must beat 3 (the 3-byte table covers that)
    return n;
}

void MatchFinder::step_near(const uint8_t* win, uint32_t from, uint32_t to, uint64_t* near2, uint64_t* near3)
{
    for (uint32_t q = from; q < to; ++q)
    {
        const uint8_t* ahead = win + (q + kPrefetchAhead + 4 <= avail_ ? q + kPrefetchAhead : q);
        __builtin_prefetch(head3_ + hash3(ahead), 1);
        const uint64_t here = near_entry(win, q);
        near3[q - from] = std::exchange(head3_[hash3(win + q)], here);
        if (head2_)
        {
            __builtin_prefetch(head2_ + load16(ahead), 1);
            near2[q - from] = std::exchange(head2_[load16(win + q)], here);
        }
        else
        {
            near2[q - from] = kNoPos;
        }
    }
}

bool MatchFinder::hand_out(const uint8_t* win, uint32_t from, uint32_t to, uint32_t slices, uint8_t* slice,
                           PodArray<uint32_t>* const* positions) const
{
    // About an even share each (the rows are hashed), growing when not.
    for (uint32_t k = 0; k < slices; ++k)
    {
        if (!positions[k]->reserve(positions[k]->size() + (to - from) / slices + (to - from) / 16 + 64))
        {
            return false;
        }
    }
    for (uint32_t q = from; q < to; ++q)
    {
        const uint32_t k = share_of(row_of(row_hash(win + q)), row_log2_, slices);
        slice[q - from] = uint8_t(k);
        if (!positions[k]->push(q))
        {
            return false;
        }
    }
    return true;
}

bool MatchFinder::search_rows(const uint8_t* win, const uint32_t* positions, uint32_t count, uint32_t from, const uint64_t* near2,
                              const uint64_t* near3, uint32_t end, uint32_t far, uint32_t nice_len, PodArray<Match>& found)
{
    for (uint32_t i = 0; i < std::min(count, kPrefetchAhead); ++i)
    {
        prefetch_row(win + positions[i]);
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        if (i + kPrefetchAhead < count)
        {
            prefetch_row(win + positions[i + kPrefetchAhead]);
        }
        const uint32_t q = positions[i];
        const RowHits hits = take_row(win, q);
        const uint32_t max_len = std::min(std::min(kMaxMatchLen, end - q), std::max(nice_len, 4u));
        if (max_len < 4)
        {
            continue;
        }
        if (!found.reserve(found.size() + kMaxMatches + 1))
        {
            return false;
        }
        // As find_in_rows: the nearest 2-byte and 3-byte occurrences, then
        // the row's candidates that beat them.
        Match* const head = found.data() + found.size();
        Match* const out = head + 1;
        const uint32_t max_dist = std::min(q, far);
        uint32_t best;
        bool done;
        uint32_t n = near_matches(win, q, max_len, max_dist, nice_len, near2[q - from], near3[q - from], out, best, done);
        if (!done)
        {
            n += walk_row(win, q, hits, max_len, max_dist, nice_len, best, out + n);
        }
        if (n)
        {
            *head = {q, n};
            found.resize(found.size() + 1 + n);
        }
    }
    return true;
}

bool MatchFinder::find_all(const uint8_t* win, uint32_t from, uint32_t to, uint32_t end, uint32_t far, uint32_t nice_len, PodArray<Match>& found,
                           PodArray<uint32_t>& found_at)
{
    Match m[kMaxMatches];
    for (uint32_t q = from; q < to; ++q)
    {
        if (!found_at.push(uint32_t(found.size())))
        {
            return false;
        }
        prefetch(win, q + kPrefetchAhead);
        const uint32_t n = find(win, q, std::min(kMaxMatchLen, end - q), std::min(q, far), nice_len, m);
        if (!found.reserve(found.size() + n))
        {
            return false;
        }
        for (uint32_t i = 0; i < n; ++i)
        {
            found.push(m[i]);
        }
    }
    return true;
}

Match MatchFinder::longest(const uint8_t* win, uint32_t pos, uint32_t max_len, uint32_t max_dist, uint32_t nice_len, uint32_t depth)
{
    if (!head_)
    {
        insert(win, pos);
        return Match{0, 0};
    }
    const uint32_t h4 = hash4(win + pos);
    const uint32_t h3 = hash3(win + pos);
    const uint32_t c3 = uint32_t(head3_[h3]);
    uint32_t cand = head_[h4];
    prev_[pos & prev_mask_] = cand;
    head_[h4] = pos;
    head3_[h3] = near_entry(win, pos);

    Match best{0, 0};
    if (max_len < 4)
    {
        return best;
    }
    const uint8_t* cur = win + pos;
    uint32_t best_len = 3;
    if (c3 < pos && pos - c3 <= max_dist)
    {
        const uint32_t len = match_length(cur, win + c3, max_len);
        if (len >= 3)
        {
            best = {len, pos - c3};
            best_len = std::max<uint32_t>(len, 3);
            if (len >= nice_len || len == max_len)
            {
                return best;
            }
        }
    }
    for (; depth && cand < pos; --depth)
    {
        const uint32_t dist = pos - cand;
        if (dist > max_dist)
        {
            break;
        }
        const uint8_t* m = win + cand;
        if (load32(m + best_len - 3) == load32(cur + best_len - 3) && load32(m) == load32(cur))
        {
            const uint32_t len = match_length(cur, m, max_len);
            if (len > best_len)
            {
                best_len = len;
                best = {len, dist};
                if (len >= nice_len || len == max_len)
                {
                    break;
                }
            }
        }
        const uint32_t next = prev_[cand & prev_mask_];
        if (next >= cand)
        {
            break;
        }
        cand = next;
    }
    return best;
}

} // namespace lzham
