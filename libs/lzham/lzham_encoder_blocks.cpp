// lzham_encoder_blocks.cpp: the blocks of the optimal levels, on the calling
// thread and up to helpers_ of the encoder's helper threads.
//
// With hash rows (level 4), a block is cut into segments of kSegment bytes,
// except the first block after the models start afresh (the stream's first,
// short when the stream is long), whose models are still learning: it stays
// one segment. On one thread the block's matches are found position after
// position. On several, one thread steps the match finder's 3-byte table
// through the block, another its 2-byte table, both hand the positions of
// the segments to the slices owning their rows, the slices (the other
// threads) search their rows at once, and each position's matches are
// merged when its segment is parsed: exactly the matches of the search on
// one thread. The first segment is parsed from the models as they are and
// coded at once; every other one is parsed by an OptimalParser of its own
// from the models as the block starts, as soon as its matches are known,
// and the calling thread codes their items in order. With hash chains a
// block is one segment on the calling thread. Segments, matches, parses and
// hence the bytes depend on the data alone: any number of threads,
// including none, writes the same stream.
#include "lzham_encoder.h"

#include <algorithm>

namespace lzham
{

// What the threads of one block share.
struct Encoder::BlockJob
{
    uint32_t start = 0, end = 0; // window positions of the block
    uint32_t last = 0;           // matches are found below this (none in the last 3 bytes)
    uint32_t segments = 0;
    uint32_t threads = 0; // the calling thread and the helpers that run
    uint32_t slices = 0;  // row searchers besides the two table steppers; 0: one thread finds everything
    std::atomic<uint32_t> next_stepper{0};
    std::atomic<uint32_t> next_slice{0};
    std::atomic<uint32_t> next_segment{0};
    std::atomic<bool> failed{false};
    std::atomic<uint32_t> handed_out[kMaxSegments] = {}; // the segment's positions are with their slices
    std::atomic<uint32_t> found[kMaxSegments] = {};      // finders done with the segment
    std::atomic<uint32_t> parsed[kMaxSegments] = {};
    uint32_t coded = 0; // segments coded (calling thread only)

    // Segment s: kSegment bytes from start + s * kSegment; the last one takes the rest.
    uint32_t seg_start(uint32_t s) const { return start + s * kSegment; }
    uint32_t seg_end(uint32_t s) const { return s + 1 == segments ? end : start + (s + 1) * kSegment; }
    // Where the segment's matches are found: below last.
    uint32_t find_end(uint32_t s) const { return std::max(seg_start(s), std::min(seg_end(s), last)); }
    // Who finishes each segment's matches: the two table steppers and the
    // slices, or the one thread.
    uint32_t finders() const { return slices ? slices + 2 : 1; }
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

// Threads for a block of `segments` segments: one per segment at most (a
// block of one segment stays on the calling thread: its parse could not
// start before all its matches are found), and only those whose parser
// could be made; 0 when not even the calling thread's.
uint32_t Encoder::block_threads(uint32_t segments)
{
    const uint32_t want = 1 + std::min(helpers_, segments - 1);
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
    job.segments = mf_.rows() && !fresh_models_ ? (end - start + kSegment - 1) >> kSegmentLog2 : 1;
    const uint32_t threads = block_threads(job.segments);
    if (threads == 0)
    {
        return false;
    }
    job.slices = threads > 1 ? std::max(threads, 3u) - 2 : 0;
    fresh_models_ = false;
    if (job.slices)
    {
        const uint32_t n = end - start;
        if (!near3_.resize(n) || !near2_.resize(n) || !owner_.resize(n))
        {
            return false;
        }
        for (uint32_t k = 0; k < job.slices; ++k)
        {
            for (uint32_t s = 0; s < job.segments; ++s)
            {
                slices_[k]->positions[s].clear();
                slices_[k]->rows[s].clear();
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
    struct Run
    {
        Encoder* encoder;
        BlockJob* job;
    } run{this, &job};
    auto body = [](void* context, uint32_t helper) {
        Run& r = *static_cast<Run*>(context);
        r.encoder->block_worker(*r.job, helper);
    };
    if (threads > 1 && !pool_)
    {
        pool_ = make_object<HelperPool>();
    }
    job.threads = 1;
    if (threads > 1 && pool_)
    {
        job.threads += pool_->run(threads - 1, body, &run);
    }
    block_worker(job, 0);
    if (threads > 1 && pool_)
    {
        pool_->finish();
    }
    inserted_ = std::max(inserted_, job.last);
    return !job.failed.load();
}

void Encoder::block_worker(BlockJob& job, uint32_t thread)
{
    auto fail_unless = [&](bool ok) {
        if (!ok)
        {
            job.failed.store(true);
        }
    };
    auto going = [&]() { return !job.failed.load(std::memory_order_relaxed); };
    if (job.slices == 0)
    {
        for (uint32_t s = 0; s < job.segments; ++s)
        {
            fail_unless(!going() || find_segment(job, s));
            raise(job.found[s]);
        }
    }
    else
    {
        // The two table steppers; each also hands out every other segment.
        for (uint32_t t; (t = job.next_stepper.fetch_add(1)) < 2;)
        {
            for (uint32_t s = 0; s < job.segments; ++s)
            {
                const uint32_t a = job.seg_start(s), b = job.find_end(s), i = a - job.start;
                if (t == 0)
                {
                    mf_.step_near3(win_.data(), a, b, near3_.data() + i);
                }
                else
                {
                    mf_.step_near2(win_.data(), a, b, near2_.data() + i);
                }
                if (s % 2 == t)
                {
                    fail_unless(!going() || hand_out_segment(job, s));
                    raise(job.handed_out[s]);
                }
                raise(job.found[s]);
            }
        }
        for (uint32_t k; (k = job.next_slice.fetch_add(1)) < job.slices;)
        {
            for (uint32_t s = 0; s < job.segments; ++s)
            {
                wait_for(job.handed_out[s], 1);
                const PodArray<uint32_t>& positions = slices_[k]->positions[s];
                fail_unless(!going() || mf_.search_rows(win_.data(), positions.data(), uint32_t(positions.size()), job.end,
                                                         (1u << dict_log2_) - 1, nice_len(), slices_[k]->rows[s]));
                raise(job.found[s]);
            }
        }
    }
    // The calling thread codes; with helpers enough, it parses no segment,
    // so that it codes each as soon as it is parsed.
    for (uint32_t s; (thread != 0 || job.threads < 3) && (s = job.next_segment.fetch_add(1)) < job.segments;)
    {
        if (thread == 0)
        {
            code_ready_segments(job, false);
        }
        wait_for(job.found[s], job.finders());
        fail_unless(!going() || parse_segment(job, s, *parsers_[thread]));
        raise(job.parsed[s]);
    }
    if (thread == 0)
    {
        code_ready_segments(job, true);
    }
}

// On one thread: the matches of a segment's positions, into the segment.
bool Encoder::find_segment(BlockJob& job, uint32_t s)
{
    Segment& seg = segments_[s];
    const uint32_t a = job.seg_start(s);
    const uint32_t b = job.find_end(s);
    const uint32_t n = job.seg_end(s) - a;
    if (!seg.found_at.reserve(n + 1) ||
        (a < b && !mf_.find_all(win_.data(), a, b, job.end, (1u << dict_log2_) - 1, nice_len(), seg.found, seg.found_at)))
    {
        return false;
    }
    for (uint32_t q = b; q <= a + n; ++q)
    {
        seg.found_at.push(uint32_t(seg.found.size()));
    }
    return true;
}

// On several threads: a segment's positions handed to the slices owning
// their rows.
bool Encoder::hand_out_segment(BlockJob& job, uint32_t s)
{
    const uint32_t a = job.seg_start(s);
    PodArray<uint32_t>* positions[kMaxThreads];
    for (uint32_t k = 0; k < job.slices; ++k)
    {
        positions[k] = &slices_[k]->positions[s];
    }
    return mf_.hand_out(win_.data(), a, job.find_end(s), job.slices, owner_.data() + (a - job.start), positions);
}

// On several threads: each position's matches merged from its table
// entries and its slice's row matches, into the parser's room.
bool Encoder::gather_matches(BlockJob& job, uint32_t s, OptimalParser& parser)
{
    const uint8_t* w = win_.data();
    const uint32_t a = job.seg_start(s);
    const uint32_t b = job.find_end(s);
    const uint32_t e = job.seg_end(s);
    const uint32_t far = (1u << dict_log2_) - 1;
    parser.found.clear();
    parser.found_at.clear();
    if (!parser.found_at.reserve(e - a + 1))
    {
        return false;
    }
    // Each slice's row matches: per position with any, {position, count}
    // and then the matches.
    uint32_t cursor[kMaxThreads] = {};
    for (uint32_t q = a; q < e; ++q)
    {
        parser.found_at.push(uint32_t(parser.found.size()));
        if (q >= b)
        {
            continue;
        }
        const uint32_t i = q - job.start;
        const uint32_t k = owner_[i];
        const PodArray<Match>& rows = slices_[k]->rows[s];
        const Match* row = nullptr;
        uint32_t nrow = 0;
        if (cursor[k] < rows.size() && rows[cursor[k]].len == q)
        {
            nrow = rows[cursor[k]].dist;
            row = rows.data() + cursor[k] + 1;
            cursor[k] += 1 + nrow;
        }
        if (!parser.found.reserve(parser.found.size() + MatchFinder::kMaxMatches))
        {
            return false;
        }
        Match* m = parser.found.data() + parser.found.size();
        const uint32_t n = mf_.merge(w, q, std::min(kMaxMatchLen, job.end - q), std::min(q, far), nice_len(), near2_[i], near3_[i], row, nrow, m);
        parser.found.resize(parser.found.size() + n);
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
    if (job.slices)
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
