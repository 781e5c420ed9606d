// lzham_encoder.cpp: the LZHAM stream encoder: stream framing, window, the
// blocks and the greedy and lazy parsers (the optimal levels' blocks are in
// lzham_encoder_blocks.cpp, their parser in lzham_optimal.cpp).
#include "lzham_encoder.h"

#include <algorithm>

#include "lzham_helper_pool.h"

namespace lzham
{

namespace
{

// Level 4 (the texture files' level) weighs 2-byte matches up to 256 bytes
// back and restarts the tables' adaptation every block: block-compressed
// texels repeat 2-byte colours at short block strides, and their statistics
// change from one mip level to the next. It finds 4-byte matches in hash
// rows (its hash and chain ring columns then only cap the 3-byte table): a
// row's candidates lie in two cache lines, checked before the window is
// read, and the 24 newest are searched. In a stream longer than a block,
// the blocks after the first (short) one are parsed in segments, on helper
// threads (lzham_encoder_blocks.cpp); all of a row's candidates (31, the
// slot the new position takes aside) are then searched, which, with the
// short first block, makes up for some of what the segments' parse from
// the block's first models costs. The rest is made up, and more, by a bit
// added to the price of a one-byte rep match in those blocks: priced at
// its four decisions alone, the segments' parse takes it for a literal so
// often that the models come to favour it over literals, and a photograph's
// BC1 chain grows by a fifth of a percent.
//  parser                  hash  depth  nice  chain ring  hash3  pairs  fresh tables  rows  long depth  short rep
constexpr LevelConfig kLevels[LZHAM_TOTAL_COMP_LEVELS] = {
    {LevelConfig::kGreedy,  16,   2,     24,   16,         14,    0,     false,        0,    0,          0},   // 0 fastest
    {LevelConfig::kLazy,    17,   8,     48,   17,         14,    0,     false,        0,    0,          0},   // 1 faster
    {LevelConfig::kOptimal, 17,   8,     32,   18,         14,    0,     false,        0,    0,          0},   // 2 default
    {LevelConfig::kOptimal, 16,   12,    48,   17,         14,    0,     false,        0,    0,          0},   // 3 better
    {LevelConfig::kOptimal, 17,   24,    80,   18,         16,    8,     true,         16,   31,         1u << kPriceBits},  // 4 uber
};
static_assert(sizeof(kLevels) / sizeof(kLevels[0]) == LZHAM_TOTAL_COMP_LEVELS);

// Extra threads for a helper-thread setting (-1: one fewer than the CPUs
// the process may use).
uint32_t helper_count(int32_t setting)
{
    return setting >= 0 ? uint32_t(setting) : default_helper_count();
}

} // namespace

Encoder::~Encoder()
{
    destroy_object(pool_);
    destroy_object(huff_);
    destroy_object(start_huff_);
    destroy_object(ring_);
    mem_free(saved_tables_);
    for (uint32_t i = 0; i < kMaxThreads; ++i)
    {
        destroy_object(slices_[i]);
        destroy_object(parsers_[i]);
    }
}

bool Encoder::configure(const lzham_compress_params& p)
{
    params_ = p;
    dict_log2_ = p.m_dict_size_log2;
    level_ = uint32_t(p.m_level);
    cfg_ = kLevels[level_];
    schedule_ = update_schedule(p.m_table_update_rate, p.m_table_max_update_interval, p.m_table_update_interval_slow_rate);
    zlib_ = (p.m_compress_flags & LZHAM_COMP_FLAG_WRITE_ZLIB_STREAM) != 0;
    block_size_ = std::min<uint32_t>(kMaxBlock, (1u << dict_log2_) / 8);
    helpers_ = helper_count(p.m_max_helper_threads);
    if (!huff_ && !(huff_ = make_object<HuffModels>()))
    {
        return false;
    }
    lz_.huff = huff_;
    lz_.bin = &bin_;
    lz_.sink = &block_;
    if (!saved_tables_ && !(saved_tables_ = static_cast<HuffTable::Saved*>(mem_alloc(sizeof(HuffTable::Saved) * HuffModels::kTables))))
    {
        return false;
    }
    return restart();
}

bool Encoder::restart()
{
    huff_->init(dict_log2_, schedule_, false);
    bin_.reset();
    fresh_models_ = true;
    long_stream_ = false;
    short_rep_penalty_ = 0;
    mf_ready_ = false;
    win_.clear();
    win_base_ = 0;
    coded_ = 0;
    inserted_ = 0;
    out_.clear();
    delivered_ = 0;
    header_done_ = false;
    eof_done_ = false;
    adler_ = 1;
    failed_ = false;
    return true;
}

// ---- blocks ------------------------------------------------------------------

void Encoder::begin_block()
{
    block_.begin();
    block_.bits(kBlockCompressed, 2);
    block_.range_start();
    // Table control: 1 restarts every table's fast adaptation, 0 changes nothing.
    block_.bits(cfg_.fresh_tables ? 1 : 0, 2);
    if (cfg_.fresh_tables)
    {
        huff_->reset_update_rate();
    }
    lz_.start_block();
}

// ---- parsing ----------------------------------------------------------------

uint32_t Encoder::max_dist_at(uint32_t pos) const
{
    return std::min<uint32_t>(pos, (1u << dict_log2_) - 1);
}

void Encoder::insert_range(uint32_t from, uint32_t to, uint32_t end)
{
    const uint32_t stop = std::min(to, match_limit(end));
    for (uint32_t p = std::max(from, inserted_); p < stop; ++p)
    {
        mf_.prefetch(win_.data(), p + kPrefetchAhead);
        mf_.insert(win_.data(), p);
    }
    inserted_ = std::max(inserted_, stop);
}

void Encoder::parse_greedy(uint32_t start, uint32_t end, bool lazy)
{
    const uint8_t* w = win_.data();
    uint32_t p = start;
    const uint32_t depth = cfg_.depth;
    const uint32_t nice = cfg_.nice_len;

    // Best rep match at q: (index, length).
    auto best_rep = [&](uint32_t q, uint32_t max_len, uint32_t& idx) {
        uint32_t best = 0;
        for (uint32_t i = 0; i < 4; ++i)
        {
            const uint32_t d = lz_.reps[i];
            if (d > q)
            {
                continue;
            }
            const uint32_t len = match_length(w + q, w + q - d, max_len);
            if (len > best)
            {
                best = len;
                idx = i;
            }
        }
        return best;
    };
    auto find = [&](uint32_t q) -> Match {
        const uint32_t max_len = std::min(kMaxMatchLen, end - q);
        if (q + 4 > end || q < inserted_)
        {
            return Match{0, 0};
        }
        inserted_ = q + 1;
        Match m = mf_.longest(w, q, max_len, max_dist_at(q), nice, depth);
        // A short match far away costs more than literals.
        if (m.len == 3 && m.dist >= (1u << 14))
        {
            m.len = 0;
        }
        return m;
    };

    Match next{0, 0};
    bool have_next = false;
    while (p < end)
    {
        const uint32_t max_len = std::min(kMaxMatchLen, end - p);
        uint32_t rep_idx = 0;
        const uint32_t rep_len = best_rep(p, max_len, rep_idx);
        Match m = have_next ? next : find(p);
        have_next = false;

        if (rep_len >= 2 && rep_len + 1 >= m.len)
        {
            lz_.rep(rep_idx, rep_len);
            insert_range(p + 1, p + rep_len, end);
            p += rep_len;
            continue;
        }
        if (m.len < 3)
        {
            if (lz_.state >= kNumLitStates && lz_.reps[0] <= p && w[p] == w[p - lz_.reps[0]])
            {
                lz_.rep(0, 1);
            }
            else
            {
                lz_.literal(w, p);
            }
            ++p;
            continue;
        }
        if (lazy && m.len < nice && p + 1 < end)
        {
            next = find(p + 1);
            have_next = true;
            if (next.len > m.len + (m.dist < next.dist ? 1 : 0))
            {
                lz_.literal(w, p);
                ++p;
                continue;
            }
        }
        lz_.match(m.len, m.dist);
        insert_range(p + 1, p + m.len, end);
        p += m.len;
        have_next = false;
    }
}

// ---- blocks and stream --------------------------------------------------------

// Saves the models (a block that ends up raw leaves them as they were) and
// starts a compressed block.
void Encoder::begin_chunk()
{
    for (uint32_t i = 0; i < HuffModels::kTables; ++i)
    {
        huff_->table(i)->save(saved_tables_[i]);
    }
    saved_bin_ = bin_;
    saved_fresh_ = fresh_models_;
    begin_block();
}

// Ends the block of window bytes [start, start + n) begun by begin_chunk:
// into the output, or as a raw block when it is no smaller.
bool Encoder::end_chunk(uint32_t start, uint32_t n)
{
    lz_.end_of_block();
    block_.finish();
    if (block_.failed())
    {
        return false;
    }
    const uint64_t bytes = (block_.size_bits() + 7) / 8;
    if (bytes >= n)
    {
        for (uint32_t i = 0; i < HuffModels::kTables; ++i)
        {
            huff_->table(i)->restore(saved_tables_[i]);
        }
        bin_ = saved_bin_;
        fresh_models_ = saved_fresh_;
        return write_raw(start, n);
    }
    block_.assemble(out_);
    return !out_.failed();
}

bool Encoder::encode_chunk(uint32_t start, uint32_t n)
{
    begin_chunk();
    if (cfg_.parser == LevelConfig::kOptimal)
    {
        if (!encode_optimal(start, start + n))
        {
            return false;
        }
    }
    else
    {
        parse_greedy(start, start + n, cfg_.parser == LevelConfig::kLazy);
    }
    return end_chunk(start, n);
}

bool Encoder::write_raw(uint32_t start, uint32_t n)
{
    while (n > 0)
    {
        const uint32_t len = std::min(n, kMaxRawBlock);
        const uint32_t n1 = len - 1;
        out_.put(kBlockRaw, 2);
        out_.put(n1, 24);
        out_.put((n1 & 0xFF) ^ ((n1 >> 8) & 0xFF) ^ ((n1 >> 16) & 0xFF), 8);
        out_.align();
        out_.append(win_.data() + start, len);
        start += len;
        n -= len;
    }
    return !out_.failed();
}

bool Encoder::write_sync(uint32_t code)
{
    out_.put(kBlockSync, 2);
    out_.put(code, 2);
    out_.align();
    out_.put(0, 16);
    out_.put(0xFFFF, 16);
    out_.align();
    if (code == 1)
    {
        huff_->reset_update_rate();
    }
    else if (code == 2)
    {
        huff_->reset();
        bin_.reset();
        fresh_models_ = true;
    }
    return !out_.failed();
}

bool Encoder::write_eof()
{
    out_.put(kBlockEof, 2);
    out_.align();
    out_.put(adler_ >> 16, 16);
    out_.put(adler_ & 0xFFFF, 16);
    out_.align();
    eof_done_ = true;
    return !out_.failed();
}

bool Encoder::slide_window()
{
    const uint32_t dict = 1u << dict_log2_;
    if (!mf_ready_ || coded_ <= dict + block_size_)
    {
        return true;
    }
    // Drop history beyond the dictionary, in whole units of the match finder.
    const uint32_t shift = (coded_ - dict) & ~(mf_.slide_unit() - 1);
    if (shift == 0)
    {
        return true;
    }
    std::memmove(win_.data(), win_.data() + shift, win_.size() - shift);
    win_.resize(win_.size() - shift);
    pad_window();
    win_base_ += shift;
    coded_ -= shift;
    inserted_ = inserted_ > shift ? inserted_ - shift : 0;
    mf_.slide(shift);
    return true;
}

// Zeroes kWindowPad bytes past the window's end (match lengths read whole words).
bool Encoder::pad_window()
{
    if (!win_.reserve(win_.size() + kWindowPad))
    {
        return false;
    }
    std::memset(win_.data() + win_.size(), 0, kWindowPad);
    return true;
}

// Codes whole blocks of the window, and the rest when final.
bool Encoder::flush_data(bool final)
{
    while (win_.size() - coded_ >= block_size_ || (final && win_.size() > coded_))
    {
        const uint32_t n = std::min<uint32_t>(block_size_, uint32_t(win_.size() - coded_));
        if (!mf_ready_)
        {
            // Hash heads sized by the first block (which depends on the input
            // only), so small inputs do not pay for large tables.
            uint32_t bits = 10;
            while (bits < cfg_.hash_log2 && (1u << bits) < n)
            {
                ++bits;
            }
            // Rows: a slot per position of the first block (more slots find a
            // little more, far back, but miss the caches more).
            uint32_t block_log2 = 10;
            while (block_log2 < 24 && (1u << block_log2) < n)
            {
                ++block_log2;
            }
            const uint32_t row_log2 = cfg_.row_log2 ? std::min(cfg_.row_log2, block_log2 - 5) : 0;
            // A whole block here: the stream is longer than one.
            long_stream_ = row_log2 != 0 && n == block_size_;
            short_rep_penalty_ = long_stream_ && block_size_ > kSegment ? cfg_.short_rep_penalty : 0;
            if (!mf_.init(std::min(bits, dict_log2_), cfg_.hash3_log2, long_stream_ ? cfg_.long_depth : cfg_.depth,
                          cfg_.pair_dist_log2 != 0 ? 1u << cfg_.pair_dist_log2 : 0, row_log2) ||
                !mf_.reserve_chain(std::min(std::min(bits + 1, cfg_.chain_log2), dict_log2_)))
            {
                return false;
            }
            mf_ready_ = true;
        }
        mf_.set_avail(uint32_t(win_.size()));
        if (mf_.rows())
        {
            // Every whole block there (and the rest when final) as one run.
            uint32_t starts[kMaxRunBlocks + 1];
            uint32_t blocks = 0, segments = 0, pos = coded_;
            starts[0] = pos;
            while (blocks < kMaxRunBlocks && (win_.size() - pos >= block_size_ || (final && win_.size() > pos)))
            {
                uint32_t len = std::min<uint32_t>(block_size_, uint32_t(win_.size() - pos));
                if (long_stream_ && win_base_ == 0 && pos == 0)
                {
                    len = std::min(len, kFirstBlock);
                }
                const uint32_t k = std::max(1u, (len + kSegment - 1) >> kSegmentLog2);
                if (segments + k > kMaxRunSegments)
                {
                    break;
                }
                segments += k;
                pos += len;
                starts[++blocks] = pos;
            }
            if (!encode_run(starts, blocks))
            {
                return false;
            }
            coded_ = pos;
            continue;
        }
        if (!encode_chunk(coded_, n))
        {
            return false;
        }
        coded_ += n;
    }
    return true;
}

lzham_compress_status_t Encoder::call(const uint8_t* in, size_t* in_size, uint8_t* out, size_t* out_size, lzham_flush_t flush)
{
    const size_t in_avail = *in_size;
    const size_t out_avail = *out_size;
    *in_size = 0;
    *out_size = 0;
    if (failed_)
    {
        return LZHAM_COMP_STATUS_FAILED;
    }
    if ((in_avail && !in) || (out_avail && !out))
    {
        return LZHAM_COMP_STATUS_INVALID_PARAMETER;
    }

    auto deliver = [&]() {
        ByteBuffer& bytes = out_.bytes;
        const size_t n = std::min(bytes.size() - delivered_, out_avail - *out_size);
        if (n)
        {
            std::memcpy(out + *out_size, bytes.data() + delivered_, n);
            delivered_ += n;
            *out_size += n;
        }
        if (delivered_ == bytes.size())
        {
            bytes.clear();
            delivered_ = 0;
            return true;
        }
        return false;
    };
    auto fail = [&]() {
        failed_ = true;
        return LZHAM_COMP_STATUS_FAILED;
    };

    if (!deliver())
    {
        return LZHAM_COMP_STATUS_HAS_MORE_OUTPUT;
    }
    if (eof_done_)
    {
        return in_avail ? LZHAM_COMP_STATUS_INVALID_PARAMETER : LZHAM_COMP_STATUS_SUCCESS;
    }
    if (!header_done_)
    {
        if (zlib_)
        {
            uint8_t h[2];
            zlib_header(dict_log2_, level_, h);
            out_.put(h[0], 8);
            out_.put(h[1], 8);
            out_.align();
        }
        header_done_ = true;
    }

    // Drop history beyond the dictionary, then take input up to a block
    // beyond what is coded (level 4: a run's worth).
    if (!slide_window())
    {
        return fail();
    }
    const size_t room = size_t(coded_) + (cfg_.row_log2 ? std::max(kRunBytes, block_size_) : block_size_) - win_.size();
    const size_t take = std::min(in_avail, room);
    if (take)
    {
        if (!win_.append(in, take) || !pad_window())
        {
            return fail();
        }
        adler_ = adler32(adler_, in, take);
        flush_done_ = false;
    }
    *in_size = take;
    const bool all_in = take == in_avail;
    const bool final = flush != LZHAM_NO_FLUSH && all_in;
    if (!flush_data(final))
    {
        return fail();
    }
    if (final)
    {
        bool ok = true;
        if (flush == LZHAM_FINISH)
        {
            ok = write_eof();
        }
        else if (!flush_done_)
        {
            ok = write_sync(flush == LZHAM_FULL_FLUSH ? 2 : flush == LZHAM_TABLE_FLUSH ? 1 : 3);
            flush_done_ = true;
        }
        if (!ok)
        {
            return fail();
        }
    }
    if (!deliver())
    {
        return LZHAM_COMP_STATUS_HAS_MORE_OUTPUT;
    }
    if (eof_done_)
    {
        return LZHAM_COMP_STATUS_SUCCESS;
    }
    return all_in ? LZHAM_COMP_STATUS_NEEDS_MORE_INPUT : LZHAM_COMP_STATUS_NOT_FINISHED;
}

} // namespace lzham

// ---- C interface ----------------------------------------------------------------

namespace
{

bool comp_params_ok(const lzham_compress_params* p)
{
    return p && p->m_struct_size == sizeof(lzham_compress_params) && p->m_dict_size_log2 >= lzham::kMinDictLog2 &&
           p->m_dict_size_log2 <= lzham::kMaxDictLog2 && uint32_t(p->m_level) < LZHAM_TOTAL_COMP_LEVELS &&
           p->m_num_seed_bytes == 0 && p->m_max_helper_threads >= -1 && p->m_max_helper_threads <= LZHAM_MAX_HELPER_THREADS &&
           p->m_table_update_rate <= LZHAM_FASTEST_TABLE_UPDATE_RATE;
}

} // namespace

extern "C" lzham_compress_state_ptr lzham_lib_compress_init(const lzham_compress_params* pParams)
{
    if (!comp_params_ok(pParams))
    {
        return nullptr;
    }
    lzham::Encoder* e = lzham::make_object<lzham::Encoder>();
    if (!e)
    {
        return nullptr;
    }
    if (!e->configure(*pParams))
    {
        lzham::destroy_object(e);
        return nullptr;
    }
    return e;
}

extern "C" lzham_compress_state_ptr lzham_lib_compress_reinit(lzham_compress_state_ptr pState)
{
    if (!pState)
    {
        return nullptr;
    }
    lzham::Encoder* e = static_cast<lzham::Encoder*>(pState);
    return e->restart() ? e : nullptr;
}

extern "C" lzham_uint32 lzham_lib_compress_deinit(lzham_compress_state_ptr pState)
{
    if (!pState)
    {
        return 0;
    }
    lzham::Encoder* e = static_cast<lzham::Encoder*>(pState);
    const uint32_t a = e->adler();
    lzham::destroy_object(e);
    return a;
}

extern "C" lzham_compress_status_t lzham_lib_compress2(lzham_compress_state_ptr pState, const lzham_uint8* pIn_buf, size_t* pIn_buf_size,
                                                       lzham_uint8* pOut_buf, size_t* pOut_buf_size, lzham_flush_t flush_type)
{
    if (!pState || !pIn_buf_size || !pOut_buf_size)
    {
        return LZHAM_COMP_STATUS_INVALID_PARAMETER;
    }
    switch (flush_type)
    {
    case LZHAM_NO_FLUSH:
    case LZHAM_SYNC_FLUSH:
    case LZHAM_FULL_FLUSH:
    case LZHAM_FINISH:
    case LZHAM_TABLE_FLUSH:
        break;
    default:
        return LZHAM_COMP_STATUS_INVALID_PARAMETER;
    }
    return static_cast<lzham::Encoder*>(pState)->call(pIn_buf, pIn_buf_size, pOut_buf, pOut_buf_size, flush_type);
}

extern "C" lzham_compress_status_t lzham_lib_compress(lzham_compress_state_ptr pState, const lzham_uint8* pIn_buf, size_t* pIn_buf_size,
                                                      lzham_uint8* pOut_buf, size_t* pOut_buf_size, lzham_bool no_more_input_bytes_flag)
{
    return lzham_lib_compress2(pState, pIn_buf, pIn_buf_size, pOut_buf, pOut_buf_size, no_more_input_bytes_flag ? LZHAM_FINISH : LZHAM_NO_FLUSH);
}

extern "C" lzham_compress_status_t lzham_lib_compress_memory(const lzham_compress_params* pParams, lzham_uint8* pDst_buf, size_t* pDst_len,
                                                             const lzham_uint8* pSrc_buf, size_t src_len, lzham_uint32* pAdler32)
{
    if (!pParams || !pDst_len || (src_len && !pSrc_buf))
    {
        return LZHAM_COMP_STATUS_INVALID_PARAMETER;
    }
    lzham_compress_state_ptr s = lzham_lib_compress_init(pParams);
    if (!s)
    {
        return LZHAM_COMP_STATUS_INVALID_PARAMETER;
    }
    const size_t dst_cap = *pDst_len;
    size_t in_done = 0;
    size_t out_done = 0;
    lzham_compress_status_t st;
    do
    {
        size_t in_len = src_len - in_done;
        size_t out_len = dst_cap - out_done;
        st = lzham_lib_compress2(s, pSrc_buf + in_done, &in_len, pDst_buf + out_done, &out_len, LZHAM_FINISH);
        in_done += in_len;
        out_done += out_len;
        if (st == LZHAM_COMP_STATUS_HAS_MORE_OUTPUT && out_done == dst_cap)
        {
            st = LZHAM_COMP_STATUS_OUTPUT_BUF_TOO_SMALL;
            break;
        }
    } while (st < LZHAM_COMP_STATUS_SUCCESS);
    const uint32_t a = lzham_lib_compress_deinit(s);
    if (pAdler32)
    {
        *pAdler32 = a;
    }
    *pDst_len = out_done;
    return st;
}
