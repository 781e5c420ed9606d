// lzham_optimal.cpp: price-driven optimal parser of the encoder. A forward
// dynamic programme over a stretch of positions finds the cheapest item
// sequence under the current code lengths and binary model probabilities,
// each node carrying its own LZ state and rep distances; a match or rep match
// of at least the level's nice length ends the stretch and is taken at once.
#include "lzham_optimal.h"

#include <algorithm>
#include <cmath>

namespace lzham
{

namespace
{

constexpr uint32_t kInfinity = 0xFFFFFFFFu;
constexpr uint32_t kOptMax = 2048;       // positions per stretch
constexpr uint32_t kMaxNiceLen = 258;    // longest length relaxed inside a stretch
constexpr uint32_t kOptCap = kOptMax + kMaxNiceLen + 2;
static_assert(kOptCap < 4096 && kMaxNiceLen < 512); // they fit the fields of a packed step
constexpr uint32_t kRelaxAll = 16;  // lengths relaxed one by one; longer matches: only their last few
constexpr uint32_t kRelaxTail = 6;

struct PriceTable
{
    uint16_t bit[kProbOne]; // price of a bit coded with probability p of being 0, for bit 0
    PriceTable()
    {
        for (uint32_t p = 0; p < kProbOne; ++p)
        {
            const double q = p == 0 ? 0.5 / kProbOne : double(p) / kProbOne;
            bit[p] = uint16_t(std::lround(-std::log2(q) * (1 << kPriceBits)));
        }
    }
};
const PriceTable kPrices;

// Lengths of the rep matches at q (0 for a distance reaching before the
// window) up to max_len; returns the index of the longest (0 when none).
// Branch-free but for rep matches longer than 8.
inline uint32_t rep_lengths(const uint8_t* w, uint32_t q, const uint32_t* reps, uint32_t max_len, uint32_t* lens)
{
    uint64_t here;
    std::memcpy(&here, w + q, 8); // the window is padded
    uint32_t best = 0, best_len = 0, long_ones = 0;
    for (uint32_t i = 0; i < 4; ++i)
    {
        const uint32_t d = reps[i];
        const bool valid = d <= q;
        uint64_t x;
        std::memcpy(&x, w + q - (valid ? d : 0), 8);
        x = (x ^ here) | uint64_t(!valid);
        uint32_t len = x ? uint32_t(__builtin_ctzll(x)) >> 3 : 8;
        long_ones |= uint32_t(len == 8) << i;
        len = std::min(len, max_len);
        lens[i] = len;
        best = len > best_len ? i : best;
        best_len = std::max(len, best_len);
    }
    if (long_ones && max_len > 8)
    {
        for (uint32_t i = 0; i < 4; ++i)
        {
            if (long_ones & (1u << i))
            {
                lens[i] = 8 + match_length(w + q + 8, w + q + 8 - reps[i], max_len - 8);
                best = lens[i] > best_len ? i : best;
                best_len = std::max(lens[i], best_len);
            }
        }
    }
    return best;
}

inline uint32_t bit_price(uint16_t p, uint32_t b) { return kPrices.bit[b ? kProbOne - p : p]; }
inline uint32_t sym_price(const HuffTable& t, uint32_t sym) { return uint32_t(t.len[sym]) << kPriceBits; }

// The state after each kind of item, by state: the transitions as a table,
// for the parser's branch-free updates.
struct NextStates
{
    uint8_t after[4][kNumStates];
};
constexpr NextStates kNextState = [] {
    NextStates t{};
    for (uint32_t s = 0; s < kNumStates; ++s)
    {
        t.after[Item::kLiteral][s] = uint8_t(state_after_literal(s));
        t.after[Item::kShortRep][s] = uint8_t(state_after_short_rep(s));
        t.after[Item::kRep][s] = uint8_t(state_after_rep(s));
        t.after[Item::kMatch][s] = uint8_t(state_after_match(s));
    }
    return t;
}();

} // namespace

// What a node of a stretch knows once reached: the LZ state and rep
// distances after the cheapest item sequence to it.
struct OptimalParser::OptNode
{
    uint32_t reps[4];
    uint32_t state;
};

namespace
{

// The item that reaches a node, packed for branch-free updates: where it
// starts, its length, its kind, the rep slot it moves to the front (4 for
// a new distance) and its distance.
struct Step
{
    static uint64_t make(uint32_t from, uint32_t len, uint32_t kind, uint32_t slot, uint32_t dist)
    {
        return uint64_t(from) | uint64_t(len) << 12 | uint64_t(kind) << 21 | uint64_t(slot) << 23 | uint64_t(dist) << 32;
    }
    // s (made with length 0) with the length len.
    static uint64_t with_len(uint64_t s, uint32_t len) { return s | uint64_t(len) << 12; }
    static uint32_t from(uint64_t s) { return uint32_t(s) & 0xFFF; }
    static uint32_t len(uint64_t s) { return uint32_t(s >> 12) & 0x1FF; }
    static uint32_t kind(uint64_t s) { return uint32_t(s >> 21) & 3; }
    static uint32_t slot(uint64_t s) { return uint32_t(s >> 23) & 7; }
    static uint32_t dist(uint64_t s) { return uint32_t(s >> 32); }
};

} // namespace

// Symbol prices of the current code lengths, rebuilt when a table changes;
// lengths include the huge-length bits.
struct OptimalParser::Prices
{
    uint32_t versions[8];
    uint16_t lit[2][256]; // plain, delta
    uint16_t main[kMaxMainSymbols];
    uint16_t rep_len[2][kMaxNiceLen + 1];   // by length 2..258
    uint16_t large_len[2][kMaxNiceLen + 1]; // by length 9..258
    uint16_t dist_lsb[16];
};

namespace
{

inline uint32_t huge_bits(uint32_t len)
{
    if (len < kHugeLenBase)
    {
        return 0;
    }
    uint32_t i = 0;
    while (i < 3 && len >= kHugeLen[i + 1].base)
    {
        ++i;
    }
    static constexpr uint32_t kPrefixLen[4] = {1, 2, 3, 3};
    return (kPrefixLen[i] + kHugeLen[i].bits) << kPriceBits;
}

} // namespace

OptimalParser::~OptimalParser()
{
    mem_free(opt_);
    mem_free(prices_);
}

void OptimalParser::update_prices(const HuffModels& h)
{
    Prices& pr = *prices_;
    const HuffTable* tables[8] = {&h.lit, &h.delta_lit, &h.main, &h.rep_len[0], &h.rep_len[1], &h.large_len[0], &h.large_len[1], &h.dist_lsb};
    auto fill = [](const HuffTable& t, uint16_t* out) {
        for (uint32_t i = 0; i < t.n; ++i)
        {
            out[i] = uint16_t(t.len[i] << kPriceBits);
        }
    };
    for (uint32_t k = 0; k < 8; ++k)
    {
        const HuffTable& t = *tables[k];
        if (prices_valid_ && pr.versions[k] == t.version)
        {
            continue;
        }
        pr.versions[k] = t.version;
        switch (k)
        {
        case 0: fill(t, pr.lit[0]); break;
        case 1: fill(t, pr.lit[1]); break;
        case 2: fill(t, pr.main); break;
        case 3:
        case 4:
            for (uint32_t L = 2; L <= kMaxNiceLen; ++L)
            {
                pr.rep_len[k - 3][L] = uint16_t((t.len[std::min<uint32_t>(L - 2, kRepLenSymbols - 1)] << kPriceBits) + huge_bits(L));
            }
            break;
        case 5:
        case 6:
            for (uint32_t L = 9; L <= kMaxNiceLen; ++L)
            {
                pr.large_len[k - 5][L] = uint16_t((t.len[std::min<uint32_t>(L - 9, kLargeLenSymbols - 1)] << kPriceBits) + huge_bits(L));
            }
            break;
        default: fill(t, pr.dist_lsb); break;
        }
    }
    prices_valid_ = true;
}

bool OptimalParser::parse_direct(const ParseInput& in, LzCoder<BlockWriter>& coder)
{
    return parse(in, coder, nullptr);
}

bool OptimalParser::parse_items(const ParseInput& in, PodArray<uint64_t>& items)
{
    // The models as the block starts, moved by this segment's items only.
    huff_.copy_for_coding(*in.huff);
    bin_ = *in.bin;
    LzCoder<NoOutput> tracker;
    tracker.huff = &huff_;
    tracker.bin = &bin_;
    tracker.sink = &none_;
    tracker.start_block();
    // Items of up to one byte each.
    return items.reserve(items.size() + (in.end - in.start)) && parse(in, tracker, &items);
}

template <class Sink>
bool OptimalParser::parse(const ParseInput& in, LzCoder<Sink>& lz, PodArray<uint64_t>* items)
{
    const uint32_t start = in.start;
    const uint32_t end = in.end;
    // Scratch sized by the segment (small inputs stay small): per node its
    // settled state, its step and its cost.
    const uint32_t opt_need = std::min(kOptCap, end - start + kMaxNiceLen + 2);
    if (opt_need > opt_cap_)
    {
        mem_free(opt_);
        opt_ = mem_alloc((sizeof(uint64_t) + sizeof(OptNode) + sizeof(uint32_t)) * opt_need);
        opt_cap_ = opt_ ? opt_need : 0;
    }
    if (!prices_)
    {
        prices_ = static_cast<Prices*>(mem_alloc(sizeof(Prices)));
    }
    if (!opt_ || !prices_)
    {
        return false;
    }
    uint64_t* const step = static_cast<uint64_t*>(opt_);
    OptNode* const opt = reinterpret_cast<OptNode*>(step + opt_cap_);
    uint32_t* const cost = reinterpret_cast<uint32_t*>(opt + opt_cap_);
    const uint8_t* const w = in.win;
    const uint32_t nice = std::min(in.nice_len, kMaxNiceLen);

    prices_valid_ = false;
    const HuffModels& h = *lz.huff;
    const BinaryModels& b = *lz.bin;

    // No match starts in the segment's last 3 bytes (nor in the block's).
    // Positions are looked at in increasing order, so each slice's list is
    // read with a cursor.
    const Match* matches = nullptr;
    uint32_t cursor[kMaxSlices];
    if (in.owner)
    {
        std::memset(cursor, 0, sizeof(cursor));
    }
    auto find = [&](uint32_t q) -> uint32_t {
        if (q + 4 > end)
        {
            return 0;
        }
        if (in.owner)
        {
            const uint32_t k = in.owner[q - start];
            const Match* const list = in.lists[k];
            const uint32_t size = in.list_sizes[k];
            uint32_t c = cursor[k];
            while (c < size && list[c].len < q)
            {
                c += 1 + list[c].dist;
            }
            cursor[k] = c;
            if (c < size && list[c].len == q)
            {
                matches = list + c + 1;
                return list[c].dist;
            }
            return 0;
        }
        const uint32_t* at = in.found_at + (q - start);
        matches = in.found + at[0];
        return at[1] - at[0];
    };

    // Items into the coder (and the list, when kept; its room is reserved).
    auto literal = [&](uint32_t q) {
        lz.literal(w, q);
        if (items)
        {
            items->push(Item::make(Item::kLiteral, 1, 0));
        }
    };
    auto rep = [&](uint32_t idx, uint32_t len) {
        const uint32_t dist = lz.reps[idx];
        lz.rep(idx, len);
        if (items)
        {
            items->push(Item::make(len == 1 ? Item::kShortRep : Item::kRep, len, dist));
        }
    };
    auto match = [&](uint32_t len, uint32_t dist) {
        lz.match(len, dist);
        if (items)
        {
            items->push(Item::make(Item::kMatch, len, dist));
        }
    };

    // Prices by LZ state of each item's binary decisions, set per stretch.
    struct Heads
    {
        uint32_t lit;
        uint32_t match;
        uint32_t short_rep;
        uint32_t rep[4];
    };
    Heads heads[kNumStates];
    uint32_t heads_ready = 0; // bit s: heads[s] holds the current models' prices
    const Prices& P = *prices_;
    auto heads_of = [&](uint32_t s) -> const Heads& {
        Heads& hd = heads[s];
        if (heads_ready & (1u << s))
        {
            return hd;
        }
        heads_ready |= 1u << s;
        const uint32_t m1 = bit_price(b.is_match[s], 1);
        const uint32_t r1 = m1 + bit_price(b.is_rep[s], 1);
        hd.lit = bit_price(b.is_match[s], 0);
        hd.match = m1 + bit_price(b.is_rep[s], 0);
        hd.short_rep = r1 + bit_price(b.is_rep0[s], 1) + bit_price(b.is_rep0_single_byte[s], 1) + in.short_rep_penalty;
        hd.rep[0] = r1 + bit_price(b.is_rep0[s], 1) + bit_price(b.is_rep0_single_byte[s], 0);
        const uint32_t r0 = r1 + bit_price(b.is_rep0[s], 0);
        hd.rep[1] = r0 + bit_price(b.is_rep1[s], 1);
        const uint32_t r2 = r0 + bit_price(b.is_rep1[s], 0);
        hd.rep[2] = r2 + bit_price(b.is_rep2[s], 1);
        hd.rep[3] = r2 + bit_price(b.is_rep2[s], 0);
        return hd;
    };
    auto dist_price = [&](uint32_t dist, uint32_t& slot) {
        slot = slot_of(dist);
        const uint32_t extra = kSlots[slot].extra;
        if (extra < 3)
        {
            return extra << kPriceBits;
        }
        const uint32_t v = dist - kSlots[slot].base;
        return ((extra > 4 ? extra - 4 : 0) << kPriceBits) + P.dist_lsb[v & 15];
    };

    // Node at reached by the step s at price, when cheaper (ties keep the first).
    auto relax = [&](uint32_t at, uint32_t price, uint64_t s) {
        if (price < cost[at])
        {
            cost[at] = price;
            step[at] = s;
        }
    };

    // State and reps after the step that reached node k.
    auto settle = [&](uint32_t k) {
        const uint64_t s = step[k];
        const OptNode& f = opt[Step::from(s)];
        OptNode& n = opt[k];
        const uint32_t slot = Step::slot(s);
        const uint32_t older[5] = {f.reps[0], f.reps[1], f.reps[2], f.reps[3], Step::dist(s)};
        n.reps[0] = older[slot];
        n.reps[1] = f.reps[1 - uint32_t(slot >= 1)];
        n.reps[2] = f.reps[2 - uint32_t(slot >= 2)];
        n.reps[3] = f.reps[3 - uint32_t(slot >= 3)];
        n.state = kNextState.after[Step::kind(s)][f.state];
    };

    // Takes the step s, starting at window position q.
    auto take_step = [&](uint64_t s, uint32_t q) {
        switch (Step::kind(s))
        {
        case Item::kLiteral:
            literal(q);
            break;
        case Item::kShortRep:
            rep(0, 1);
            break;
        case Item::kRep:
            rep(Step::slot(s), Step::len(s));
            break;
        default:
            match(Step::len(s), Step::dist(s));
            break;
        }
    };

    uint32_t path[kOptCap];
    uint32_t p = start;
    while (p < end)
    {
        // Long rep or match at p: take it at once.
        const uint32_t max_here = std::min(kMaxMatchLen, end - p);
        uint32_t rep_lens[4];
        const uint32_t best_rep_idx = rep_lengths(w, p, lz.reps, max_here, rep_lens);
        const uint32_t best_rep = rep_lens[best_rep_idx];
        if (best_rep >= nice)
        {
            rep(best_rep_idx, best_rep);
            p += best_rep;
            continue;
        }
        uint32_t nm = find(p);
        if (nm && matches[nm - 1].len >= nice)
        {
            const uint32_t dist = matches[nm - 1].dist;
            const uint32_t len = match_length(w + p, w + p - dist, max_here);
            match(len, dist);
            p += len;
            continue;
        }
        if (nm == 0 && best_rep < 2)
        {
            // Nothing to choose: a literal (or a one-byte rep after a match).
            if (lz.state >= kNumLitStates && rep_lens[0] >= 1)
            {
                const uint32_t s = lz.state;
                const uint32_t lit = bit_price(b.is_match[s], 0) + sym_price(h.delta_lit, 0);
                const uint32_t srep = bit_price(b.is_match[s], 1) + bit_price(b.is_rep[s], 1) + bit_price(b.is_rep0[s], 1) +
                                      bit_price(b.is_rep0_single_byte[s], 1) + in.short_rep_penalty;
                if (srep < lit)
                {
                    rep(0, 1);
                    ++p;
                    continue;
                }
            }
            literal(p);
            ++p;
            continue;
        }

        // Stretch starting at p: prices of the models as they are now.
        update_prices(h);
        heads_ready = 0;
        const uint32_t limit = end - p;
        cost[0] = 0;
        opt[0].state = lz.state;
        std::memcpy(opt[0].reps, lz.reps, sizeof(lz.reps));
        uint32_t len_end = 1;
        // cost[] holds infinity from len_end + 1 up to filled (a margin
        // cleared ahead, so that extending seldom needs a loop).
        uint32_t filled = 0;
        auto extend = [&](uint32_t to) {
            if (to > filled)
            {
                const uint32_t stop = std::min(to + 32, opt_cap_ - 1);
                for (uint32_t k = filled + 1; k <= stop; ++k)
                {
                    cost[k] = kInfinity;
                }
                filled = stop;
            }
            len_end = std::max(len_end, to);
        };
        extend(1);
        uint32_t cur = 0;
        uint32_t forced_kind = 0xFF, forced_len = 0, forced_arg = 0;
        const uint32_t shortest_match = in.pairs ? 2 : 3;

        for (;;)
        {
            if (cur > 0)
            {
                settle(cur);
            }
            const OptNode& node = opt[cur];
            const uint32_t q = p + cur;
            const uint32_t s = node.state;
            const uint32_t base = cost[cur];
            const uint32_t room = std::min(limit - cur, kMaxNiceLen);

            // Rep lengths and matches at q (at p: known already).
            uint32_t rl[4];
            uint32_t longest_rep_idx = best_rep_idx;
            if (cur > 0)
            {
                longest_rep_idx = rep_lengths(w, q, node.reps, std::min(kMaxMatchLen, end - q), rl);
                nm = find(q);
            }
            else
            {
                std::memcpy(rl, rep_lens, sizeof(rl));
            }
            const uint32_t longest_rep = rl[longest_rep_idx];
            const uint32_t longest_match = nm ? matches[nm - 1].len : 0;
            if (cur > 0 && std::max(longest_rep, longest_match) >= nice)
            {
                if (longest_rep >= nice && longest_rep + 1 >= longest_match)
                {
                    forced_kind = Item::kRep;
                    forced_len = longest_rep;
                    forced_arg = longest_rep_idx;
                }
                else
                {
                    forced_kind = Item::kMatch;
                    forced_arg = matches[nm - 1].dist;
                    forced_len = match_length(w + q, w + q - forced_arg, std::min(kMaxMatchLen, end - q));
                }
                len_end = cur;
                break;
            }

            // Literal and one-byte rep.
            const Heads& hd = heads_of(s);
            {
                // After a match: the delta literal.
                const uint32_t delta = uint32_t(s >= kNumLitStates);
                const uint32_t ref = w[q - std::min(node.reps[0], q)] & (0u - delta);
                extend(cur + 1);
                relax(cur + 1, base + hd.lit + P.lit[delta][w[q] ^ ref], Step::make(cur, 1, Item::kLiteral, 0, 0));
                if (rl[0] >= 1)
                {
                    relax(cur + 1, base + hd.short_rep, Step::make(cur, 1, Item::kShortRep, 0, 0));
                }
            }
            if (longest_rep < 2 && nm == 0)
            {
                // Nothing longer here (the common case in poorly matching data).
                if (++cur >= len_end || cur >= kOptMax)
                {
                    break;
                }
                continue;
            }
            const uint16_t* const rep_len_price = P.rep_len[s >= kNumLitStates];
            const uint16_t* const large_len_price = P.large_len[s >= kNumLitStates];

            // Rep matches.
            uint32_t reps_from_2 = 0;
            for (uint32_t i = 0; i < 4; ++i)
            {
                reps_from_2 |= uint32_t(rl[i] >= 2) << i;
            }
            for (; reps_from_2; reps_from_2 &= reps_from_2 - 1)
            {
                const uint32_t i = uint32_t(__builtin_ctz(reps_from_2));
                const uint32_t n = std::min(rl[i], room);
                extend(cur + n);
                const uint32_t head = base + hd.rep[i];
                const uint64_t item = Step::make(cur, 0, Item::kRep, i, 0);
                const uint32_t first_end = n > kRelaxAll + kRelaxTail ? kRelaxAll : n;
                for (uint32_t L = 2; L <= first_end; ++L)
                {
                    relax(cur + L, head + rep_len_price[L], Step::with_len(item, L));
                }
                for (uint32_t L = std::max(first_end + 1, n - kRelaxTail); L <= n; ++L)
                {
                    relax(cur + L, head + rep_len_price[L], Step::with_len(item, L));
                }
            }

            // Full matches: each length from just above the previous match's.
            {
                // Lengths that rep0 also covers are left to it.
                uint32_t from_len = std::max(shortest_match, rl[0] + 1);
                const uint32_t head = base + hd.match;
                for (uint32_t j = 0; j < nm; ++j)
                {
                    const uint32_t mlen = std::min(matches[j].len, room);
                    const uint32_t dist = matches[j].dist;
                    if (mlen < from_len)
                    {
                        continue;
                    }
                    uint32_t slot;
                    const uint32_t dp = head + dist_price(dist, slot);
                    const uint16_t* const main_price = P.main + 2 + 8 * (slot - 1);
                    const uint64_t item = Step::make(cur, 0, Item::kMatch, 4, dist);
                    extend(cur + mlen);
                    uint32_t L = from_len;
                    for (const uint32_t e = std::min(mlen, 8u); L <= e; ++L)
                    {
                        relax(cur + L, dp + main_price[L - 2], Step::with_len(item, L));
                    }
                    const uint32_t dp9 = dp + main_price[7];
                    const uint32_t first_end = mlen > kRelaxAll + kRelaxTail ? kRelaxAll : mlen;
                    for (; L <= first_end; ++L)
                    {
                        relax(cur + L, dp9 + large_len_price[L], Step::with_len(item, L));
                    }
                    for (L = std::max(L, mlen - kRelaxTail); L <= mlen; ++L)
                    {
                        relax(cur + L, dp9 + large_len_price[L], Step::with_len(item, L));
                    }
                    from_len = mlen + 1;
                }
            }

            ++cur;
            if (cur >= len_end || cur >= kOptMax)
            {
                break;
            }
        }

        // Backtrack from the end of the stretch.
        const uint32_t stop = std::min(cur, len_end);
        uint32_t count = 0;
        for (uint32_t k = stop; k > 0; k = Step::from(step[k]))
        {
            path[count++] = k;
        }
        uint32_t q = p;
        while (count > 0)
        {
            const uint64_t s = step[path[--count]];
            take_step(s, q);
            q += Step::len(s);
        }
        if (forced_kind != 0xFF)
        {
            if (forced_kind == Item::kRep)
            {
                rep(forced_arg, forced_len);
            }
            else
            {
                match(forced_len, forced_arg);
            }
            q += forced_len;
        }
        p = q;
    }
    return true;
}

} // namespace lzham
