// cmp_eac.cpp: EAC alpha block encoder (the first half of an ETC2 RGBA
// block): every table at the multiplier that spans the block's range, then
// single steps of base and multiplier. Blocks still fitted poorly, blocks
// of a few values whose error is not small, and under the wide search every
// block not fitted exactly, then try every table and multiplier, each with
// its least-squares bases from three starts, and single steps of the winner.
#include "cmp_blocks.h"
#include "cmp_etc2_internal.h"
#include "cmp_etc2_tables.h"
#include "cmp_nearest8.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace cmp {
namespace {

using etc2::Bits;
using etc2::clamp255;
using etc2::clamp_int;
using etc2::sq;

struct EacCandidate {
    int base = 0, multiplier = 1, table = 13;
    uint8_t index[16] = {};
    int err = 1 << 30;
};

void eac_palette(const EacCandidate& c, int pal[8])
{
    for (int k = 0; k < 8; ++k)
        pal[k] = clamp255(c.base + c.multiplier * kEacModifiers[c.table][k]);
}

// The candidate's error; its indices are filled in only for the winner.
void eac_evaluate(const uint8_t v[16], EacCandidate& c)
{
    int pal[8];
    eac_palette(c, pal);
    c.err = nearest8_error(v, pal);
}

// Blocks whose error after the first search is above this (a mean of 4 per
// value) get the wider search; blocks of at most kFewValues values (the
// edges of cut-outs: 0, 255 and a few between) once it is above
// kFewValueThreshold (a mean of 1).
constexpr int kEacWideThreshold = 16 * 4;
constexpr int kFewValues = 5;
constexpr int kFewValueThreshold = 16;

// The number of values in the block, up to limit.
int value_count(const uint8_t values[16], int limit)
{
    bool seen[256] = {};
    int n = 0;
    for (int i = 0; i < 16 && n < limit; ++i)
        if (!seen[values[i]]) {
            seen[values[i]] = true;
            ++n;
        }
    return n;
}
// Rounds of least squares per table and multiplier.
constexpr int kEacRounds = 2;

// Every table and multiplier, each with the bases that fit best from three
// starts (the palette centred on the values, its lowest value on the
// lowest, its highest on the highest): the mean of the values less their
// nearest modifiers (values held by a clamped 0 or 255 do not pull it).
// Replaces best with a lower error (the first of equals).
void eac_tables(const uint8_t values[16], int lo, int hi, EacCandidate& best)
{
    for (int t = 0; t < 16; ++t)
        for (int m = 1; m <= 15; ++m) {
            const int starts[3] = {(lo + hi - m * (kEacModifiers[t][7] + kEacModifiers[t][3]) + 1) / 2,
                                   lo - m * kEacModifiers[t][3], hi - m * kEacModifiers[t][7]};
            for (const int start : starts) {
                EacCandidate c;
                c.table = t;
                c.multiplier = m;
                c.base = clamp255(start);
                for (int round = 0; round < kEacRounds; ++round) {
                    int pal[8];
                    eac_palette(c, pal);
                    uint8_t index[16];
                    c.err = nearest8(values, pal, index);
                    if (c.err < best.err)
                        best = c;
                    int sum = 0, n = 0;
                    for (int i = 0; i < 16; ++i) {
                        const int v = values[i], k = index[i];
                        if ((v == 0 && pal[k] == 0) || (v == 255 && pal[k] == 255))
                            continue;
                        sum += v - m * kEacModifiers[t][k];
                        ++n;
                    }
                    if (n == 0)
                        break;
                    const int base = clamp255(int(std::lround(double(sum) / n)));
                    if (base == c.base)
                        break;
                    c.base = base;
                }
            }
        }
}

// Single steps of the base and the multiplier while they help.
void eac_steps(const uint8_t values[16], EacCandidate& best)
{
    static const int kStep[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (int pass = 0; pass < 3 && best.err > 0; ++pass) {
        const EacCandidate start = best;
        for (const auto& step : kStep) {
            EacCandidate c;
            c.table = start.table;
            c.base = start.base + step[0];
            c.multiplier = start.multiplier + step[1];
            if (c.multiplier < 1 || c.multiplier > 15 || c.base < 0 || c.base > 255)
                continue;
            eac_evaluate(values, c);
            if (c.err < best.err)
                best = c;
        }
        if (best.err == start.err)
            break;
    }
}

}  // namespace

void encode_eac_alpha_block(const uint8_t values[16], uint8_t out[8], Etc2Search search)
{
    int lo = 255, hi = 0;
    for (int i = 0; i < 16; ++i) {
        lo = std::min(lo, int(values[i]));
        hi = std::max(hi, int(values[i]));
    }
    EacCandidate best;
    if (lo == hi) {
        best.base = lo;
        best.multiplier = 1;
        best.table = 13;
        std::fill(best.index, best.index + 16, uint8_t(4));
        best.err = 0;
    } else {
        // Every table at the multiplier that spans the range, base centred.
        for (int t = 0; t < 16; ++t) {
            const int span = kEacModifiers[t][7] - kEacModifiers[t][3];
            EacCandidate c;
            c.table = t;
            c.multiplier = clamp_int((hi - lo + span / 2) / span, 1, 15);
            const int centre2 = c.multiplier * (kEacModifiers[t][7] + kEacModifiers[t][3]);
            c.base = clamp255((lo + hi - centre2 + 1) / 2);
            eac_evaluate(values, c);
            if (c.err < best.err)
                best = c;
        }
        eac_steps(values, best);
        // Blocks still fitted poorly (under the wide search, every block
        // not fitted exactly): every table and multiplier.
        const bool wide = search == Etc2Search::wide
                              ? best.err > 0
                              : best.err > kEacWideThreshold ||
                                    (best.err > kFewValueThreshold && value_count(values, kFewValues + 1) <= kFewValues);
        if (wide) {
            eac_tables(values, lo, hi, best);
            eac_steps(values, best);
        }
    }

    if (lo != hi) {
        int pal[8];
        eac_palette(best, pal);
        nearest8(values, pal, best.index);
    }

    Bits b;
    b.set(63, 8, uint32_t(best.base));
    b.set(55, 4, uint32_t(best.multiplier));
    b.set(51, 4, uint32_t(best.table));
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            b.set(47 - 3 * (4 * x + y), 3, best.index[4 * y + x]);
    b.store(out);
#ifndef NDEBUG
    uint8_t check[64];
    decode_eac_alpha_block(out, check);
    int decoded_err = 0;
    for (int i = 0; i < 16; ++i)
        decoded_err += sq(int(check[4 * i + 3]) - int(values[i]));
    assert(decoded_err == best.err);
#endif
}

}  // namespace cmp
