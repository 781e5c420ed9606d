// lzham_encoder.h: the LZHAM stream encoder: window and match finder, the
// per-block coder (range coder bytes placed into the bit stream as the
// decoder pulls them), greedy, lazy and price-driven optimal parsers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lzham_internal.h"
#include "lzham_match_finder.h"

namespace lzham
{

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
};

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
    // ---- block coder ----
    void begin_block();
    inline void put_bits(uint32_t v, uint32_t n);
    void flush_bits();
    void push_range(uint32_t k);
    inline void code_bit(uint32_t bit, uint16_t& p);
    void carry();
    inline void code_symbol(HuffTable& t, uint32_t sym);
    void code_huge_length(uint32_t len);
    void code_literal(uint32_t pos);
    void code_match(uint32_t len, uint32_t dist);
    void code_rep(uint32_t idx, uint32_t len);
    void code_end_of_block();
    void finish_range();
    void assemble_block();

    // ---- output bits ----
    inline void out_bits(uint64_t v, uint32_t n);
    void out_bytes();
    void out_align();

    // ---- parsing ----
    bool encode_chunk(uint32_t start, uint32_t n);
    void parse_greedy(uint32_t start, uint32_t end, bool lazy);
    void parse_optimal(uint32_t start, uint32_t end);
    uint32_t max_dist_at(uint32_t pos) const;
    void insert_range(uint32_t from, uint32_t to, uint32_t end);

    // ---- stream ----
    bool write_raw(uint32_t start, uint32_t n);
    bool write_sync(uint32_t code);
    bool write_eof();
    bool flush_data(bool final);
    bool slide_window();
    bool pad_window();

    lzham_compress_params params_{};
    uint32_t dict_log2_ = 21;
    uint32_t level_ = 0;
    uint32_t block_size_ = 0;
    LevelConfig cfg_;
    UpdateSchedule schedule_;
    bool zlib_ = true;
    bool failed_ = false;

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
    uint32_t inserted_ = 0; // positions below this are in the match finder

    // Output not yet delivered.
    ByteBuffer out_;
    size_t delivered_ = 0;
    uint64_t acc_ = 0;
    uint32_t acc_bits_ = 0;

    bool header_done_ = false;
    bool eof_done_ = false;
    bool flush_done_ = false;
    uint32_t adler_ = 1;

    // Current block.
    PodArray<uint64_t> events_;
    PodArray<uint8_t> arith_;
    uint64_t ebits_ = 0;
    uint32_t ebits_n_ = 0;
    uint32_t low_ = 0;
    uint32_t range_ = 0;
    uint32_t pending_ = 0;
    uint64_t block_bits_ = 0;
    uint32_t state_ = 0;
    uint32_t reps_[4] = {1, 1, 1, 1};
    uint32_t cur_ = 0; // window position of the next item
    bool oom_ = false;

    // Optimal parser scratch and symbol prices of the current code lengths.
    struct OptNode;
    struct Prices;

    void* opt_ = nullptr; // nodes' steps, states and costs
    uint32_t opt_cap_ = 0;
    PodArray<Match> found_;        // the block's matches, position by position
    PodArray<uint32_t> found_at_;  // where each position's matches start in found_
    Prices* prices_ = nullptr;
    bool prices_valid_ = false;
    void update_prices();

    friend struct OptimalParser;
};

} // namespace lzham
