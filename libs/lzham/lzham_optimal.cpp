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
constexpr uint32_t kReuseLen = 100000;  // a match this long at q stands for the search at q + 1
constexpr uint32_t kRelaxAll = 24;  // lengths relaxed one by one; longer matches: only their last few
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
    uint32_t price;
    uint32_t prev;
    uint32_t len;
    uint32_t arg; // rep index or distance
    uint32_t reps[4];
    uint8_t kind;
    uint8_t state;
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

void Encoder::parse_optimal(uint32_t start, uint32_t end)
{
    if (!opt_)
    {
        opt_ = static_cast<OptNode*>(mem_alloc(sizeof(OptNode) * kOptCap));
        matches_ = static_cast<Match*>(mem_alloc(sizeof(Match) * MatchFinder::kMaxMatches));
        if (!opt_ || !matches_)
        {
            oom_ = true;
            return;
        }
    }
    OptNode* const opt = opt_;
    Match* const matches = matches_;
    const uint8_t* const w = win_.data();
    const uint32_t nice = std::min(cfg_.nice_len, kMaxNiceLen);
    HuffModels& h = *huff_;
    BinaryModels& b = bin_;

    // Matches at q (inserting q); none near the block end. When the
    // previous position had a long match, its matches shortened by one
    // stand for the search at q.
    uint32_t last_q = 0xFFFFFFFFu;
    uint32_t last_n = 0;
    auto find = [&](uint32_t q) -> uint32_t {
        if (q + 4 > end || q < inserted_)
        {
            last_n = 0;
            return 0;
        }
        inserted_ = q + 1;
        if (q == last_q + 1 && last_n && matches[last_n - 1].len > kReuseLen)
        {
            mf_.insert(w, q);
            uint32_t n = 0;
            for (uint32_t j = 0; j < last_n; ++j)
            {
                if (matches[j].len > 3)
                {
                    matches[n++] = {matches[j].len - 1, matches[j].dist};
                }
            }
            last_q = q;
            last_n = n;
            return n;
        }
        const uint32_t max_len = std::min(kMaxMatchLen, end - q);
        last_n = mf_.find(w, q, max_len, max_dist_at(q), nice, matches);
        last_q = q;
        return last_n;
    };

    auto rep_len_price = [&](uint32_t s, uint32_t len) {
        return sym_price(h.rep_len[s >= kNumLitStates], std::min<uint32_t>(len - 2, kRepLenSymbols - 1)) + huge_bits(len);
    };
    // Price of a rep match with index i, without its length.
    auto rep_head_price = [&](uint32_t s, uint32_t i) {
        uint32_t pr = bit_price(b.is_match[s], 1) + bit_price(b.is_rep[s], 1);
        if (i == 0)
        {
            return pr + bit_price(b.is_rep0[s], 1) + bit_price(b.is_rep0_single_byte[s], 0);
        }
        pr += bit_price(b.is_rep0[s], 0);
        if (i == 1)
        {
            return pr + bit_price(b.is_rep1[s], 1);
        }
        pr += bit_price(b.is_rep1[s], 0);
        return pr + bit_price(b.is_rep2[s], i == 2 ? 1 : 0);
    };
    auto dist_price = [&](uint32_t dist, uint32_t& slot) {
        slot = slot_of(dist);
        const uint32_t extra = kSlots[slot].extra;
        if (extra < 3)
        {
            return extra << kPriceBits;
        }
        const uint32_t v = dist - kSlots[slot].base;
        return ((extra > 4 ? extra - 4 : 0) << kPriceBits) + sym_price(h.dist_lsb, v & 15);
    };
    auto match_len_price = [&](uint32_t s, uint32_t slot, uint32_t len) {
        const uint32_t len_class = std::min<uint32_t>(len - 2, 7);
        uint32_t pr = sym_price(h.main, 2 + 8 * (slot - 1) + len_class);
        if (len >= 9)
        {
            pr += sym_price(h.large_len[s >= kNumLitStates], std::min<uint32_t>(len - 9, kLargeLenSymbols - 1)) + huge_bits(len);
        }
        return pr;
    };

    auto relax = [&](uint32_t at, uint32_t price, uint32_t from, uint8_t kind, uint32_t len, uint32_t arg) {
        OptNode& n = opt[at];
        if (price < n.price)
        {
            n.price = price;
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
        uint32_t best_rep = 0, best_rep_idx = 0;
        for (uint32_t i = 0; i < 4; ++i)
        {
            const uint32_t d = reps_[i];
            rep_lens[i] = d <= p ? match_length(w + p, w + p - d, max_here) : 0;
            if (rep_lens[i] > best_rep)
            {
                best_rep = rep_lens[i];
                best_rep_idx = i;
            }
        }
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
            const Match m = matches[nm - 1];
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

        // Stretch starting at p.
        const uint32_t limit = end - p;
        opt[0].price = 0;
        opt[0].state = uint8_t(state_);
        std::memcpy(opt[0].reps, reps_, sizeof(reps_));
        uint32_t len_end = 1;
        opt[1].price = kInfinity;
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
            const uint32_t base = node.price;
            const uint32_t room = std::min(limit - cur, kMaxNiceLen);

            if (cur > 0)
            {
                nm = find(q);
            }
            (void)have_matches;

            // Rep lengths at q.
            uint32_t rl[4];
            uint32_t longest_rep = 0, longest_rep_idx = 0;
            for (uint32_t i = 0; i < 4; ++i)
            {
                const uint32_t d = node.reps[i];
                rl[i] = (d <= q && room >= 1) ? match_length(w + q, w + q - d, std::min(kMaxMatchLen, end - q)) : 0;
                if (rl[i] > longest_rep)
                {
                    longest_rep = rl[i];
                    longest_rep_idx = i;
                }
            }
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
                    forced_len = matches[nm - 1].len;
                    forced_arg = matches[nm - 1].dist;
                }
                len_end = cur;
                break;
            }

            auto extend = [&](uint32_t to) {
                while (len_end < to)
                {
                    opt[++len_end].price = kInfinity;
                }
            };

            // Literal and one-byte rep.
            {
                uint32_t pr;
                if (s < kNumLitStates)
                {
                    pr = sym_price(h.lit, w[q]);
                }
                else
                {
                    pr = sym_price(h.delta_lit, w[q] ^ w[q - node.reps[0]]);
                }
                extend(cur + 1);
                relax(cur + 1, base + bit_price(b.is_match[s], 0) + pr, cur, kLiteral, 1, 0);
                if (rl[0] >= 1)
                {
                    const uint32_t srep = bit_price(b.is_match[s], 1) + bit_price(b.is_rep[s], 1) + bit_price(b.is_rep0[s], 1) +
                                          bit_price(b.is_rep0_single_byte[s], 1);
                    relax(cur + 1, base + srep, cur, kShortRep, 1, 0);
                }
            }

            // Rep matches.
            for (uint32_t i = 0; i < 4; ++i)
            {
                const uint32_t n = std::min(rl[i], room);
                if (n < 2)
                {
                    continue;
                }
                extend(cur + n);
                const uint32_t head = base + rep_head_price(s, i);
                for (uint32_t L = 2; L <= n; ++L)
                {
                    if (L > kRelaxAll && L + kRelaxTail < n)
                    {
                        L = n - kRelaxTail;
                    }
                    relax(cur + L, head + rep_len_price(s, L), cur, kRep, L, i);
                }
            }

            // Full matches: each length from just above the previous match's.
            {
                uint32_t from_len = 2;
                const uint32_t head = base + bit_price(b.is_match[s], 1) + bit_price(b.is_rep[s], 0);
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
                    extend(cur + mlen);
                    for (uint32_t L = std::max<uint32_t>(from_len, 3); L <= mlen; ++L)
                    {
                        if (L > kRelaxAll && L + kRelaxTail < mlen)
                        {
                            L = mlen - kRelaxTail;
                        }
                        relax(cur + L, dp + match_len_price(s, slot, L), cur, kFullMatch, L, dist);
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
