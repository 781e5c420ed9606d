// resize_area.cpp: CImg's area average of shrinking axes, several target
// sizes in one pass over the source.
//
// CImg shrinks an axis by walking source and output samples together, both
// scaled to a common length of from * to: every overlap adds source * overlap
// to a float sum, and a finished output sample is divided by from. It does
// the x axis of the whole image first, then the y axis of that result. The
// same float operations in the same order give the same bytes; here the
// source is read a strip of rows at a time, the x averages of the strip's
// rows are computed side by side (one row per vector lane), and each target
// folds the strip's rows into its current output row at once, so nothing of
// the size of the source is ever held in float.
#include "resize_area_internal.h"

#include <algorithm>
#include <new>

namespace {

// Eight source rows are filtered side by side, as two vectors of four lanes
// per sample: a "lanes" value is the sample in rows 0-3 and in rows 4-7.
typedef float v4 __attribute__((vector_size(16)));
struct lanes {
    v4 lo, hi;
    float operator[](uint32 i) const { return i < 4 ? lo[i] : hi[i - 4]; }
    // A vector's element is no lvalue a reference can bind to in every
    // compiler, so lanes are written through Set.
    void Set(uint32 i, float v)
    {
        if (i < 4)
            lo[i] = v;
        else
            hi[i - 4] = v;
    }
};
constexpr uint32 kLanes = 8;

inline v4 splat(float v)
{
    return v4{v, v, v, v};
}

// One axis: the overlaps in the order CImg adds them. Output t sums the
// pieces [first[t], first[t + 1]), each a source index and its overlap.
struct axis_plan {
    std::vector<uint32> first;
    std::vector<uint32> source;
    std::vector<float> weight;
    float divisor = 0.0f;  // every output sums `from` units of overlap
};

axis_plan plan_axis(uint32 from, uint32 to)
{
    axis_plan plan;
    plan.divisor = float(from);
    plan.first.reserve(uint64(to) + 1);
    plan.source.reserve(uint64(from) + to);
    plan.weight.reserve(uint64(from) + to);
    plan.first.push_back(0);
    uint64 left = uint64(from) * to;
    uint32 b = from, c = to, s = 0;  // room left in the output sample, in the source sample
    while (left != 0) {
        const uint32 d = std::min(b, c);
        left -= d;
        b -= d;
        c -= d;
        plan.source.push_back(s);
        plan.weight.push_back(float(d));
        if (b == 0) {
            plan.first.push_back(uint32(plan.source.size()));
            b = from;
        }
        if (c == 0) {
            ++s;
            c = to;
        }
    }
    return plan;
}

// One target size and its running state.
struct target_pass {
    uint32 width = 0, height = 0;
    bool shrink_x = false, shrink_y = false;
    axis_plan x, y;
    std::vector<lanes> filtered;  // x averages of the strip's rows: width * components
    std::vector<float> sums;      // y sums of the output row being made
    uint64 piece = 0;             // next y piece
    uint32 row = 0;               // output row being made
    uint8* pixels = nullptr;
};

// The strip's rows y0 .. y0 + rows - 1 as floats, lane i holding row y0 + i;
// unused lanes are 0.
void fill_strip(const jximage& source, uint32 y0, uint32 rows, const float* byte_value, lanes* strip)
{
    const uint64 n = uint64(source.width) * source.components;
    for (uint32 lane = 0; lane < kLanes; ++lane) {
        if (lane >= rows) {
            for (uint64 e = 0; e < n; ++e)
                strip[e].Set(lane, 0.0f);
            continue;
        }
        const uint64 row = (uint64(y0) + lane) * n;
        if (source.bits == 8) {
            const uint8* p = source.pixels.Data() + row;
            for (uint64 e = 0; e < n; ++e)
                strip[e].Set(lane, byte_value[p[e]]);
        } else {
            for (uint64 e = 0; e < n; ++e)
                strip[e].Set(lane, resize_sample(source, row + e));
        }
    }
}

// The x averages of every lane's row.
template <uint32 C>
void filter_x(const lanes* strip, const axis_plan& plan, uint32 width, lanes* out)
{
    const v4 divisor = splat(plan.divisor);
    for (uint32 t = 0; t < width; ++t) {
        v4 lo[C] = {}, hi[C] = {};
        for (uint32 p = plan.first[t]; p < plan.first[t + 1]; ++p) {
            const lanes* s = strip + uint64(plan.source[p]) * C;
            const v4 d = splat(plan.weight[p]);
            for (uint32 k = 0; k < C; ++k) {
                lo[k] += s[k].lo * d;
                hi[k] += s[k].hi * d;
            }
        }
        for (uint32 k = 0; k < C; ++k) {
            out[uint64(t) * C + k].lo = lo[k] / divisor;
            out[uint64(t) * C + k].hi = hi[k] / divisor;
        }
    }
}

void filter_x(uint32 components, const lanes* strip, const axis_plan& plan, uint32 width, lanes* out)
{
    switch (components) {
    case 1: filter_x<1>(strip, plan, width, out); break;
    case 2: filter_x<2>(strip, plan, width, out); break;
    case 3: filter_x<3>(strip, plan, width, out); break;
    default: filter_x<4>(strip, plan, width, out); break;
    }
}

// Folds source row s (lane `lane` of rows) into the target's y sums, writing
// every output row it completes.
void add_row(target_pass& t, const lanes* rows, uint32 lane, uint32 s, uint64 n)
{
    const axis_plan& y = t.y;
    float* sums = t.sums.data();
    while (t.piece < y.source.size() && y.source[t.piece] == s) {
        const float d = y.weight[t.piece];
        for (uint64 j = 0; j < n; ++j)
            sums[j] += rows[j][lane] * d;
        ++t.piece;
        if (t.piece == y.first[t.row + 1]) {
            uint8* o = t.pixels + uint64(t.row) * n;
            for (uint64 j = 0; j < n; ++j) {
                o[j] = resize_to_byte(sums[j] / y.divisor);
                sums[j] = 0.0f;
            }
            ++t.row;
        }
    }
}

}  // namespace

bool resize_area(const jximage& source, const std::vector<jxresize_size>& sizes, std::vector<jximage>& out)
{
    try {
        const uint32 w = source.width, h = source.height, c = source.components;
        out.clear();
        out.reserve(sizes.size());
        std::vector<target_pass> targets(sizes.size());
        for (size_t i = 0; i < sizes.size(); ++i) {
            const jxresize_size size = sizes[i];
            out.emplace_back(size.width, size.height, c, 8, string8("img"));
            target_pass& t = targets[i];
            t.width = size.width;
            t.height = size.height;
            t.shrink_x = size.width != w;
            t.shrink_y = size.height != h;
            if (t.shrink_x) {
                t.x = plan_axis(w, size.width);
                t.filtered.assign(uint64(size.width) * c, lanes{});
            }
            if (t.shrink_y) {
                t.y = plan_axis(h, size.height);
                t.sums.assign(uint64(size.width) * c, 0.0f);
            }
        }
        for (size_t i = 0; i < sizes.size(); ++i)
            targets[i].pixels = out[i].pixels.Data();

        float byte_value[256];
        for (uint32 q = 0; q < 256; ++q)
            byte_value[q] = float(q) * (1.0f / 255.0f);
        std::vector<lanes> strip(uint64(w) * c);

        for (uint32 y0 = 0; y0 < h; y0 += kLanes) {
            const uint32 rows = std::min(kLanes, h - y0);
            fill_strip(source, y0, rows, byte_value, strip.data());
            for (target_pass& t : targets) {
                const lanes* filtered = strip.data();
                if (t.shrink_x) {
                    filter_x(c, strip.data(), t.x, t.width, t.filtered.data());
                    filtered = t.filtered.data();
                }
                const uint64 n = uint64(t.width) * c;
                for (uint32 lane = 0; lane < rows; ++lane) {
                    if (t.shrink_y) {
                        add_row(t, filtered, lane, y0 + lane, n);
                    } else {
                        uint8* o = t.pixels + (uint64(y0) + lane) * n;
                        for (uint64 j = 0; j < n; ++j)
                            o[j] = resize_to_byte(filtered[j][lane]);
                    }
                }
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
