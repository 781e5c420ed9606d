// lzham_encoder_blocks.cpp: the blocks of the optimal levels, on the calling
// thread and up to helpers_ extra threads started for the block.
//
// With hash rows (level 4), a block is cut into segments of kSegment bytes,
// except the first block after the models start afresh (the stream's first),
// whose models are still learning: it stays one segment. The block's
// matches are found first, by slices (one per thread, each owning a share of
// the match finder's tables, all at once): exactly the matches of a search
// position after position. The first segment is then parsed from the models
// as they are and coded at once; every other one is parsed by an
// OptimalParser of its own from the models as the block starts, as soon as
// its matches are known, and the calling thread codes their items in order.
// With hash chains a block is one segment, searched and parsed as it comes.
// Segments, matches, parses and hence the bytes depend on the data alone:
// any number of threads, including none, writes the same stream.
#include "lzham_encoder.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace lzham
{

// What the threads of one block share.
struct Encoder::BlockJob
{
    uint32_t start = 0, end = 0; // window positions of the block
    uint32_t last = 0;           // matches are found below this (none in the last 3 bytes)
    uint32_t segments = 0;
    uint32_t slices = 0;   // finders of the matches: one per thread
    std::atomic<uint32_t> next_slice{0};
    std::atomic<uint32_t> next_segment{0};
    std::atomic<bool> failed{false};
    std::atomic<uint32_t> found[kMaxSegments] = {}; // slices done with the segment
    std::atomic<uint32_t> parsed[kMaxSegments] = {};
    uint32_t coded = 0; // segments coded (calling thread only)

    // Segment s: kSegment bytes from start + s * kSegment; the last one takes the rest.
    uint32_t seg_start(uint32_t s) const { return start + s * kSegment; }
    uint32_t seg_end(uint32_t s) const { return s + 1 == segments ? end : start + (s + 1) * kSegment; }
};

namespace
{

// Waits until v holds at least want.
void wait_for(const std::atomic<uint32_t>& v, uint32_t want)
{
    for (uint32_t seen = v.load(std::memory_order_acquire); seen < want; seen = v.load(std::memory_order_acquire))
    {
        v.wait(seen, std::memory_order_acquire);
    }
}

void raise(std::atomic<uint32_t>& v)
{
    v.fetch_add(1, std::memory_order_release);
    v.notify_all();
}

} // namespace

// Threads for a block of n bytes: one per kSegment bytes at most, and only
// those whose parser could be made; 0 when not even the calling thread's.
uint32_t Encoder::block_threads(uint32_t n)
{
    const uint32_t want = mf_.rows() ? 1 + std::min(helpers_, (n - 1) >> kSegmentLog2) : 1;
    uint32_t t = 0;
    for (; t < want; ++t)
    {
        if (!parsers_[t] && !(parsers_[t] = make_object<OptimalParser>()))
        {
            break;
        }
        if (want > 1 && !slices_[t] && !(slices_[t] = make_object<Slice>()))
        {
            break;
        }
    }
    return t;
}

bool Encoder::encode_optimal(uint32_t start, uint32_t end)
{
    if (end == start)
    {
        return true;
    }
    BlockJob job;
    job.start = start;
    job.end = end;
    job.last = std::max(start, end >= 4 ? end - 3 : 0);
    const uint32_t threads = block_threads(end - start);
    if (threads == 0)
    {
        return false;
    }
    job.segments = mf_.rows() && !fresh_models_ ? (end - start + kSegment - 1) >> kSegmentLog2 : 1;
    job.slices = threads;
    fresh_models_ = false;
    if (job.slices > 1)
    {
        // Entries before each position; the 2-byte table's stay empty without it.
        if (!near2_.resize(end - start) || !near3_.resize(end - start))
        {
            return false;
        }
        std::fill(near2_.data(), near2_.data() + (end - start), uint64_t(MatchFinder::kNoPos));
        for (uint32_t k = 0; k < job.slices; ++k)
        {
            for (PodArray<Match>& f : slices_[k]->rows_found)
            {
                f.clear();
            }
        }
    }
    for (uint32_t s = 0; s < job.segments; ++s)
    {
        segments_[s].items.clear();
        segments_[s].found.clear();
        segments_[s].found_at.clear();
    }
    // The models the segments after the first are parsed from.
    if (job.segments > 1)
    {
        if (!start_huff_ && !(start_huff_ = make_object<HuffModels>()))
        {
            return false;
        }
        *start_huff_ = *huff_;
        start_bin_ = bin_;
    }

    // Helpers that cannot be started leave their share to the others.
    std::thread helpers[LZHAM_MAX_HELPER_THREADS];
    uint32_t started = 0;
    for (; started + 1 < threads; ++started)
    {
        try
        {
            helpers[started] = std::thread([this, &job, started] { block_worker(job, started + 1); });
        }
        catch (const std::system_error&)
        {
            break;
        }
    }
    block_worker(job, 0);
    for (uint32_t i = 0; i < started; ++i)
    {
        helpers[i].join();
    }
    inserted_ = std::max(inserted_, job.last);
    return !job.failed.load();
}

void Encoder::block_worker(BlockJob& job, uint32_t thread)
{
    for (uint32_t k; (k = job.next_slice.fetch_add(1)) < job.slices;)
    {
        for (uint32_t s = 0; s < job.segments; ++s)
        {
            if (!job.failed.load(std::memory_order_relaxed) && !find_segment(job, k, s))
            {
                job.failed.store(true);
            }
            raise(job.found[s]);
        }
    }
    for (uint32_t s; (s = job.next_segment.fetch_add(1)) < job.segments;)
    {
        if (thread == 0)
        {
            code_ready_segments(job, false);
        }
        wait_for(job.found[s], job.slices);
        if (!job.failed.load(std::memory_order_relaxed) && !parse_segment(job, s, *parsers_[thread]))
        {
            job.failed.store(true);
        }
        raise(job.parsed[s]);
    }
    if (thread == 0)
    {
        code_ready_segments(job, true);
    }
}

// The matches of a segment's positions: slice `slice`'s share of them with
// several slices, else all of them.
bool Encoder::find_segment(BlockJob& job, uint32_t slice, uint32_t s)
{
    const uint8_t* w = win_.data();
    const uint32_t a = job.seg_start(s);
    const uint32_t b = std::min(job.seg_end(s), job.last);
    const uint32_t far = (1u << dict_log2_) - 1;
    const uint32_t nice = std::min(cfg_.nice_len, 258u);
    if (job.slices > 1)
    {
        const uint32_t from = a - job.start;
        return a >= b || mf_.find_slice(w, a, b, job.end, far, nice, slice, job.slices, near2_.data() + from, near3_.data() + from,
                                        slices_[slice]->rows_found[s]);
    }
    Segment& seg = segments_[s];
    const uint32_t n = job.seg_end(s) - a;
    if (!seg.found_at.reserve(n + 1) || (a < b && !mf_.find_all(w, a, b, job.end, far, nice, seg.found, seg.found_at)))
    {
        return false;
    }
    for (uint32_t q = std::max(a, b); q <= a + n; ++q)
    {
        seg.found_at.push(uint32_t(seg.found.size()));
    }
    return true;
}

// With several slices: the matches of a segment's positions merged from the
// slices' shares into the parser's room.
bool Encoder::gather_matches(BlockJob& job, uint32_t s, OptimalParser& parser)
{
    const uint8_t* w = win_.data();
    const uint32_t a = job.seg_start(s);
    const uint32_t e = job.seg_end(s);
    const uint32_t far = (1u << dict_log2_) - 1;
    const uint32_t nice = std::min(cfg_.nice_len, 258u);
    parser.found.clear();
    parser.found_at.clear();
    if (!parser.found_at.reserve(e - a + 1))
    {
        return false;
    }
    // Each slice's row matches: per position with any, {position, count}
    // and then the matches.
    uint32_t cursor[kMaxThreads] = {};
    Match m[MatchFinder::kMaxMatches];
    for (uint32_t q = a; q < e; ++q)
    {
        parser.found_at.push(uint32_t(parser.found.size()));
        if (q >= job.last)
        {
            continue;
        }
        const uint32_t k = mf_.row_slice(w, q, job.slices);
        const PodArray<Match>& rows = slices_[k]->rows_found[s];
        const Match* row = nullptr;
        uint32_t nrow = 0;
        if (cursor[k] < rows.size() && rows[cursor[k]].len == q)
        {
            nrow = rows[cursor[k]].dist;
            row = rows.data() + cursor[k] + 1;
            cursor[k] += 1 + nrow;
        }
        const uint32_t i = q - job.start;
        const uint32_t n = mf_.merge(w, q, std::min(kMaxMatchLen, job.end - q), std::min(q, far), nice, near2_[i], near3_[i], row, nrow, m);
        if (!parser.found.reserve(parser.found.size() + n))
        {
            return false;
        }
        for (uint32_t j = 0; j < n; ++j)
        {
            parser.found.push(m[j]);
        }
    }
    parser.found_at.push(uint32_t(parser.found.size()));
    return true;
}

// The first segment is parsed from the true models and coded at once.
bool Encoder::parse_segment(BlockJob& job, uint32_t s, OptimalParser& parser)
{
    ParseInput in;
    in.win = win_.data();
    in.start = job.seg_start(s);
    in.end = job.seg_end(s);
    in.huff = start_huff_;
    in.bin = &start_bin_;
    in.nice_len = cfg_.nice_len;
    in.pairs = cfg_.pair_dist_log2 != 0;
    if (job.slices > 1)
    {
        if (!gather_matches(job, s, parser))
        {
            return false;
        }
        in.found = parser.found.data();
        in.found_at = parser.found_at.data();
    }
    else
    {
        in.found = segments_[s].found.data();
        in.found_at = segments_[s].found_at.data();
    }
    return s == 0 ? parser.parse_direct(in, lz_) : parser.parse_items(in, segments_[s].items);
}

// Codes a segment's items with the block's true models and rep distances:
// a rep item at the slot holding its distance (else as a match, or a
// literal for one byte), since a segment after the first was parsed from
// the rep distances a block starts with.
void Encoder::code_segment(BlockJob& job, uint32_t s)
{
    const uint8_t* w = win_.data();
    uint32_t q = job.seg_start(s);
    const PodArray<uint64_t>& items = segments_[s].items;
    for (size_t i = 0, n = items.size(); i < n; ++i)
    {
        const uint64_t it = items[i];
        const uint32_t len = Item::len(it);
        const uint32_t dist = Item::dist(it);
        switch (Item::kind(it))
        {
        case Item::kLiteral:
            lz_.literal(w, q);
            break;
        case Item::kShortRep:
            if (lz_.reps[0] == dist)
            {
                lz_.rep(0, 1);
            }
            else
            {
                lz_.literal(w, q);
            }
            break;
        case Item::kRep:
        {
            uint32_t slot = 0;
            while (slot < 4 && lz_.reps[slot] != dist)
            {
                ++slot;
            }
            if (slot < 4)
            {
                lz_.rep(slot, len);
            }
            else
            {
                lz_.match(len, dist);
            }
            break;
        }
        default:
            lz_.match(len, dist);
            break;
        }
        q += len;
    }
}

// Codes the parsed segments that are next in order (the first one codes
// itself); with wait, all of them.
void Encoder::code_ready_segments(BlockJob& job, bool wait)
{
    for (; job.coded < job.segments; ++job.coded)
    {
        std::atomic<uint32_t>& parsed = job.parsed[job.coded];
        if (wait)
        {
            wait_for(parsed, 1);
        }
        else if (parsed.load(std::memory_order_acquire) == 0)
        {
            return;
        }
        if (job.coded > 0 && !job.failed.load())
        {
            code_segment(job, job.coded);
        }
    }
}

} // namespace lzham
