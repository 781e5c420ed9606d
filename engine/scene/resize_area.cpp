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
//
// The work runs on the process's worker threads, split by the source's rows:
// bands of kBandRows rows, each read once for every target. An output row
// whose source rows lie in one band is made by that band. The x averages of
// the source rows of the other output rows (those that cross a band's edge:
// a row or two per edge for the large levels, every row of the smallest) are
// kept, and those rows are summed from them afterwards, in the same order.
// A target for which that would keep too much is made alone, in one pass
// over the whole source. Which thread makes what never changes the bytes.
#include "resize_area_internal.h"

#include <algorithm>
#include <new>

#include "work_threads.h"

namespace {

// Eight source rows are filtered side by side, as two vectors of four lanes
// per sample: a "lanes" value is the sample in rows 0-3 and in rows 4-7.
typedef float v4 __attribute__((vector_size(16)));
struct lanes {
    v4 lo, hi;
    // A vector element is no reference (clang refuses to bind one): lanes
    // are read by value and written through Set.
    float operator[](uint32 i) const { return i < 4 ? lo[i] : hi[i - 4]; }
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

// Rows of the source a band task reads: a whole number of strips.
constexpr uint32 kBandRows = 64;
static_assert(kBandRows % kLanes == 0);
// Most bytes of kept x averages one target may hold; beyond, it is made alone.
constexpr uint64 kMostKeptBytes = uint64(64) << 20;
constexpr uint32 kNotKept = ~uint32(0);

// One target size: its plans and where its output rows come from.
struct target_plan {
    uint32 width = 0, height = 0;
    bool shrink_x = false, shrink_y = false;
    axis_plan x, y;
    uint64 n = 0;                     // floats of an output row: width * components
    uint8* pixels = nullptr;
    bool alone = false;               // made in one pass of its own
    std::vector<uint32> first_row;    // per output row: the source row of its first piece
    std::vector<uint32> last_row;     // and of its last piece
    std::vector<uint32> slot;         // per source row: its place in kept, or kNotKept
    std::vector<float> kept;          // x averages of the kept source rows, n each
    bool crossing = false;            // some output row is summed from kept rows
};

uint32 band_of(uint32 row)
{
    return row / kBandRows;
}

// The source rows of each output row, and the rows to keep for the output
// rows that cross a band's edge (or alone when they would take too much).
void plan_rows(target_plan& t, uint32 source_height)
{
    if (!t.shrink_y)
        return;
    t.first_row.resize(t.height);
    t.last_row.resize(t.height);
    for (uint32 r = 0; r < t.height; ++r) {
        t.first_row[r] = t.y.source[t.y.first[r]];
        t.last_row[r] = t.y.source[t.y.first[r + 1] - 1];
    }
    t.slot.assign(source_height, kNotKept);
    uint64 kept_rows = 0;
    for (uint32 r = 0; r < t.height; ++r) {
        if (band_of(t.first_row[r]) == band_of(t.last_row[r]))
            continue;
        t.crossing = true;
        for (uint32 s = t.first_row[r]; s <= t.last_row[r]; ++s)
            if (t.slot[s] == kNotKept)
                t.slot[s] = 0, ++kept_rows;
    }
    if (kept_rows * t.n * sizeof(float) > kMostKeptBytes) {
        t.alone = true;
        t.crossing = false;
        t.slot.clear();
        return;
    }
    uint32 next = 0;
    for (uint32& slot : t.slot)
        if (slot != kNotKept)
            slot = next++;
    t.kept.resize(kept_rows * t.n);
}

// A band's running state for one target.
struct band_target {
    target_plan* t = nullptr;
    std::vector<lanes> filtered;  // x averages of the strip's rows
    std::vector<float> sums;      // y sums of the output row being made
    uint64 piece = 0;             // next y piece
    uint32 row = 0;               // output row being made
    uint32 end_row = 0;           // the band makes the output rows before it
};

// Folds source row s (lane `lane` of rows) into the band's output rows,
// writing every output row it completes.
void add_row(band_target& b, const lanes* rows, uint32 lane, uint32 s)
{
    const axis_plan& y = b.t->y;
    const uint64 n = b.t->n;
    float* sums = b.sums.data();
    while (b.row < b.end_row && y.source[b.piece] == s) {
        const float d = y.weight[b.piece];
        for (uint64 j = 0; j < n; ++j)
            sums[j] += rows[j][lane] * d;
        ++b.piece;
        if (b.piece == y.first[b.row + 1]) {
            uint8* o = b.t->pixels + uint64(b.row) * n;
            for (uint64 j = 0; j < n; ++j) {
                o[j] = resize_to_byte(sums[j] / y.divisor);
                sums[j] = 0.0f;
            }
            ++b.row;
        }
    }
}

// Reads source rows y0 .. y1 - 1 once for the targets: makes the output rows
// they hold whole (with whole, every output row of the targets) and keeps
// the x averages the crossing rows need.
void make_band(const jximage& source, uint32 y0, uint32 y1, target_plan* const* targets, size_t count, bool whole)
{
    const uint32 c = source.components;
    float byte_value[256];
    for (uint32 q = 0; q < 256; ++q)
        byte_value[q] = float(q) * (1.0f / 255.0f);
    std::vector<lanes> strip(uint64(source.width) * c);
    std::vector<band_target> bands(count);
    for (size_t i = 0; i < count; ++i) {
        band_target& b = bands[i];
        target_plan& t = *targets[i];
        b.t = &t;
        if (t.shrink_x)
            b.filtered.assign(t.n, lanes{});
        if (t.shrink_y) {
            b.sums.assign(t.n, 0.0f);
            // The output rows whose pieces all lie in the band.
            b.row = whole ? 0 : uint32(std::lower_bound(t.first_row.begin(), t.first_row.end(), y0) - t.first_row.begin());
            b.end_row = whole ? t.height
                              : std::max(b.row, uint32(std::lower_bound(t.last_row.begin(), t.last_row.end(), y1) -
                                                        t.last_row.begin()));
            b.piece = b.row < t.height ? t.y.first[b.row] : t.y.source.size();
        }
    }
    for (uint32 y = y0; y < y1; y += kLanes) {
        const uint32 rows = std::min(kLanes, y1 - y);
        fill_strip(source, y, rows, byte_value, strip.data());
        for (band_target& b : bands) {
            const target_plan& t = *b.t;
            const lanes* filtered = strip.data();
            if (t.shrink_x) {
                filter_x(c, strip.data(), t.x, t.width, b.filtered.data());
                filtered = b.filtered.data();
            }
            for (uint32 lane = 0; lane < rows; ++lane) {
                const uint32 s = y + lane;
                if (!t.shrink_y) {
                    uint8* o = t.pixels + uint64(s) * t.n;
                    for (uint64 j = 0; j < t.n; ++j)
                        o[j] = resize_to_byte(filtered[j][lane]);
                    continue;
                }
                if (!whole && t.slot[s] != kNotKept) {
                    float* k = b.t->kept.data() + uint64(t.slot[s]) * t.n;
                    for (uint64 j = 0; j < t.n; ++j)
                        k[j] = filtered[j][lane];
                }
                add_row(b, filtered, lane, s);
            }
        }
    }
}

// The output rows of a target that cross a band's edge, from its kept rows.
void make_crossing_rows(target_plan& t)
{
    const axis_plan& y = t.y;
    std::vector<float> sums(t.n);
    for (uint32 r = 0; r < t.height; ++r) {
        if (band_of(t.first_row[r]) == band_of(t.last_row[r]))
            continue;
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (uint32 p = y.first[r]; p < y.first[r + 1]; ++p) {
            const float d = y.weight[p];
            const float* k = t.kept.data() + uint64(t.slot[y.source[p]]) * t.n;
            for (uint64 j = 0; j < t.n; ++j)
                sums[j] += k[j] * d;
        }
        uint8* o = t.pixels + uint64(r) * t.n;
        for (uint64 j = 0; j < t.n; ++j)
            o[j] = resize_to_byte(sums[j] / y.divisor);
    }
}

}  // namespace

bool resize_area(const jximage& source, const std::vector<jxresize_size>& sizes, std::vector<jximage>& out)
{
    try {
        const uint32 w = source.width, h = source.height, c = source.components;
        out.clear();
        out.reserve(sizes.size());
        std::vector<target_plan> targets(sizes.size());
        for (size_t i = 0; i < sizes.size(); ++i) {
            const jxresize_size size = sizes[i];
            out.emplace_back(size.width, size.height, c, 8, string8("img"));
            target_plan& t = targets[i];
            t.width = size.width;
            t.height = size.height;
            t.n = uint64(size.width) * c;
            t.pixels = out[i].pixels.Data();
            t.shrink_x = size.width != w;
            t.shrink_y = size.height != h;
            if (t.shrink_x)
                t.x = plan_axis(w, size.width);
            if (t.shrink_y)
                t.y = plan_axis(h, size.height);
            plan_rows(t, h);
        }
        std::vector<target_plan*> alone, shared, crossing;
        for (target_plan& t : targets) {
            (t.alone ? alone : shared).push_back(&t);
            if (t.crossing)
                crossing.push_back(&t);
        }

        // The targets made alone first (the longest tasks), then the bands;
        // then the crossing rows, which need every band's kept rows.
        const uint32 bands = (h + kBandRows - 1) / kBandRows;
        const uint32 threads = uint64(w) * h < kSharedSourcePixels ? 1 : 0;
        const jxsysthread_loop_result first =
            jxsysthread_workers::ForEach(alone.size() + (shared.empty() ? 0 : bands), threads, [&](uint64 i) {
                if (i < alone.size())
                    make_band(source, 0, h, &alone[i], 1, true);
                else {
                    const uint32 y0 = uint32(i - alone.size()) * kBandRows;
                    make_band(source, y0, std::min(h, y0 + kBandRows), shared.data(), shared.size(), false);
                }
            });
        if (!first.Ok())
            return false;
        return jxsysthread_workers::ForEach(crossing.size(), threads,
                                            [&](uint64 i) { make_crossing_rows(*crossing[i]); })
            .Ok();
    } catch (const std::bad_alloc&) {
        return false;
    }
}
