// lzham_lz_coder.h: the LZ items of a compressed block (literals, matches,
// rep matches, the end of the block) as the binary decisions and Huffman
// symbols they take, in stream order, with the model updates and the LZ
// state and rep distances they leave. A sink receives what is coded: the
// block writer writes it; NoOutput drops it, for a parser that follows the
// models as the coder will move them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "lzham_internal.h"

namespace lzham
{

struct NoOutput
{
    inline void bits(uint32_t, uint32_t) {}
    inline void bit(uint32_t, uint32_t) {}
};

template <class Sink>
struct LzCoder
{
    HuffModels* huff = nullptr;
    BinaryModels* bin = nullptr;
    Sink* sink = nullptr;
    uint32_t state = 0;
    uint32_t reps[4] = {1, 1, 1, 1};

    // The LZ state every compressed block starts with.
    void start_block()
    {
        state = 0;
        reps[0] = reps[1] = reps[2] = reps[3] = 1;
    }

    // The byte at window position pos (w[pos - reps[0]] must exist after a match).
    inline void literal(const uint8_t* w, uint32_t pos)
    {
        bit(0, bin->is_match[state]);
        if (state < kNumLitStates)
        {
            symbol(huff->lit, w[pos]);
        }
        else
        {
            symbol(huff->delta_lit, w[pos] ^ w[pos - reps[0]]);
        }
        state = state_after_literal(state);
    }

    // A match of len (2..65536) bytes at distance dist.
    void match(uint32_t len, uint32_t dist)
    {
        const uint32_t s = state;
        bit(1, bin->is_match[s]);
        bit(0, bin->is_rep[s]);
        const uint32_t slot = slot_of(dist);
        const uint32_t len_class = std::min<uint32_t>(len - 2, 7);
        symbol(huff->main, 2 + 8 * (slot - 1) + len_class);
        if (len >= 9)
        {
            symbol(huff->large_len[s >= kNumLitStates], std::min<uint32_t>(len - 9, kLargeLenSymbols - 1));
            if (len >= kHugeLenBase)
            {
                huge_length(len);
            }
        }
        const uint32_t extra = kSlots[slot].extra;
        const uint32_t v = dist - kSlots[slot].base;
        if (extra < 3)
        {
            if (extra)
            {
                sink->bits(v, extra);
            }
        }
        else
        {
            if (extra > 4)
            {
                sink->bits(v >> 4, extra - 4);
            }
            symbol(huff->dist_lsb, v & 15);
        }
        reps[3] = reps[2];
        reps[2] = reps[1];
        reps[1] = reps[0];
        reps[0] = dist;
        state = state_after_match(s);
    }

    // A match of len bytes at the rep distance reps[idx] (len 1 only for idx 0).
    void rep(uint32_t idx, uint32_t len)
    {
        const uint32_t s = state;
        bit(1, bin->is_match[s]);
        bit(1, bin->is_rep[s]);
        HuffTable& rl = huff->rep_len[s >= kNumLitStates];
        auto code_len = [&]() {
            symbol(rl, std::min<uint32_t>(len - 2, kRepLenSymbols - 1));
            if (len >= kHugeLenBase)
            {
                huge_length(len);
            }
        };
        if (idx == 0)
        {
            bit(1, bin->is_rep0[s]);
            if (len == 1)
            {
                bit(1, bin->is_rep0_single_byte[s]);
                state = state_after_short_rep(s);
                return;
            }
            bit(0, bin->is_rep0_single_byte[s]);
            code_len();
            state = state_after_rep(s);
            return;
        }
        bit(0, bin->is_rep0[s]);
        code_len();
        if (idx == 1)
        {
            bit(1, bin->is_rep1[s]);
            std::swap(reps[0], reps[1]);
        }
        else
        {
            bit(0, bin->is_rep1[s]);
            bit(idx == 2 ? 1 : 0, bin->is_rep2[s]);
            const uint32_t t = reps[idx];
            for (uint32_t i = idx; i > 0; --i)
            {
                reps[i] = reps[i - 1];
            }
            reps[0] = t;
        }
        state = state_after_rep(s);
    }

    void end_of_block()
    {
        bit(1, bin->is_match[state]);
        bit(0, bin->is_rep[state]);
        symbol(huff->main, 0);
    }

private:
    inline void bit(uint32_t b, uint16_t& p)
    {
        sink->bit(b, p);
        update_prob(p, b);
    }

    inline void symbol(HuffTable& t, uint32_t sym)
    {
        sink->bits(t.code[sym], t.len[sym]);
        t.note(sym);
    }

    void huge_length(uint32_t len)
    {
        uint32_t i = 0;
        while (i < 3 && len >= kHugeLen[i + 1].base)
        {
            ++i;
        }
        // unary prefix: 0, 10, 110, 111
        static constexpr uint32_t kPrefix[4] = {0, 2, 6, 7};
        static constexpr uint32_t kPrefixLen[4] = {1, 2, 3, 3};
        sink->bits(kPrefix[i], kPrefixLen[i]);
        sink->bits(len - kHugeLen[i].base, kHugeLen[i].bits);
    }
};

} // namespace lzham
