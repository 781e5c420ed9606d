// lzham_optimal.cpp: price-driven optimal parser of the encoder. A forward
// dynamic programme over a stretch of positions finds the cheapest item
// sequence under the current code lengths and binary model probabilities,
// each node carrying its own LZ state and rep distances; a match or rep match
// of at least the level's nice length ends the stretch and is taken at once.
#include "lzham_encoder.h"

#include <algorithm>
#include <cmath>

namespace lzham
{

namespace
{

constexpr uint32_t kPriceBits = 4; // prices in 1/16 bit
constexpr uint32_t kInfinity = 0xFFFFFFFFu;
constexpr uint32_t kOptMax = 2048;       // positions per stretch
constexpr uint32_t kMaxNiceLen = 258;    // longest length relaxed inside a stretch
constexpr uint32_t kOptCap = kOptMax + kMaxNiceLen + 2;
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
inline uint32_t rep_lengths(const uint8_t* w, uint32_t q, const uint32_t* reps, uint32_t max_len, uint32_t* lens)
{
    uint64_t here;
    std::memcpy(&here, w + q, 8); // the window is padded
    uint32_t best = 0;
    for (uint32_t i = 0; i < 4; ++i)
    {
        const uint32_t d = reps[i];
        uint32_t len = 0;
        if (d <= q)
        {
            uint64_t x;
            std::memcpy(&x, w + q - d, 8);
            x ^= here;
            len = x ? std::min(uint32_t(__builtin_ctzll(x)) >> 3, max_len) : match_length(w + q, w + q - d, max_len);
        }
        lens[i] = len;
        best = len > lens[best] ? i : best;
    }
    return best;
}

inline uint32_t bit_price(uint16_t p, uint32_t b) { return kPrices.bit[b ? kProbOne - p : p]; }
inline uint32_t sym_price(const HuffTable& t, uint32_t sym) { return uint32_t(t.len[sym]) << kPriceBits; }

enum ItemKind : uint8_t
{
    kLiteral,
    kShortRep,
    kRep,
    kFullMatch,
};

} // namespace

struct Encoder::OptNode
{
    uint32_t price; // kept apart in the dense cost array while a stretch runs
    uint32_t prev;
    uint32_t len;
    uint32_t arg; // rep index or distance
    uint32_t reps[4];
    uint8_t kind;
    uint8_t state;
};

// Symbol prices of the current code lengths, rebuilt when a table changes;
// lengths include the huge-length bits.
struct Encoder::Prices
{
    uint32_t versions[8];
    uint16_t lit[256];
    uint16_t delta_lit[256];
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

void Encoder::update_prices()
{
    Prices& pr = *prices_;
    HuffModels& h = *huff_;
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
        case 0: fill(t, pr.lit); break;
        case 1: fill(t, pr.delta_lit); break;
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

void Encoder::parse_optimal(uint32_t start, uint32_t end)
{
    // Scratch sized by the block (small inputs stay small).
    const uint32_t opt_need = std::min(kOptCap, end - start + kMaxNiceLen + 2);
    if (opt_need > opt_cap_)
    {
        mem_free(opt_);
        opt_ = static_cast<OptNode*>(mem_alloc((sizeof(OptNode) + sizeof(uint32_t)) * opt_need));
        opt_cap_ = opt_ ? opt_need : 0;
    }
    if (!matches_)
    {
        matches_ = static_cast<Match*>(mem_alloc(sizeof(Match) * MatchFinder::kMaxMatches));
        prices_ = static_cast<Prices*>(mem_alloc(sizeof(Prices)));
        prices_valid_ = false;
    }
    if (!opt_ || !matches_ || !prices_)
    {
        oom_ = true;
        return;
    }
    OptNode* const opt = opt_;
    uint32_t* const cost = reinterpret_cast<uint32_t*>(opt_ + opt_cap_);
    Match* const matches = matches_;
    const uint8_t* const w = win_.data();
    const uint32_t nice = std::min(cfg_.nice_len, kMaxNiceLen);
    HuffModels& h = *huff_;
    BinaryModels& b = bin_;

    // Matches at q (inserting q); none near the block end.
    const uint32_t far = (1u << dict_log2_) - 1;
    auto find = [&](uint32_t q) -> uint32_t {
        if (q + 4 > end || q < inserted_)
        {
            return 0;
        }
        inserted_ = q + 1;
        mf_.prefetch(w, q + kPrefetchAhead);
        return mf_.find(w, q, std::min(kMaxMatchLen, end - q), std::min(q, far), nice, matches);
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
        hd.short_rep = r1 + bit_price(b.is_rep0[s], 1) + bit_price(b.is_rep0_single_byte[s], 1);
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

    auto relax = [&](uint32_t at, uint32_t price, uint32_t from, uint8_t kind, uint32_t len, uint32_t arg) {
        if (price < cost[at])
        {
            cost[at] = price;
            OptNode& n = opt[at];
            n.prev = from;
            n.kind = kind;
            n.len = len;
            n.arg = arg;
        }
    };

    // State and reps after the item that reached node k.
    auto settle = [&](uint32_t k) {
        OptNode& n = opt[k];
        const OptNode& f = opt[n.prev];
        const uint32_t s = f.state;
        std::memcpy(n.reps, f.reps, sizeof(n.reps));
        switch (n.kind)
        {
        case kLiteral:
            n.state = uint8_t(state_after_literal(s));
            break;
        case kShortRep:
            n.state = uint8_t(state_after_short_rep(s));
            break;
        case kRep: {
            const uint32_t i = n.arg;
            const uint32_t d = f.reps[i];
            for (uint32_t j = i; j > 0; --j)
            {
                n.reps[j] = f.reps[j - 1];
            }
            n.reps[0] = d;
            n.state = uint8_t(state_after_rep(s));
            break;
        }
        default:
            n.reps[3] = f.reps[2];
            n.reps[2] = f.reps[1];
            n.reps[1] = f.reps[0];
            n.reps[0] = n.arg;
            n.state = uint8_t(state_after_match(s));
            break;
        }
    };

    // Codes the item that node k records (k reached from its prev at window position q).
    auto code_item = [&](const OptNode& n, uint32_t q) {
        switch (n.kind)
        {
        case kLiteral:
            code_literal(q);
            break;
        case kShortRep:
            code_rep(0, 1);
            break;
        case kRep:
            code_rep(n.arg, n.len);
            break;
        default:
            code_match(n.len, n.arg);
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
        const uint32_t best_rep_idx = rep_lengths(w, p, reps_, max_here, rep_lens);
        const uint32_t best_rep = rep_lens[best_rep_idx];
        if (best_rep >= nice)
        {
            code_rep(best_rep_idx, best_rep);
            insert_range(p, p + best_rep, end);
            p += best_rep;
            continue;
        }
        uint32_t nm = find(p);
        if (nm && matches[nm - 1].len >= nice)
        {
            const uint32_t dist = matches[nm - 1].dist;
            const Match m{match_length(w + p, w + p - dist, max_here), dist};
            code_match(m.len, m.dist);
            insert_range(p + 1, p + m.len, end);
            p += m.len;
            continue;
        }
        if (nm == 0 && best_rep < 2)
        {
            // Nothing to choose: a literal (or a one-byte rep after a match).
            if (state_ >= kNumLitStates && rep_lens[0] >= 1)
            {
                const uint32_t s = state_;
                const uint32_t lit = bit_price(b.is_match[s], 0) + sym_price(h.delta_lit, 0);
                const uint32_t srep = bit_price(b.is_match[s], 1) + bit_price(b.is_rep[s], 1) + bit_price(b.is_rep0[s], 1) +
                                      bit_price(b.is_rep0_single_byte[s], 1);
                if (srep < lit)
                {
                    code_rep(0, 1);
                    ++p;
                    continue;
                }
            }
            code_literal(p);
            ++p;
            continue;
        }

        // Stretch starting at p: prices of the models as they are now.
        update_prices();
        heads_ready = 0;
        const uint32_t limit = end - p;
        cost[0] = 0;
        opt[0].state = uint8_t(state_);
        std::memcpy(opt[0].reps, reps_, sizeof(reps_));
        uint32_t len_end = 1;
        cost[1] = kInfinity;
        uint32_t cur = 0;
        uint32_t forced_kind = 0xFF, forced_len = 0, forced_arg = 0;
        bool have_matches = true; // matches[] holds the matches at p + cur

        for (;;)
        {
            OptNode& node = opt[cur];
            if (cur > 0)
            {
                settle(cur);
            }
            const uint32_t q = p + cur;
            const uint32_t s = node.state;
            const uint32_t base = cost[cur];
            const uint32_t room = std::min(limit - cur, kMaxNiceLen);

            if (cur > 0)
            {
                nm = find(q);
            }
            (void)have_matches;

            // Rep lengths at q (at p: known already).
            uint32_t rl[4];
            uint32_t longest_rep_idx = best_rep_idx;
            if (cur > 0)
            {
                longest_rep_idx = rep_lengths(w, q, node.reps, std::min(kMaxMatchLen, end - q), rl);
            }
            else
            {
                std::memcpy(rl, rep_lens, sizeof(rl));
            }
            const uint32_t longest_rep = rl[longest_rep_idx];
            if (cur > 0 && (longest_rep >= nice || (nm && matches[nm - 1].len >= nice)))
            {
                if (longest_rep >= nice && (!nm || longest_rep + 1 >= matches[nm - 1].len))
                {
                    forced_kind = kRep;
                    forced_len = longest_rep;
                    forced_arg = longest_rep_idx;
                }
                else
                {
                    forced_kind = kFullMatch;
                    forced_arg = matches[nm - 1].dist;
                    forced_len = match_length(w + q, w + q - forced_arg, std::min(kMaxMatchLen, end - q));
                }
                len_end = cur;
                break;
            }

            auto extend = [&](uint32_t to) {
                while (len_end < to)
                {
                    cost[++len_end] = kInfinity;
                }
            };

            // Literal and one-byte rep.
            const Heads& hd = heads_of(s);
            {
                const uint32_t pr = s < kNumLitStates ? P.lit[w[q]] : P.delta_lit[w[q] ^ w[q - node.reps[0]]];
                extend(cur + 1);
                relax(cur + 1, base + hd.lit + pr, cur, kLiteral, 1, 0);
                if (rl[0] >= 1)
                {
                    relax(cur + 1, base + hd.short_rep, cur, kShortRep, 1, 0);
                }
            }
            const uint16_t* const rep_len_price = P.rep_len[s >= kNumLitStates];
            const uint16_t* const large_len_price = P.large_len[s >= kNumLitStates];

            // Rep matches.
            for (uint32_t i = 0; i < 4; ++i)
            {
                const uint32_t n = std::min(rl[i], room);
                if (n < 2)
                {
                    continue;
                }
                extend(cur + n);
                const uint32_t head = base + hd.rep[i];
                const uint32_t first_end = n > kRelaxAll + kRelaxTail ? kRelaxAll : n;
                for (uint32_t L = 2; L <= first_end; ++L)
                {
                    relax(cur + L, head + rep_len_price[L], cur, kRep, L, i);
                }
                for (uint32_t L = std::max(first_end + 1, n - kRelaxTail); L <= n; ++L)
                {
                    relax(cur + L, head + rep_len_price[L], cur, kRep, L, i);
                }
            }

            // Full matches: each length from just above the previous match's.
            {
                // Lengths that rep0 also covers are left to it.
                uint32_t from_len = std::max<uint32_t>(cfg_.pair_dist_log2 != 0 ? 2 : 3, rl[0] + 1);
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
                    extend(cur + mlen);
                    uint32_t L = from_len;
                    for (const uint32_t e = std::min(mlen, 8u); L <= e; ++L)
                    {
                        relax(cur + L, dp + main_price[L - 2], cur, kFullMatch, L, dist);
                    }
                    const uint32_t dp9 = dp + main_price[7];
                    const uint32_t first_end = mlen > kRelaxAll + kRelaxTail ? kRelaxAll : mlen;
                    for (; L <= first_end; ++L)
                    {
                        relax(cur + L, dp9 + large_len_price[L], cur, kFullMatch, L, dist);
                    }
                    for (L = std::max(L, mlen - kRelaxTail); L <= mlen; ++L)
                    {
                        relax(cur + L, dp9 + large_len_price[L], cur, kFullMatch, L, dist);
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
        for (uint32_t k = stop; k > 0; k = opt[k].prev)
        {
            path[count++] = k;
        }
        uint32_t q = p;
        while (count > 0)
        {
            const OptNode& n = opt[path[--count]];
            code_item(n, q);
            q += n.len;
        }
        insert_range(p + 1, q, end);
        if (forced_kind != 0xFF)
        {
            if (forced_kind == kRep)
            {
                code_rep(forced_arg, forced_len);
            }
            else
            {
                code_match(forced_len, forced_arg);
            }
            insert_range(q + 1, q + forced_len, end);
            q += forced_len;
        }
        p = q;
    }
}

} // namespace lzham
