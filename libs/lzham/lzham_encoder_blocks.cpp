// lzham_encoder_blocks.cpp: the blocks of the optimal levels.
//
// With hash chains (levels 2 and 3), a block's matches are found and the
// block is parsed and coded on the calling thread. With hash rows (level 4)
// the whole blocks in the window are encoded as one run, on the calling
// thread and up to helpers_ of the encoder's helper threads, by tasks that
// any of them takes:
// - finding: each block is cut into segments of kSegment bytes, and their
//   matches are found in order, up to kRingSegments ahead of the coding.
//   On one thread the match finder finds them position after position; on
//   several, one task steps its 2-byte and 3-byte tables through a segment,
//   another hands the segment's positions out to the slices owning their
//   rows, and each slice finds the matches of its positions from their
//   table entries and its rows: exactly those of the search on one thread.
// - parsing: a block's first segment is parsed from the models as they are
//   and coded at once; every other one is parsed by an OptimalParser of its
//   own from the models as the block starts, as soon as the block has
//   started and the segment's matches are known. The first block after the
//   models start afresh (the stream's first, short when the stream is long)
//   and a block of one segment are parsed whole and coded at once.
// - coding: the items of the parsed segments, in order, with the true
//   models; then the block ends and the next one starts, so that its
//   segments can be parsed.
// Segments, matches, parses and hence the bytes depend on the data alone:
// any number of threads, including none, writes the same stream.
#include "lzham_encoder.h"

#include <algorithm>
#include <atomic>

#include "lzham_helper_pool.h"

namespace lzham
{

namespace
{

// A finding task: a table stepper or a slice, which does the segments of a
// run one after another, on any thread, one thread at a time.
struct alignas(64) FindRole
{
    std::atomic<uint32_t> done{0}; // segments finished
    std::atomic<bool> busy{false};
};

// The most finding roles of a run: the table stepper, the hand-out and a
// slice per thread.
constexpr uint32_t kRoles = 2 + kMaxThreads;

// The end of the positions of [from, to) whose matches are found, in data
// ending at end.
uint32_t find_stop(uint32_t from, uint32_t to, uint32_t end) { return std::max(from, std::min(to, match_limit(end))); }

} // namespace

// What the threads of one run share.
struct Encoder::Run
{
    // Blocks: block b is [block_start[b], block_start[b + 1]) of the window,
    // its segments [block_seg[b], block_seg[b + 1]) of the run's; segment s
    // is [seg_start[s], seg_start[s + 1]).
    uint32_t blocks = 0;
    uint32_t segments = 0;
    uint32_t block_start[kMaxRunBlocks + 1] = {};
    uint32_t block_seg[kMaxRunBlocks + 1] = {};
    uint32_t seg_start[kMaxRunSegments + 1] = {};
    uint32_t seg_block[kMaxRunSegments] = {};
    uint32_t ring = 1; // segments kept at once

    // Finding: with one thread a single role finds everything; with more,
    // the table stepper, the hand-out and then the slices.
    uint32_t slices = 0;
    uint32_t roles = 1;
    FindRole role[kRoles];

    // Parsing: segments [parse_next, parse_end) of the block being coded
    // are still to be parsed from the models it started with.
    std::atomic<uint32_t> parse_next{0};
    std::atomic<uint32_t> parse_end{0};
    std::atomic<uint32_t> parsed[kRingSegments] = {}; // s + 1 once segment s is parsed

    // Coding, by whoever holds the coder: block cb, its next segment cs.
    enum Phase
    {
        kBegin,  // start block cb
        kDirect, // parse and code its first segment (or the whole block)
        kItems,  // code its parsed segments
        kEnd,    // end it
    };
    std::atomic<bool> coder_busy{false};
    // The calling thread alone codes (with the direct parses of the blocks'
    // first segments), and takes no other segment's parse.
    std::atomic<bool> caller_codes{false};
    Phase phase = kBegin;
    uint32_t cb = 0, cs = 0;
    bool whole = false;                // block cb is parsed whole
    std::atomic<uint32_t> coded{0};    // segments coded: their ring slots are free
    std::atomic<uint32_t> progress{0}; // grows with every task done; idle threads wait on it
    std::atomic<uint32_t> sleepers{0}; // threads waiting on it (or about to)
    std::atomic<bool> done{false};
    std::atomic<bool> failed{false};

    uint32_t slot(uint32_t s) const { return s % ring; }
    uint32_t seg_end(uint32_t s) const { return seg_start[s + 1]; }
    uint32_t block_end(uint32_t s) const { return block_start[seg_block[s] + 1]; }
    // Matches are found below this in segment s (none in a block's last 3 bytes).
    uint32_t find_end(uint32_t s) const { return find_stop(seg_start[s], seg_end(s), block_end(s)); }
    // Every finding role is done with segment s.
    bool found(uint32_t s) const
    {
        for (uint32_t r = 0; r < roles; ++r)
        {
            if (role[r].done.load(std::memory_order_acquire) <= s)
            {
                return false;
            }
        }
        return true;
    }
    void bump()
    {
        progress.fetch_add(1);
        if (sleepers.load() != 0)
        {
            progress.notify_all();
        }
    }
    void fail()
    {
        failed.store(true);
        bump();
    }
};

// A block of the chain levels (2 and 3) on the calling thread: its matches,
// then its parse, coded at once.
bool Encoder::encode_optimal(uint32_t start, uint32_t end)
{
    if (end == start)
    {
        return true;
    }
    if (!parsers_[0] && !(parsers_[0] = make_object<OptimalParser>()))
    {
        return false;
    }
    OptimalParser& parser = *parsers_[0];
    if (!find_range(start, end, end, parser.found, parser.found_at))
    {
        return false;
    }
    ParseInput in = parse_input(start, end);
    in.found = parser.found.data();
    in.found_at = parser.found_at.data();
    return parser.parse_direct(in, lz_);
}

// What the parse of window positions [start, end) reads, but for its
// matches and models.
ParseInput Encoder::parse_input(uint32_t start, uint32_t end) const
{
    ParseInput in;
    in.win = win_.data();
    in.start = start;
    in.end = end;
    in.nice_len = cfg_.nice_len;
    in.pairs = cfg_.pair_dist_log2 != 0;
    in.short_rep_penalty = short_rep_penalty_;
    return in;
}

// Threads for a run: up to want, as many as have a parser (and, with more
// than one, a slice); 0 when not even the calling thread's parser could be
// made. The calling thread alone needs no slice.
uint32_t Encoder::run_threads(uint32_t want)
{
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
    if (t == 0 && parsers_[0])
    {
        t = 1;
    }
    return t;
}

bool Encoder::encode_run(const uint32_t* starts, uint32_t blocks)
{
    if (!ring_ && !(ring_ = make_object<Ring>()))
    {
        return false;
    }
    // The run lives on this call's stack: the helpers are done with it when
    // the pool's run finishes.
    static_assert(sizeof(Run) <= 16 * 1024);
    Run r;
    r.blocks = blocks;
    uint32_t most = 1; // segments of the largest block
    for (uint32_t b = 0; b < blocks; ++b)
    {
        const uint32_t a = starts[b], e = starts[b + 1];
        const uint32_t n = std::max(1u, (e - a + kSegment - 1) >> kSegmentLog2);
        r.block_start[b] = a;
        r.block_seg[b] = r.segments;
        for (uint32_t i = 0; i < n; ++i)
        {
            r.seg_start[r.segments] = a + i * kSegment;
            r.seg_block[r.segments] = b;
            ++r.segments;
        }
        most = std::max(most, n);
    }
    r.block_start[blocks] = starts[blocks];
    r.block_seg[blocks] = r.segments;
    r.seg_start[r.segments] = starts[blocks];

    // A run of one block parsed whole stays on the calling thread (its parse
    // could not start before all its matches are found).
    const bool one_whole = blocks == 1 && (fresh_models_ || r.segments == 1);
    const uint32_t threads = run_threads(one_whole ? 1 : 1 + std::min(helpers_, r.segments - 1));
    if (threads == 0)
    {
        return false;
    }
    // Finding runs up to half a block beyond the block being coded on
    // several threads (where matches may be found while a block is coded),
    // within it on one.
    r.ring = most;
    if (threads > 1)
    {
        r.ring = std::min(kRingSegments, most + most / 2);
        r.slices = threads;
        r.roles = 2 + r.slices;
    }
    for (uint32_t s = 0; s < r.ring; ++s)
    {
        r.parsed[s].store(0);
    }

    // Helpers that cannot be started leave their share to the others.
    struct Context
    {
        Encoder* encoder;
        Run* run;
    } context{this, &r};
    auto body = [](void* c, uint32_t helper) {
        Context& x = *static_cast<Context*>(c);
        x.encoder->run_worker(*x.run, helper);
    };
    if (threads > 1 && !pool_)
    {
        pool_ = make_object<HelperPool>();
    }
    const bool helpers = threads > 1 && pool_;
    if (helpers)
    {
        // With two helpers or more, the calling thread codes and finds (its
        // tasks are short), so that the coding waits for no parse.
        r.caller_codes.store(pool_->run(threads - 1, body, &context) >= 2, std::memory_order_relaxed);
    }
    run_worker(r, 0);
    if (helpers)
    {
        pool_->finish();
    }
    return !r.failed.load();
}

// Takes tasks until the run is coded: the coding first (it holds the
// others up), then a parse, then finding; waits when none is ready.
void Encoder::run_worker(Run& run, uint32_t thread)
{
    while (!run.done.load(std::memory_order_acquire) && !run.failed.load(std::memory_order_acquire))
    {
        const uint32_t seen = run.progress.load(std::memory_order_acquire);
        if (try_code(run, thread) || try_parse(run, thread) || try_find(run, thread))
        {
            continue;
        }
        // bump() either sees this thread counted or changes progress first.
        run.sleepers.fetch_add(1);
        run.progress.wait(seen);
        run.sleepers.fetch_sub(1);
    }
}

bool Encoder::try_code(Run& run, uint32_t thread)
{
    if ((thread != 0 && run.caller_codes.load(std::memory_order_relaxed)) || run.coder_busy.load(std::memory_order_relaxed) ||
        run.coder_busy.exchange(true, std::memory_order_acquire))
    {
        return false;
    }
    const bool worked = code_steps(run, thread);
    run.coder_busy.store(false, std::memory_order_release);
    return worked;
}

// The coder's steps, as long as they are ready; true when one was taken.
bool Encoder::code_steps(Run& run, uint32_t thread)
{
    bool worked = false;
    while (!run.failed.load(std::memory_order_relaxed))
    {
        const uint32_t b = run.cb;
        const uint32_t first = run.block_seg[b];
        const uint32_t last = run.block_seg[std::min(b + 1, run.blocks)];
        switch (run.phase)
        {
        case Run::kBegin:
        {
            if (b == run.blocks)
            {
                run.done.store(true, std::memory_order_release);
                run.bump();
                return true;
            }
            begin_chunk();
            run.whole = fresh_models_ || last - first == 1;
            fresh_models_ = false;
            run.cs = first;
            if (!run.whole)
            {
                // The models the block's other segments are parsed from.
                if (!start_huff_ && !(start_huff_ = make_object<HuffModels>()))
                {
                    run.fail();
                    return true;
                }
                start_huff_->copy_for_coding(*huff_);
                start_bin_ = bin_;
                run.parse_next.store(first + 1, std::memory_order_relaxed);
                run.parse_end.store(last, std::memory_order_release);
            }
            run.phase = Run::kDirect;
            run.bump();
            worked = true;
            break;
        }
        case Run::kDirect:
        {
            const uint32_t end = run.whole ? last : first + 1;
            for (uint32_t s = first; s < end; ++s)
            {
                if (!run.found(s))
                {
                    return worked;
                }
            }
            OptimalParser& parser = *parsers_[thread];
            ParseInput in = parse_input(run.seg_start[first], run.seg_start[end]);
            SliceLists lists;
            if (!segment_matches(run, first, end, parser, in, lists))
            {
                run.fail();
                return true;
            }
            if (!parser.parse_direct(in, lz_))
            {
                run.fail();
                return true;
            }
            run.cs = end;
            run.coded.store(end, std::memory_order_release);
            run.phase = Run::kItems;
            run.bump();
            worked = true;
            break;
        }
        case Run::kItems:
            for (; run.cs < last; ++run.cs)
            {
                if (run.parsed[run.slot(run.cs)].load(std::memory_order_acquire) != run.cs + 1)
                {
                    return worked;
                }
                code_segment(run, run.cs);
                run.coded.store(run.cs + 1, std::memory_order_release);
                run.bump();
                worked = true;
            }
            run.phase = Run::kEnd;
            break;
        case Run::kEnd:
        {
            const uint32_t a = run.block_start[b];
            if (!end_chunk(a, run.block_start[b + 1] - a))
            {
                run.fail();
                return true;
            }
            ++run.cb;
            run.phase = Run::kBegin;
            worked = true;
            break;
        }
        }
    }
    return worked;
}

// Claims the next segment to parse from the block's first models, when its
// matches are known.
bool Encoder::try_parse(Run& run, uint32_t thread)
{
    if (thread == 0 && run.caller_codes.load(std::memory_order_relaxed))
    {
        return false;
    }
    const uint32_t end = run.parse_end.load(std::memory_order_acquire);
    uint32_t s = run.parse_next.load(std::memory_order_acquire);
    while (s < end && run.found(s))
    {
        if (run.parse_next.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel))
        {
            if (!parse_segment(run, s, *parsers_[thread]))
            {
                run.fail();
                return true;
            }
            run.parsed[run.slot(s)].store(s + 1, std::memory_order_release);
            run.bump();
            return true;
        }
    }
    return false;
}

// Takes a finding role whose next segment is ready: the table stepper and
// the hand-out first (the slices wait for them).
bool Encoder::try_find(Run& run, uint32_t thread)
{
    const uint32_t coded = run.coded.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < run.roles; ++i)
    {
        const uint32_t r = i < 2 || run.roles == 1 ? i : 2 + (thread + i) % run.slices;
        FindRole& role = run.role[r];
        if (role.busy.load(std::memory_order_relaxed) || role.busy.exchange(true, std::memory_order_acquire))
        {
            continue;
        }
        const uint32_t s = role.done.load(std::memory_order_relaxed);
        // A slice needs the segment's table entries and positions.
        const bool ready = s < run.segments && s < coded + run.ring &&
                           (r < 2 || std::min(run.role[0].done.load(std::memory_order_acquire), run.role[1].done.load(std::memory_order_acquire)) > s);
        if (ready)
        {
            if (!find_step(run, r, s))
            {
                role.busy.store(false, std::memory_order_release);
                run.fail();
                return true;
            }
            role.done.store(s + 1, std::memory_order_release);
        }
        role.busy.store(false, std::memory_order_release);
        if (ready)
        {
            run.bump();
            return true;
        }
    }
    return false;
}

// One finding role's work on segment s.
bool Encoder::find_step(Run& run, uint32_t r, uint32_t s)
{
    const uint8_t* w = win_.data();
    Stage& st = ring_->at[run.slot(s)];
    const uint32_t a = run.seg_start[s];
    const uint32_t b = run.find_end(s);
    const uint32_t e = run.seg_end(s);
    if (run.roles == 1)
    {
        // One thread: the matches of the positions, in the segment's stage.
        return find_range(a, e, run.block_end(s), st.found, st.found_at);
    }
    if (r == 0)
    {
        // The table stepper.
        if (!st.near2.resize(e - a) || !st.near3.resize(e - a))
        {
            return false;
        }
        mf_.step_near(w, a, b, st.near2.data(), st.near3.data());
        return true;
    }
    if (r == 1)
    {
        // The hand-out.
        if (!st.owner.resize(e - a))
        {
            return false;
        }
        PodArray<uint32_t>* positions[kMaxThreads];
        for (uint32_t k = 0; k < run.slices; ++k)
        {
            positions[k] = &slices_[k]->positions[run.slot(s)];
            positions[k]->clear();
        }
        return mf_.hand_out(w, a, b, run.slices, st.owner.data(), positions);
    }
    // A slice: the matches of the positions handed to it.
    Slice& slice = *slices_[r - 2];
    const PodArray<uint32_t>& positions = slice.positions[run.slot(s)];
    PodArray<Match>& rows = slice.rows[run.slot(s)];
    rows.clear();
    return mf_.search_rows(w, positions.data(), uint32_t(positions.size()), a, st.near2.data(), st.near3.data(), run.block_end(s),
                           (1u << dict_log2_) - 1, nice_len(), rows);
}

// The matches of the positions of [from, to) of the window, in data ending
// at end, on the calling thread: into found, and into found_at where each
// position's matches start (and, at to, where they end). False when out of
// memory.
bool Encoder::find_range(uint32_t from, uint32_t to, uint32_t end, PodArray<Match>& found, PodArray<uint32_t>& found_at)
{
    const uint32_t stop = find_stop(from, to, end);
    found.clear();
    found_at.clear();
    if (!found_at.reserve(to - from + 1) ||
        (from < stop && !mf_.find_all(win_.data(), from, stop, end, (1u << dict_log2_) - 1, nice_len(), found, found_at)))
    {
        return false;
    }
    for (uint32_t q = stop; q <= to; ++q)
    {
        found_at.push(uint32_t(found.size()));
    }
    return true;
}

// Points in at the matches of segments [first, end): of one segment, the
// stage's (one thread) or its slices' lists (through lists); of several,
// gathered into the parser's room.
bool Encoder::segment_matches(Run& run, uint32_t first, uint32_t end, OptimalParser& parser, ParseInput& in, SliceLists& lists)
{
    if (end == first + 1)
    {
        const Stage& st = ring_->at[run.slot(first)];
        if (run.roles == 1)
        {
            in.found = st.found.data();
            in.found_at = st.found_at.data();
            return true;
        }
        for (uint32_t k = 0; k < run.slices; ++k)
        {
            const PodArray<Match>& rows = slices_[k]->rows[run.slot(first)];
            lists.lists[k] = rows.data();
            lists.sizes[k] = uint32_t(rows.size());
        }
        in.owner = st.owner.data();
        in.lists = lists.lists;
        in.list_sizes = lists.sizes;
        return true;
    }
    parser.found.clear();
    parser.found_at.clear();
    if (!parser.found_at.reserve(run.seg_start[end] - run.seg_start[first] + 1))
    {
        return false;
    }
    for (uint32_t s = first; s < end; ++s)
    {
        const Stage& st = ring_->at[run.slot(s)];
        const uint32_t a = run.seg_start[s];
        const uint32_t e = run.seg_end(s);
        if (run.roles == 1)
        {
            const uint32_t base = uint32_t(parser.found.size());
            const uint32_t n = st.found_at[e - a];
            for (uint32_t i = 0; i < e - a; ++i)
            {
                parser.found_at.push(base + st.found_at[i]);
            }
            if (!parser.found.resize(base + n))
            {
                return false;
            }
            if (n)
            {
                std::memcpy(parser.found.data() + base, st.found.data(), n * sizeof(Match));
            }
            continue;
        }
        const uint32_t b = run.find_end(s);
        uint32_t cursor[kMaxThreads] = {};
        for (uint32_t q = a; q < e; ++q)
        {
            parser.found_at.push(uint32_t(parser.found.size()));
            if (q >= b)
            {
                continue;
            }
            const uint32_t k = st.owner[q - a];
            const PodArray<Match>& rows = slices_[k]->rows[run.slot(s)];
            if (cursor[k] < rows.size() && rows[cursor[k]].len == q)
            {
                const uint32_t n = rows[cursor[k]].dist;
                const size_t base = parser.found.size();
                if (!parser.found.resize(base + n))
                {
                    return false;
                }
                std::memcpy(parser.found.data() + base, rows.data() + cursor[k] + 1, n * sizeof(Match));
                cursor[k] += 1 + n;
            }
        }
    }
    parser.found_at.push(uint32_t(parser.found.size()));
    in.found = parser.found.data();
    in.found_at = parser.found_at.data();
    return true;
}

// A segment after its block's first, parsed from the models the block
// started with into the segment's items.
bool Encoder::parse_segment(Run& run, uint32_t s, OptimalParser& parser)
{
    ParseInput in = parse_input(run.seg_start[s], run.seg_end(s));
    in.huff = start_huff_;
    in.bin = &start_bin_;
    SliceLists lists;
    if (!segment_matches(run, s, s + 1, parser, in, lists))
    {
        return false;
    }
    PodArray<uint64_t>& items = ring_->at[run.slot(s)].items;
    items.clear();
    return parser.parse_items(in, items);
}

// Codes a segment's items with the block's true models and rep distances:
// a rep item at the slot holding its distance (else as a match, or a
// literal for one byte), since a segment after the first was parsed from
// the rep distances a block starts with.
void Encoder::code_segment(Run& run, uint32_t s)
{
    const uint8_t* w = win_.data();
    uint32_t q = run.seg_start[s];
    const PodArray<uint64_t>& items = ring_->at[run.slot(s)].items;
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

} // namespace lzham
