// lzham_encoder.cpp: the LZHAM stream encoder: stream framing, window, the
// block coder and the greedy and lazy parsers (the optimal parser is in
// lzham_optimal.cpp).
#include "lzham_encoder.h"

#include <algorithm>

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
// read, and the 24 newest are searched.
//  parser                  hash  depth  nice  chain ring  hash3  pairs  fresh tables  rows
constexpr LevelConfig kLevels[LZHAM_TOTAL_COMP_LEVELS] = {
    {LevelConfig::kGreedy,  16,   2,     24,   16,         14,    0,     false,        0},   // 0 fastest
    {LevelConfig::kLazy,    17,   8,     48,   17,         14,    0,     false,        0},   // 1 faster
    {LevelConfig::kOptimal, 17,   8,     32,   18,         14,    0,     false,        0},   // 2 default
    {LevelConfig::kOptimal, 16,   12,    48,   17,         14,    0,     false,        0},   // 3 better
    {LevelConfig::kOptimal, 17,   24,    80,   18,         16,    8,     true,         16},  // 4 uber
};
static_assert(sizeof(kLevels) / sizeof(kLevels[0]) == LZHAM_TOTAL_COMP_LEVELS);

// Events of a block: bits (value << 8 | count, count 1..56) or range-coder
// bytes to place (count << 8, count field 0).
constexpr uint32_t kEventBitsMax = 56;

} // namespace

Encoder::~Encoder()
{
    destroy_object(huff_);
    mem_free(saved_tables_);
    mem_free(opt_);
    mem_free(prices_);
}

bool Encoder::configure(const lzham_compress_params& p)
{
    params_ = p;
    dict_log2_ = p.m_dict_size_log2;
    level_ = uint32_t(p.m_level);
    cfg_ = kLevels[level_];
    schedule_ = update_schedule(p.m_table_update_rate, p.m_table_max_update_interval, p.m_table_update_interval_slow_rate);
    zlib_ = (p.m_compress_flags & LZHAM_COMP_FLAG_WRITE_ZLIB_STREAM) != 0;
    block_size_ = std::min<uint32_t>(512u << 10, (1u << dict_log2_) / 8);
    if (!huff_ && !(huff_ = make_object<HuffModels>()))
    {
        return false;
    }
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
    prices_valid_ = false;
    mf_ready_ = false;
    win_.clear();
    win_base_ = 0;
    coded_ = 0;
    inserted_ = 0;
    out_.clear();
    delivered_ = 0;
    acc_ = 0;
    acc_bits_ = 0;
    header_done_ = false;
    eof_done_ = false;
    adler_ = 1;
    failed_ = false;
    return true;
}

// ---- output bits ------------------------------------------------------------

// The accumulator holds acc_bits_ (< 8 between calls) bits at its top.
inline void Encoder::out_bits(uint64_t v, uint32_t n)
{
    if (acc_bits_ + n > 64)
    {
        out_bytes();
    }
    acc_ |= v << (64 - acc_bits_ - n);
    acc_bits_ += n;
}

// Moves the accumulator's whole bytes to the output.
void Encoder::out_bytes()
{
    const uint32_t k = acc_bits_ / 8;
    // All eight bytes of the accumulator, top first; the first k are whole.
    uint8_t b[8];
    for (uint32_t i = 0; i < 8; ++i)
    {
        b[i] = uint8_t(acc_ >> (56 - 8 * i));
    }
    if (!out_.append(b, k))
    {
        oom_ = true;
    }
    acc_ = k == 8 ? 0 : acc_ << (8 * k);
    acc_bits_ -= 8 * k;
}

void Encoder::out_align()
{
    acc_bits_ = (acc_bits_ + 7) & ~7u;
    out_bytes();
    acc_ = 0;
}

// ---- block coder --------------------------------------------------------------

void Encoder::begin_block()
{
    events_.clear();
    arith_.clear();
    ebits_ = 0;
    ebits_n_ = 0;
    low_ = 0;
    range_ = 0xFFFFFFFFu;
    pending_ = 0;
    block_bits_ = 0;
    put_bits(kBlockCompressed, 2);
    push_range(4);
    // Table control: 1 restarts every table's fast adaptation, 0 changes nothing.
    put_bits(cfg_.fresh_tables ? 1 : 0, 2);
    if (cfg_.fresh_tables)
    {
        huff_->reset_update_rate();
    }
    state_ = 0;
    reps_[0] = reps_[1] = reps_[2] = reps_[3] = 1;
}

void Encoder::flush_bits()
{
    if (ebits_n_)
    {
        if (!events_.push((ebits_ << 8) | ebits_n_))
        {
            oom_ = true;
        }
        ebits_ = 0;
        ebits_n_ = 0;
    }
}

inline void Encoder::put_bits(uint32_t v, uint32_t n)
{
    if (ebits_n_ + n > kEventBitsMax)
    {
        flush_bits();
    }
    ebits_ = (ebits_ << n) | v;
    ebits_n_ += n;
    block_bits_ += n;
}

void Encoder::push_range(uint32_t k)
{
    flush_bits();
    if (!events_.push(uint64_t(k) << 8))
    {
        oom_ = true;
    }
    block_bits_ += 8 * k;
}

void Encoder::carry()
{
    for (size_t i = arith_.size(); i-- > 0;)
    {
        if (arith_[i] == 0xFF)
        {
            arith_[i] = 0;
        }
        else
        {
            ++arith_[i];
            return;
        }
    }
}

inline void Encoder::code_bit(uint32_t bit, uint16_t& p)
{
    if (pending_)
    {
        push_range(pending_);
        pending_ = 0;
    }
    const uint32_t x = p * (range_ >> kProbBits);
    if (bit == 0)
    {
        range_ = x;
        p = uint16_t(p + ((kProbOne - p) >> kProbMove));
    }
    else
    {
        const uint32_t nl = low_ + x;
        if (nl < low_)
        {
            carry();
        }
        low_ = nl;
        range_ -= x;
        p = uint16_t(p - (p >> kProbMove));
    }
    while (range_ < (1u << 24))
    {
        if (!arith_.push(uint8_t(low_ >> 24)))
        {
            oom_ = true;
        }
        low_ <<= 8;
        range_ <<= 8;
        ++pending_;
    }
}

void Encoder::finish_range()
{
    uint32_t add, len;
    if (range_ > 0x02000000u)
    {
        add = 0x01000000u;
        len = 0x00800000u;
    }
    else
    {
        add = 0x00800000u;
        len = 0x00008000u;
    }
    const uint32_t nl = low_ + add;
    if (nl < low_)
    {
        carry();
    }
    low_ = nl;
    do
    {
        if (!arith_.push(uint8_t(low_ >> 24)))
        {
            oom_ = true;
        }
        low_ <<= 8;
    } while ((len <<= 8) < 0x01000000u);
    while (arith_.size() < 4)
    {
        if (!arith_.push(0))
        {
            oom_ = true;
        }
    }
    flush_bits();
}

inline void Encoder::code_symbol(HuffTable& t, uint32_t sym)
{
    put_bits(t.code[sym], t.len[sym]);
    t.note(sym);
}

void Encoder::code_huge_length(uint32_t len)
{
    uint32_t i = 0;
    while (i < 3 && len >= kHugeLen[i + 1].base)
    {
        ++i;
    }
    // unary prefix: 0, 10, 110, 111
    static constexpr uint32_t kPrefix[4] = {0, 2, 6, 7};
    static constexpr uint32_t kPrefixLen[4] = {1, 2, 3, 3};
    put_bits(kPrefix[i], kPrefixLen[i]);
    put_bits(len - kHugeLen[i].base, kHugeLen[i].bits);
}

void Encoder::code_literal(uint32_t pos)
{
    const uint8_t* w = win_.data();
    code_bit(0, bin_.is_match[state_]);
    if (state_ < kNumLitStates)
    {
        code_symbol(huff_->lit, w[pos]);
    }
    else
    {
        code_symbol(huff_->delta_lit, w[pos] ^ w[pos - reps_[0]]);
    }
    state_ = state_after_literal(state_);
}

void Encoder::code_match(uint32_t len, uint32_t dist)
{
    const uint32_t s = state_;
    code_bit(1, bin_.is_match[s]);
    code_bit(0, bin_.is_rep[s]);
    const uint32_t slot = slot_of(dist);
    const uint32_t len_class = std::min<uint32_t>(len - 2, 7);
    code_symbol(huff_->main, 2 + 8 * (slot - 1) + len_class);
    if (len >= 9)
    {
        code_symbol(huff_->large_len[s >= kNumLitStates], std::min<uint32_t>(len - 9, kLargeLenSymbols - 1));
        if (len >= kHugeLenBase)
        {
            code_huge_length(len);
        }
    }
    const uint32_t extra = kSlots[slot].extra;
    const uint32_t v = dist - kSlots[slot].base;
    if (extra < 3)
    {
        if (extra)
        {
            put_bits(v, extra);
        }
    }
    else
    {
        if (extra > 4)
        {
            put_bits(v >> 4, extra - 4);
        }
        code_symbol(huff_->dist_lsb, v & 15);
    }
    reps_[3] = reps_[2];
    reps_[2] = reps_[1];
    reps_[1] = reps_[0];
    reps_[0] = dist;
    state_ = state_after_match(s);
}

void Encoder::code_rep(uint32_t idx, uint32_t len)
{
    const uint32_t s = state_;
    code_bit(1, bin_.is_match[s]);
    code_bit(1, bin_.is_rep[s]);
    HuffTable& rl = huff_->rep_len[s >= kNumLitStates];
    auto code_len = [&]() {
        code_symbol(rl, std::min<uint32_t>(len - 2, kRepLenSymbols - 1));
        if (len >= kHugeLenBase)
        {
            code_huge_length(len);
        }
    };
    if (idx == 0)
    {
        code_bit(1, bin_.is_rep0[s]);
        if (len == 1)
        {
            code_bit(1, bin_.is_rep0_single_byte[s]);
            state_ = state_after_short_rep(s);
            return;
        }
        code_bit(0, bin_.is_rep0_single_byte[s]);
        code_len();
        state_ = state_after_rep(s);
        return;
    }
    code_bit(0, bin_.is_rep0[s]);
    code_len();
    if (idx == 1)
    {
        code_bit(1, bin_.is_rep1[s]);
        std::swap(reps_[0], reps_[1]);
    }
    else
    {
        code_bit(0, bin_.is_rep1[s]);
        if (idx == 2)
        {
            code_bit(1, bin_.is_rep2[s]);
            const uint32_t t = reps_[2];
            reps_[2] = reps_[1];
            reps_[1] = reps_[0];
            reps_[0] = t;
        }
        else
        {
            code_bit(0, bin_.is_rep2[s]);
            const uint32_t t = reps_[3];
            reps_[3] = reps_[2];
            reps_[2] = reps_[1];
            reps_[1] = reps_[0];
            reps_[0] = t;
        }
    }
    state_ = state_after_rep(s);
}

void Encoder::code_end_of_block()
{
    code_bit(1, bin_.is_match[state_]);
    code_bit(0, bin_.is_rep[state_]);
    code_symbol(huff_->main, 0);
}

void Encoder::assemble_block()
{
    const uint8_t* a = arith_.data();
    const size_t na = arith_.size();
    size_t k = 0;
    if (!out_.reserve(out_.size() + size_t(block_bits_ / 8) + 16))
    {
        oom_ = true;
        return;
    }
    for (size_t i = 0, n = events_.size(); i < n; ++i)
    {
        const uint64_t e = events_[i];
        const uint32_t nb = uint32_t(e & 0xFF);
        if (nb)
        {
            out_bits(e >> 8, nb);
        }
        else
        {
            for (uint32_t j = 0, c = uint32_t(e >> 8); j < c; ++j, ++k)
            {
                out_bits(k < na ? a[k] : 0, 8);
            }
        }
    }
    out_align();
}

// ---- parsing ----------------------------------------------------------------

uint32_t Encoder::max_dist_at(uint32_t pos) const
{
    return std::min<uint32_t>(pos, (1u << dict_log2_) - 1);
}

void Encoder::insert_range(uint32_t from, uint32_t to, uint32_t end)
{
    const uint32_t stop = std::min(to, end >= 4 ? end - 3 : 0);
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
            const uint32_t d = reps_[i];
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
            code_rep(rep_idx, rep_len);
            insert_range(p + 1, p + rep_len, end);
            p += rep_len;
            continue;
        }
        if (m.len < 3)
        {
            if (state_ >= kNumLitStates && reps_[0] <= p && w[p] == w[p - reps_[0]])
            {
                code_rep(0, 1);
            }
            else
            {
                code_literal(p);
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
                code_literal(p);
                ++p;
                continue;
            }
        }
        code_match(m.len, m.dist);
        insert_range(p + 1, p + m.len, end);
        p += m.len;
        have_next = false;
    }
}

// ---- blocks and stream --------------------------------------------------------

bool Encoder::encode_chunk(uint32_t start, uint32_t n)
{
    for (uint32_t i = 0; i < HuffModels::kTables; ++i)
    {
        huff_->table(i)->save(saved_tables_[i]);
    }
    saved_bin_ = bin_;
    oom_ = false;
    begin_block();
    if (cfg_.parser == LevelConfig::kOptimal)
    {
        parse_optimal(start, start + n);
    }
    else
    {
        parse_greedy(start, start + n, cfg_.parser == LevelConfig::kLazy);
    }
    code_end_of_block();
    finish_range();
    if (oom_)
    {
        return false;
    }
    const uint64_t bytes = (block_bits_ + 7) / 8;
    if (bytes >= n)
    {
        for (uint32_t i = 0; i < HuffModels::kTables; ++i)
        {
            huff_->table(i)->restore(saved_tables_[i]);
        }
        bin_ = saved_bin_;
        prices_valid_ = false;
        return write_raw(start, n);
    }
    assemble_block();
    return !oom_;
}

bool Encoder::write_raw(uint32_t start, uint32_t n)
{
    while (n > 0)
    {
        const uint32_t len = std::min(n, kMaxRawBlock);
        const uint32_t n1 = len - 1;
        out_bits(kBlockRaw, 2);
        out_bits(n1, 24);
        out_bits((n1 & 0xFF) ^ ((n1 >> 8) & 0xFF) ^ ((n1 >> 16) & 0xFF), 8);
        out_align();
        if (!out_.append(win_.data() + start, len))
        {
            return false;
        }
        start += len;
        n -= len;
    }
    return !oom_;
}

bool Encoder::write_sync(uint32_t code)
{
    out_bits(kBlockSync, 2);
    out_bits(code, 2);
    out_align();
    out_bits(0, 16);
    out_bits(0xFFFF, 16);
    out_align();
    if (code == 1)
    {
        huff_->reset_update_rate();
    }
    else if (code == 2)
    {
        huff_->reset();
        bin_.reset();
    }
    return !oom_;
}

bool Encoder::write_eof()
{
    out_bits(kBlockEof, 2);
    out_align();
    out_bits(adler_ >> 16, 16);
    out_bits(adler_ & 0xFFFF, 16);
    out_align();
    eof_done_ = true;
    return !oom_;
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
            if (!mf_.init(std::min(bits, dict_log2_), cfg_.hash3_log2, cfg_.depth,
                          cfg_.pair_dist_log2 != 0 ? 1u << cfg_.pair_dist_log2 : 0, row_log2) ||
                !mf_.reserve_chain(std::min(std::min(bits + 1, cfg_.chain_log2), dict_log2_)))
            {
                return false;
            }
            mf_ready_ = true;
        }
        mf_.set_avail(uint32_t(win_.size()));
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
        const size_t n = std::min(out_.size() - delivered_, out_avail - *out_size);
        if (n)
        {
            std::memcpy(out + *out_size, out_.data() + delivered_, n);
            delivered_ += n;
            *out_size += n;
        }
        if (delivered_ == out_.size())
        {
            out_.clear();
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
            out_bits(h[0], 8);
            out_bits(h[1], 8);
            out_align();
        }
        header_done_ = true;
    }

    // Take input up to one block beyond what is coded.
    if (!slide_window())
    {
        return fail();
    }
    const size_t room = size_t(coded_) + block_size_ - win_.size();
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
