// lzham_encoder.h: the LZHAM stream encoder: window and match finder, the
// blocks (compressed, raw, sync, end), the greedy and lazy parsers, and the
// optimal levels' blocks; with hash rows (level 4) a run of blocks is
// encoded at once, its matches found, its segments parsed and its blocks
// coded on the calling thread and the encoder's helper threads
// (lzham_encoder_blocks.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "lzham_block_writer.h"
#include "lzham_internal.h"
#include "lzham_lz_coder.h"
#include "lzham_match_finder.h"
#include "lzham_optimal.h"

namespace lzham
{

class HelperPool;

// Parse settings per compression level.
struct LevelConfig
{
    enum Parser : uint32_t
    {
        kGreedy,
        kLazy,
        kOptimal,
    };
    Parser parser = kGreedy;
    uint32_t hash_log2 = 16; // chain heads (capped by the window)
    uint32_t depth = 4;      // chain links followed per search
    uint32_t nice_len = 32;  // a match this long is taken at once
    uint32_t chain_log2 = 18; // chain links kept for this many recent positions
    uint32_t hash3_log2 = 14;    // entries of the 3-byte table (capped by hash_log2)
    uint32_t pair_dist_log2 = 0; // not 0: the optimal parser also weighs 2-byte matches this near
    bool fresh_tables = false;   // every block restarts the tables' fast adaptation (table control 1)
    uint32_t row_log2 = 0;       // not 0: up to 2^row_log2 hash rows replace the chains (optimal parser only)
    uint32_t long_depth = 0;     // with rows: the depth for streams longer than a block, whose blocks are parsed in segments
    uint32_t short_rep_penalty = 0; // with rows: added to a one-byte rep match's price in long streams of blocks parsed in segments
};

// Level 4 parses a block in segments of this many bytes (the last one takes
// the rest), each after the first from the models as the block starts; the
// segments are fixed by the data's positions alone. Its matches are found
// segment by segment too.
constexpr uint32_t kSegmentLog2 = 14;
constexpr uint32_t kSegment = 1u << kSegmentLog2;
constexpr uint32_t kMaxBlock = 512u << 10;
constexpr uint32_t kMaxSegments = kMaxBlock / kSegment;
// A stream longer than a block starts with a block of this many bytes,
// parsed whole: the models learn the data before the blocks parsed in
// segments from them.
constexpr uint32_t kFirstBlock = 64u << 10;
// Level 4 takes input up to this many bytes beyond what it has coded, and
// encodes the whole blocks there as one run: the matches of later blocks
// are found while earlier ones are parsed and coded.
constexpr uint32_t kRunBytes = 4u << 20;
constexpr uint32_t kMaxRunBlocks = 64;
constexpr uint32_t kMaxRunSegments = kRunBytes / kSegment + kMaxRunBlocks;
// Segments of a run whose matches, parses and items are kept at once: the
// matches are found at most this far ahead of the coding (a block and half
// of one).
constexpr uint32_t kRingSegments = kMaxSegments + kMaxSegments / 2;
// Threads of one compression call at most: the caller's and its helpers,
// each with its slice of the matches.
constexpr uint32_t kMaxThreads = kMaxSlices;

class Encoder
{
public:
    Encoder() = default;
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder();

    bool configure(const lzham_compress_params& p);
    bool restart();
    lzham_compress_status_t call(const uint8_t* in, size_t* in_size, uint8_t* out, size_t* out_size, lzham_flush_t flush);
    uint32_t adler() const { return adler_; }

private:
    // ---- blocks ----
    void begin_block();
    bool encode_chunk(uint32_t start, uint32_t n);
    void begin_chunk();
    bool end_chunk(uint32_t start, uint32_t n);
    bool write_raw(uint32_t start, uint32_t n);
    bool write_sync(uint32_t code);
    bool write_eof();

    // ---- greedy and lazy parsing ----
    void parse_greedy(uint32_t start, uint32_t end, bool lazy);
    uint32_t max_dist_at(uint32_t pos) const;
    void insert_range(uint32_t from, uint32_t to, uint32_t end);

    // ---- optimal levels (lzham_encoder_blocks.cpp) ----
    struct Run;
    bool encode_optimal(uint32_t start, uint32_t end);
    bool encode_run(const uint32_t* starts, uint32_t blocks);
    uint32_t run_threads(uint32_t want);
    void run_worker(Run& run, uint32_t thread);
    bool try_code(Run& run, uint32_t thread);
    bool code_steps(Run& run, uint32_t thread);
    bool try_parse(Run& run, uint32_t thread);
    bool try_find(Run& run, uint32_t thread);
    bool find_step(Run& run, uint32_t role, uint32_t s);
    bool find_range(uint32_t from, uint32_t to, uint32_t end, PodArray<Match>& found, PodArray<uint32_t>& found_at);
    uint32_t nice_len() const { return std::min(cfg_.nice_len, 258u); }
    struct SliceLists
    {
        const Match* lists[kMaxThreads];
        uint32_t sizes[kMaxThreads];
    };
    ParseInput parse_input(uint32_t start, uint32_t end) const;
    bool segment_matches(Run& run, uint32_t first, uint32_t end, OptimalParser& parser, ParseInput& in, SliceLists& lists);
    bool parse_segment(Run& run, uint32_t s, OptimalParser& parser);
    void code_segment(Run& run, uint32_t s);

    // ---- stream ----
    bool flush_data(bool final);
    bool slide_window();
    bool pad_window();

    lzham_compress_params params_{};
    uint32_t dict_log2_ = 21;
    uint32_t level_ = 0;
    uint32_t block_size_ = 0;
    uint32_t helpers_ = 0; // extra threads a call may use
    LevelConfig cfg_;
    UpdateSchedule schedule_;
    bool zlib_ = true;
    bool failed_ = false;
    bool fresh_models_ = true; // no block coded since the models started afresh (read by level 4)
    bool saved_fresh_ = true;  // fresh_models_ before the current block
    bool long_stream_ = false; // a whole block was there when the first one was coded
    uint32_t short_rep_penalty_ = 0; // the level's, in a long stream whose blocks are parsed in segments

    HuffModels* huff_ = nullptr;
    HuffTable::Saved* saved_tables_ = nullptr; // the tables before the current block
    BinaryModels bin_{};
    BinaryModels saved_bin_{};
    MatchFinder mf_;
    bool mf_ready_ = false;

    // Window: history + input not coded yet; win_[0] is stream position win_base_.
    ByteBuffer win_;
    uint64_t win_base_ = 0;
    uint32_t coded_ = 0;
    uint32_t inserted_ = 0; // greedy and lazy levels: positions below this are in the match finder

    // Output not yet delivered.
    StreamBits out_;
    size_t delivered_ = 0;

    bool header_done_ = false;
    bool eof_done_ = false;
    bool flush_done_ = false;
    uint32_t adler_ = 1;

    // Current block.
    BlockWriter block_;
    LzCoder<BlockWriter> lz_;

    // Level 4's runs: per segment of the ring, its matches (per position
    // where they start, and the matches), what the table steppers record
    // per position and the slice owning each position's row, and its
    // items; per slice, the positions handed to it and their row matches;
    // a parser per thread; the models as the block being coded started.
    struct Stage
    {
        PodArray<Match> found;
        PodArray<uint32_t> found_at;
        PodArray<uint64_t> near3, near2;
        PodArray<uint8_t> owner;
        PodArray<uint64_t> items;
    };
    struct Slice
    {
        PodArray<uint32_t> positions[kRingSegments]; // handed to the slice
        PodArray<Match> rows[kRingSegments];         // their row matches
    };
    struct Ring
    {
        Stage at[kRingSegments];
    };
    Ring* ring_ = nullptr;
    Slice* slices_[kMaxThreads] = {};
    OptimalParser* parsers_[kMaxThreads] = {};
    HuffModels* start_huff_ = nullptr;
    BinaryModels start_bin_{};
    HelperPool* pool_ = nullptr; // started when a run first asks for helpers
};

} // namespace lzham
