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
// A band reads only its own rows, so a chain can be made (jxresize_chain)
// while the source's later rows are still being decoded.
#include "jx/scene/resize_area_internal.h"

#include <algorithm>
#include <new>

#include "jx/foundation/work_threads.h"

namespace jx {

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
void fill_strip(const jxresize_source& source, uint32 y0, uint32 rows, const float* byte_value, lanes* strip)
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
            const uint8* p = source.pixels + row;
            for (uint64 e = 0; e < n; ++e)
                strip[e].Set(lane, byte_value[p[e]]);
        } else {
            for (uint64 e = 0; e < n; ++e)
                strip[e].Set(lane, resize_sample(source.pixels, source.bits, row + e));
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
constexpr uint32 kBandRows = jxresize_chain::kBandRows;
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
void make_band(const jxresize_source& source, uint32 y0, uint32 y1, target_plan* const* targets, size_t count,
               bool whole)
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

// The area resize of one source to several sizes: the plans, and the
// pieces of work (targets made alone, bands, crossing rows) in any order.
struct area_job {
    jxresize_source source;
    std::vector<target_plan> targets;
    std::vector<target_plan*> alone, shared, crossing;
    uint32 bands = 0;  // bands of the shared targets (0 without any)
    uint32 threads = 0;  // most threads for the pieces (1 for a small source)

    // Plans every size (each no larger than the source on either side, not
    // 0) into out, which receives the images the pieces fill.
    void Plan(const jxresize_source& from, const std::vector<jxresize_size>& sizes, std::vector<jximage>& out)
    {
        source = from;
        const uint32 w = source.width, h = source.height, c = source.components;
        out.clear();
        out.reserve(sizes.size());
        targets.resize(sizes.size());
        for (size_t i = 0; i < sizes.size(); ++i) {
            const jxresize_size size = sizes[i];
            out.emplace_back();
            if (!out.back().TryCreate(size.width, size.height, c, 8, string8("img")))
                throw std::bad_alloc();  // the planning's callers refuse the sizes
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
        for (target_plan& t : targets) {
            (t.alone ? alone : shared).push_back(&t);
            if (t.crossing)
                crossing.push_back(&t);
        }
        bands = shared.empty() ? 0 : (h + kBandRows - 1) / kBandRows;
        threads = uint64(w) * h < kSharedSourcePixels ? 1 : 0;
    }

    void MakeAlone(size_t i) { make_band(source, 0, source.height, &alone[i], 1, true); }

    void MakeBand(uint32 band)
    {
        const uint32 y0 = band * kBandRows;
        make_band(source, y0, std::min(source.height, y0 + kBandRows), shared.data(), shared.size(), false);
    }

    // The rows that cross a band's edge, once every band and target made
    // alone is done, on the worker threads.
    bool MakeCrossingRows()
    {
        return jxsysthread_workers::ForEach(crossing.size(), threads,
                                            [&](uint64 i) { make_crossing_rows(*crossing[i]); })
            .Ok();
    }

    // The targets made alone, then the crossing rows.
    bool FinishAfterBands()
    {
        return jxsysthread_workers::ForEach(alone.size(), threads, [&](uint64 i) { MakeAlone(i); }).Ok() &&
               MakeCrossingRows();
    }
};

jxresize_source source_of(const jximage& image)
{
    return {image.pixels.Data(), image.width, image.height, image.components, image.bits};
}

}  // namespace

bool resize_is_area(uint32 from_width, uint32 from_height, uint32 width, uint32 height, uint32 interpolation)
{
    return interpolation != kResizeNearest && width <= from_width && height <= from_height;
}

bool resize_area(const jximage& source, const std::vector<jxresize_size>& sizes, std::vector<jximage>& out)
{
    try {
        area_job job;
        job.Plan(source_of(source), sizes, out);
        // The targets made alone first (the longest tasks), then the bands;
        // then the crossing rows, which need every band's kept rows.
        const jxsysthread_loop_result first =
            jxsysthread_workers::ForEach(job.alone.size() + job.bands, job.threads, [&](uint64 i) {
                if (i < job.alone.size())
                    job.MakeAlone(i);
                else
                    job.MakeBand(uint32(i - job.alone.size()));
            });
        return first.Ok() && job.MakeCrossingRows();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

struct jxresize_chain::job : area_job {
};

jxresize_chain::jxresize_chain() = default;
jxresize_chain::~jxresize_chain() = default;

bool jxresize_chain::Plan(const jxresize_source& source, const std::vector<jxresize_size>& sizes,
                          uint32 interpolation)
{
    job_.reset();
    levels_.clear();
    const bool readable = source.pixels != nullptr && source.width != 0 && source.height != 0 &&
                          source.components >= 1 && source.components <= 4 &&
                          (source.bits == 8 || source.bits == 16 || source.bits == 32);
    if (!readable)
        return false;
    for (const jxresize_size& s : sizes) {
        const bool smaller = s.width < source.width || s.height < source.height;
        if (s.width == 0 || s.height == 0 || !smaller ||
            !resize_is_area(source.width, source.height, s.width, s.height, interpolation))
            return false;
    }
    try {
        std::unique_ptr<job> planned = std::make_unique<job>();
        planned->Plan(source, sizes, levels_);
        job_ = std::move(planned);
        return true;
    } catch (const std::bad_alloc&) {
        levels_.clear();
        return false;
    }
}

uint32 jxresize_chain::Bands() const
{
    return job_ != nullptr ? job_->bands : 0;
}

void jxresize_chain::MakeBand(uint32 band) const
{
    job_->MakeBand(band);
}

bool jxresize_chain::Finish()
{
    if (job_ == nullptr)
        return false;
    try {
        return job_->FinishAfterBands();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

uint32 jxresize_chain::BandOfRow(size_t level, uint32 row) const
{
    const target_plan& t = job_->targets[level];
    if (t.alone)
        return kMadeInFinish;
    if (!t.shrink_y)
        return band_of(row);
    const uint32 band = band_of(t.first_row[row]);
    return band == band_of(t.last_row[row]) ? band : kMadeInFinish;
}

std::vector<jximage> jxresize_chain::TakeLevels()
{
    job_.reset();
    return std::move(levels_);
}

}  // namespace jx
