// lzham_optimal.h: the price-driven optimal parser. It parses one segment of
// a compressed block on its own: from the models as the block starts, which
// it moves as the coder will move them for its own items, and from the LZ
// state a block starts with. Its items depend on the segment's data and
// matches and on those models only, so the segments of a block may be parsed
// on different threads at once, in any order, and give the same items.
#pragma once

#include <cstdint>

#include "lzham_block_writer.h"
#include "lzham_internal.h"
#include "lzham_lz_coder.h"
#include "lzham_match_finder.h"

namespace lzham
{

// The parser's prices are in units of 2^-kPriceBits bit.
constexpr uint32_t kPriceBits = 4;
// Slices a segment's matches may come from at most: one per thread of a
// compression call (the caller's and its helpers').
constexpr uint32_t kMaxSlices = LZHAM_MAX_HELPER_THREADS + 1;

// One item of a parse, packed: its kind, its length and its distance. A rep
// item keeps its distance, not its rep slot: the coder, whose rep distances
// may differ at the start of a segment, codes it at the slot holding that
// distance, or as a match (a one-byte rep as a literal) when none does.
struct Item
{
    enum Kind : uint32_t
    {
        kLiteral,
        kShortRep, // one byte at the distance of rep0
        kRep,      // 2 or more bytes at a rep distance
        kMatch,
    };
    static uint64_t make(Kind kind, uint32_t len, uint32_t dist) { return uint64_t(kind) | uint64_t(len) << 2 | uint64_t(dist) << 32; }
    static Kind kind(uint64_t i) { return Kind(uint32_t(i) & 3); }
    static uint32_t len(uint64_t i) { return uint32_t(i) >> 2; }
    static uint32_t dist(uint64_t i) { return uint32_t(i >> 32); }
};

// What the parse of a segment reads.
struct ParseInput
{
    const uint8_t* win = nullptr;          // the window
    uint32_t start = 0, end = 0;           // the segment, window positions
    const Match* found = nullptr;          // the matches at q: found[found_at[q - start]] up to
    const uint32_t* found_at = nullptr;    // found[found_at[q - start + 1]], lengths increasing;
    const uint8_t* owner = nullptr;        // or, when set, in the list of slice owner[q - start]:
    const Match* const* lists = nullptr;   // per position with any, {q, count} and then the
    const uint32_t* list_sizes = nullptr;  // matches, positions increasing
    const HuffModels* huff = nullptr;      // the models as the block starts (for items)
    const BinaryModels* bin = nullptr;
    uint32_t nice_len = 32;                // a match this long is taken at once
    bool pairs = false;                    // 2-byte matches are weighed
    uint32_t short_rep_penalty = 0;        // added to the price of a one-byte rep match (price units)
};

class OptimalParser
{
public:
    OptimalParser() = default;
    OptimalParser(const OptimalParser&) = delete;
    OptimalParser& operator=(const OptimalParser&) = delete;
    ~OptimalParser();

    // Parses in's segment from the coder's models and LZ state and codes it
    // into the coder (a block's first segment, whose models are the true
    // ones); false when out of memory.
    bool parse_direct(const ParseInput& in, LzCoder<BlockWriter>& coder);

    // Parses in's segment from in's models and the LZ state a block starts
    // with, and appends its items to items (they end exactly at the
    // segment's end); false when out of memory.
    bool parse_items(const ParseInput& in, PodArray<uint64_t>& items);

    // Room for a segment's matches, for a caller that gathers them.
    PodArray<Match> found;
    PodArray<uint32_t> found_at;

private:
    struct Prices;
    struct OptNode;

    template <class Sink>
    bool parse(const ParseInput& in, LzCoder<Sink>& lz, PodArray<uint64_t>* items);
    void update_prices(const HuffModels& h);

    HuffModels huff_; // the models an item parse moves
    BinaryModels bin_{};
    NoOutput none_;
    Prices* prices_ = nullptr;
    bool prices_valid_ = false;
    void* opt_ = nullptr; // nodes' steps, states and costs
    uint32_t opt_cap_ = 0;
};

} // namespace lzham
