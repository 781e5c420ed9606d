// texture_encoder_stream.cpp: the chain of an image encoded as its rows come
// in.
//
// The source is cut into bands of kBandRows rows, the same bands for the
// resize of the levels below (jxresize_chain) and for the blocks of level 0.
// Each band gives one or two tasks of a released loop: its share of every
// resized level, and its band of level-0 blocks; both are released once the
// band's rows are in. Rows come from the image's top or from its bottom (a
// decoder that stores the picture's last row first): the loop's tasks take
// the bands in that order.
//
// A band of blocks of a level below needs the resized rows of some source
// bands. Each such band counts the source bands it still waits for; the
// resize task that makes the last of them encodes it at once. Bands with a
// row that the resize makes only at its finish (rows whose source rows lie
// in two bands, as the smallest levels' do) wait for the last row. Every
// task writes bytes of its own, so neither the order of the rows' arrival
// nor the number of threads changes the file.
#include "jx/scene/texture_encoder_stream.h"
#include "jx/scene/texture_encoder_internal.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "jx/foundation/path.h"
#include "jx/scene/texture_encoder.h"
#include "jx/foundation/work_threads.h"

namespace jx {

using namespace texture_encoding;

static_assert(kBandRows == jxresize_chain::kBandRows, "a source band is a band of level-0 blocks");

struct jxtexture_encoder_stream::state {
    // What the stream was begun on.
    const uint8* pixels = nullptr;
    uint32 width = 0;
    uint32 height = 0;
    uint32 components = 0;
    uint32 a = 0;
    uint8 interpolation = 0;
    uint8 mipmaps = 0;

    std::vector<jxresize_size> sizes;  // the chain's
    level_format format;
    jxresize_chain resize;             // levels 1 and below
    bool resizing = false;             // the chain has levels below level 0
    std::atomic<bool> resize_failed{false};
    std::vector<level_view> chain;     // level 0 (the image as it fills), then the resized levels
    std::vector<band_job> jobs;        // every level's bands; level 0's first, one per source band
    uint64 level0_jobs = 0;
    // Per job of a level below: the source bands it still waits for, or
    // kAtFinish when it waits for the last row.
    static constexpr uint32 kAtFinish = ~uint32(0);
    std::unique_ptr<std::atomic<uint32>[]> waiting;
    std::vector<std::vector<uint32>> dependents;  // per source band: the jobs that wait for it
    // Raw levels are copies, made at the finish: the payload is not held
    // beside the decoder's buffers, and the levels below, made first, let go
    // of the resized images before level 0's bytes come.
    bool deferred = false;
    uint64 payload_bytes = 0;
    jxtexture_level_data payload;
    failed_level failures;
    uint32 tasks_per_band = 1;         // the blocks, and the resize when it has bands
    uint32 bands_released = 0;
    bool order_known = false;          // the rows' order is set by the first rows told
    bool from_bottom = false;          // the bands are released from the last one up
    // Last, so that it is stopped before anything its tasks use goes.
    jxsysthread_released_loop loop;

    // Which jobs of the levels below wait for which source bands.
    void PlanDependents()
    {
        const uint64 count = jobs.size();
        waiting.reset(new std::atomic<uint32>[count]);
        dependents.assign(level0_jobs, {});
        for (uint64 j = level0_jobs; j < count; ++j) {
            const band_job& job = jobs[j];
            uint32 first = kAtFinish, last = 0;
            bool at_finish = !resizing;
            for (uint32 row = job.first_row; row < job.first_row + job.rows && !at_finish; ++row) {
                const uint32 band = resize.BandOfRow(job.level - 1, row);
                at_finish = band == jxresize_chain::kMadeInFinish;
                first = std::min(first, band);
                last = std::max(last, band);
            }
            at_finish = at_finish || deferred;
            waiting[j] = at_finish ? kAtFinish : last - first + 1;
            if (!at_finish)
                for (uint32 band = first; band <= last; ++band)
                    dependents[band].push_back(uint32(j));
        }
    }

    // Task i of the loop: the resize or the blocks of a band.
    void RunTask(uint64 i)
    {
        const uint32 nth = uint32(i / tasks_per_band);
        const uint32 band = from_bottom ? uint32(level0_jobs) - 1 - nth : nth;
        if (tasks_per_band == 2 && i % 2 == 0) {
            try {
                resize.MakeBand(band);
            } catch (...) {
                resize_failed = true;
                return;
            }
            // The bands below whose last source band this was.
            for (const uint32 j : dependents[band])
                if (waiting[j].fetch_sub(1) == 1)
                    encode_band_into(chain, a, components, format, jobs[j], payload.bytes.Data(), failures);
            return;
        }
        if (!deferred)
            encode_band_into(chain, a, components, format, jobs[band], payload.bytes.Data(), failures);
    }
};

jxtexture_encoder_stream::jxtexture_encoder_stream() = default;

jxtexture_encoder_stream::~jxtexture_encoder_stream()
{
    Stop();
}

bool jxtexture_encoder_stream::Suits(uint32 width, uint32 height, uint32 components, uint32 bits, uint32 a)
{
    return is_defined_format(a) && a != kFormatBasis && a != kFormatTtcBasis && !etc2_needs_raw(a, components) &&
           components_fit(a, components) && bits == 8 && uint64(width) * height >= kSharedChainPixels;
}

bool jxtexture_encoder_stream::Begin(const jximage& image, uint32 a, uint8 interpolation, uint8 mipmaps)
{
    Stop();
    if (!Suits(image.width, image.height, image.components, image.bits, a) || image.pixels.Data() == nullptr ||
        image.pixels.Count() < image.ByteCount())
        return false;
    try {
        std::unique_ptr<state> s = std::make_unique<state>();
        s->pixels = image.pixels.Data();
        s->width = image.width;
        s->height = image.height;
        s->components = image.components;
        s->a = a;
        s->interpolation = interpolation;
        s->mipmaps = mipmaps;
        s->format = block_format(a, image.components);
        s->sizes = chain_sizes(image.width, image.height, mipmaps != 0);
        const std::vector<jxresize_size> below(s->sizes.begin() + 1, s->sizes.end());
        s->resizing = !below.empty();
        if (s->resizing &&
            !s->resize.Plan({s->pixels, s->width, s->height, s->components, 8}, below, uint32(interpolation) + 2))
            return false;
        uint64 total = 0;
        uint32 failed = 0;
        if (!plan_bands(s->sizes, a, s->components, s->jobs, total, failed))
            return false;  // refused when finished, as compress_texture refuses it
        s->deferred = a == kFormatRaw;
        s->payload_bytes = total;
        if (!s->deferred && !allocate_payload(s->payload, total, uint32(s->sizes.size())))
            return false;  // refused when finished, as compress_texture refuses it
        while (s->level0_jobs < s->jobs.size() && s->jobs[s->level0_jobs].level == 0)
            ++s->level0_jobs;
        s->tasks_per_band = s->resize.Bands() != 0 ? 2 : 1;
        s->chain.push_back({s->pixels, s->width, s->height});
        for (uint32 level = 1; level < s->sizes.size(); ++level)
            s->chain.push_back(view_of(s->resize.Level(level - 1)));
        s->PlanDependents();
        const auto task = [](const void* context, uint64 i) {
            static_cast<state*>(const_cast<void*>(context))->RunTask(i);
        };
        if (!s->loop.Begin(s->level0_jobs * s->tasks_per_band, 0, s.get(), task))
            return false;
        state_ = std::move(s);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool jxtexture_encoder_stream::Begun() const
{
    return state_ != nullptr;
}

void jxtexture_encoder_stream::Rows(uint32 first, uint32 end)
{
    if (state_ == nullptr)
        return;
    state& s = *state_;
    const uint32 bands = uint32(s.level0_jobs);
    uint32 ready = 0;  // whole bands among the rows, counted in the rows' order
    if (first == 0 && end >= s.height) {
        ready = bands;
    } else {
        // Set before any task is released, so every task sees it.
        if (!s.order_known) {
            s.order_known = true;
            s.from_bottom = first != 0;
        }
        if (!s.from_bottom && first == 0)
            ready = end / kBandRows;
        else if (s.from_bottom && end == s.height)
            ready = bands - (first + kBandRows - 1) / kBandRows;
    }
    if (ready > s.bands_released) {
        s.bands_released = ready;
        s.loop.Release(uint64(ready) * s.tasks_per_band);
    }
}

void jxtexture_encoder_stream::Stop()
{
    if (state_ == nullptr)
        return;
    state_->loop.Stop();
    state_.reset();
}

int32 jxtexture_encoder_stream::Finish(const jximage& image, const jxpath& out, uint32 a, uint32 ttc_value,
                                       uint8 interpolation, uint8 mipmaps, uint8 compress_file, uint32* errors,
                                       bool verbose)
{
    return FinishOn(image, nullptr, out, a, ttc_value, interpolation, mipmaps, compress_file, errors, verbose);
}

int32 jxtexture_encoder_stream::Finish(jximage&& image, const jxpath& out, uint32 a, uint32 ttc_value,
                                       uint8 interpolation, uint8 mipmaps, uint8 compress_file, uint32* errors,
                                       bool verbose)
{
    return FinishOn(image, &image, out, a, ttc_value, interpolation, mipmaps, compress_file, errors, verbose);
}

int32 jxtexture_encoder_stream::FinishOn(const jximage& image, jximage* given_back, const jxpath& out, uint32 a,
                                         uint32 ttc_value, uint8 interpolation, uint8 mipmaps, uint8 compress_file,
                                         uint32* errors, bool verbose)
{
    state* s = state_.get();
    const bool begun_on_it = s != nullptr && image.pixels.Data() == s->pixels && image.width == s->width &&
                             image.height == s->height && image.components == s->components && image.bits == 8 &&
                             image.pixels.Count() >= image.ByteCount() && a == s->a &&
                             interpolation == s->interpolation && mipmaps == s->mipmaps;
    if (!begun_on_it) {
        Stop();
        return compress_texture_image(image, out, a, ttc_value, interpolation, mipmaps, compress_file, errors,
                                      verbose);
    }
    s->loop.Finish();
    bool resized = !s->resize_failed.load();
    std::vector<jximage> below;
    if (s->resizing) {
        resized = resized && s->resize.Finish();
        below = s->resize.TakeLevels();
    }
    for (uint32 index = 1; index < s->sizes.size(); ++index) {
        if (!resized || !below[index - 1].IsValid()) {
            const jxresize_size size = s->sizes[index];
            Stop();
            return refuse_unresized_level(image, size, errors);
        }
    }
    if (s->deferred && !allocate_payload(s->payload, s->payload_bytes, uint32(s->sizes.size()))) {
        const uint64 bytes = s->payload_bytes;
        Stop();
        return refuse_for_memory(image, bytes, errors);
    }
    // The bands below that waited for the last row (or whose source bands'
    // resize failed to end).
    std::vector<band_job> left;
    for (uint64 j = s->level0_jobs; j < s->jobs.size(); ++j)
        if (s->waiting[j].load() != 0)
            left.push_back(s->jobs[j]);
    encode_bands(s->chain, a, s->components, left, chain_threads(s->sizes), s->payload.bytes.Data(), s->failures);
    below.clear();
    if (s->deferred) {
        const std::vector<band_job> level0(s->jobs.begin(), s->jobs.begin() + s->level0_jobs);
        encode_bands(s->chain, a, s->components, level0, chain_threads(s->sizes), s->payload.bytes.Data(),
                     s->failures);
    }
    if (s->failures.Any()) {
        const uint32 failed = s->failures.Level();
        const jxresize_size size = s->sizes[failed];
        Stop();
        return refuse_unencoded_level(image, failed, size, errors);
    }
    // The file is written from the payload alone: the rest is given back.
    jxtexture_level_data payload = std::move(s->payload);
    const uint32 type = level_type(a, s->components);
    const uint32 width = image.width, height = image.height;
    state_.reset();
    if (given_back != nullptr)
        given_back->Clear();
    return write_texture_file(out, a, type, width, height, ttc_value, payload, compress_file, errors, verbose);
}

}  // namespace jx
