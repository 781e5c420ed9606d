// lzham_decompress.cpp: the LZHAM stream decoder. Blocks are decoded one at a
// time by a table-driven loop; unbuffered mode writes straight into the
// caller's buffer, buffered mode into a window that keeps the dictionary.
// Input that arrives in chunks is collected and a block whose input is not
// complete yet is decoded again from a snapshot of the models once more
// input is there.
#include "lzham_internal.h"

#include <algorithm>

namespace lzham
{
namespace
{

// Largest output one block may produce in buffered mode beyond the dictionary.
constexpr size_t kMaxBufferedBlockOutput = size_t(1) << 26;

// Reads 8 bytes with memcpy, so p needs no alignment. The byte swap puts the first input byte in
// the top eight bits on a little-endian host, which matches the MSB-first reader.
inline uint64_t load_be64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// MSB-first bit reader over [begin, end); missing bits past the end read as zero.
struct BitReader
{
    // begin is kept so consumed_bits can measure from the start of the input, and so raw blocks
    // can restart the reader at a byte offset.
    const uint8_t* begin = nullptr;
    const uint8_t* p = nullptr;
    const uint8_t* end = nullptr;
    uint64_t buf = 0;     // next bit in bit 63
    uint32_t count = 0;   // valid bits in buf
    size_t zero_bytes = 0; // zero bytes appended past the end

    // at is a byte offset from b. The reader starts empty and byte aligned, so the next get reads
    // from b[at].
    void start(const uint8_t* b, const uint8_t* e, size_t at)
    {
        begin = b;
        end = e;
        p = b + at;
        buf = 0;
        count = 0;
        zero_bytes = 0;
    }

    // Adds whole bytes until more than 56 bits are held, so a get of up to 32 bits is covered.
    // Past the end it shifts in zero bytes and counts them, which lets past_end tell real bits
    // from added ones.
    void refill_slow()
    {
        while (count <= 56)
        {
            uint64_t byte = 0;
            if (p < end)
            {
                byte = *p++;
            }
            else
            {
                ++zero_bytes;
            }
            // The new byte goes just below the count bits already held at the top. With count 10
            // it lands in bits 53..46.
            buf |= byte << (56 - count);
            count += 8;
        }
    }

    inline void refill();

    // Refills only when fewer than n bits are held. Either refill path leaves at least 56 bits.
    inline void ensure(uint32_t n)
    {
        if (count < n)
        {
            refill();
        }
    }

    // n in 1..32.
    inline uint32_t get(uint32_t n)
    {
        // Refilling to 32 bits means any n up to 32 is available. n must not be 0, because a
        // 64-bit shift is undefined; get_n covers that case.
        ensure(32);
        const uint32_t v = uint32_t(buf >> (64 - n));
        buf <<= n;
        count -= n;
        return v;
    }

    inline uint32_t get_n(uint32_t n) { return n ? get(n) : 0; }

    // Bits consumed since begin (zero bits past the end included).
    size_t consumed_bits() const { return (size_t(p - begin) + zero_bytes) * 8 - count; }
    // True once at least one bit from the added zero bytes has been handed out. The zero_bytes*8
    // added bits sit at the bottom of buf, so they are all unread while count covers them. With
    // zero_bytes=1, count 8 gives false and count 7 gives true.
    bool past_end() const { return zero_bytes * 8 > count; }

    // Bytes are loaded whole, so count mod 8 is the number of bits left in a partly read byte.
    // Dropping them puts the next get on a byte boundary.
    void align()
    {
        const uint32_t r = count & 7;
        buf <<= r;
        count -= r;
    }
};

// The slow refill works on a copy, so a reader kept in registers stays there.
__attribute__((noinline)) BitReader refill_copy(BitReader b)
{
    b.refill_slow();
    return b;
}

inline void BitReader::refill()
{
    if (end - p >= 8)
    {
        // All 64 loaded bits are OR-ed in below the held bits, but only the bytes that fit
        // completely are counted. p advances only past those, so the byte that fit partly is
        // loaded again on the next refill. For example, count 10 gives p += 6 and count 10|56 =
        // 58.
        buf |= load_be64(p) >> count;
        p += (63 - count) >> 3;
        count |= 56;
    }
    else
    {
        *this = refill_copy(*this);
    }
}

// Peeks kMaxCodeLen bits without consuming them. The top kLookupBits bits index lookup, where a
// nonzero entry packs the code length in its high 16 bits and the symbol in its low 16. A zero
// entry sends the search to longer codes: L grows while peek reaches limit[L], then the L-bit code
// plus offset[L] indexes sorted. Only the L bits of the found code are consumed.
inline uint32_t decode_symbol(BitReader& br, const HuffTable& t)
{
    br.ensure(kMaxCodeLen);
    const uint32_t peek = uint32_t(br.buf >> (64 - kMaxCodeLen));
    const uint32_t e = t.lookup[peek >> (kMaxCodeLen - kLookupBits)];
    uint32_t L;
    uint32_t sym;
    if (e)
    {
        L = e >> 16;
        sym = e & 0xFFFF;
    }
    else
    {
        L = kLookupBits + 1;
        while (peek >= t.limit[L])
        {
            ++L;
        }
        if (L > kMaxCodeLen)
        {
            // Returns the all-ones value without consuming bits. The main-table caller rejects it
            // through its sym >= n check.
            return 0xFFFFFFFFu; // cannot happen for complete codes
        }
        sym = t.sorted[int32_t(peek >> (kMaxCodeLen - L)) + t.offset[L]];
    }
    br.buf <<= L;
    br.count -= L;
    return sym;
}

enum class BlockResult
{
    kNext,       // block decoded, more follow
    kEof,        // trailer read
    kSyncStop,   // sync block that returns to the caller
    kNeedInput,  // ran past the end of the input
    kOutFull,    // the output buffer is too small for this block
    kFailed,     // status holds the failure
};

// Per-stream state shared across calls to lzham_lib_decompress: the adaptive models, the output
// target, the collected input and the model snapshot used to decode a block again.
struct Decoder
{
    lzham_decompress_params params{};
    uint32_t dict_log2 = 0;
    UpdateSchedule schedule;
    // In unbuffered mode, call writes straight into the caller's buffer, and that buffer must be
    // the same on every call.
    bool unbuffered = false;
    bool read_zlib = false;

    HuffModels huff;
    BinaryModels bin;

    // kHeader is used only when a zlib stream is read. kDone is set once the trailer checks out.
    enum class Phase
    {
        kHeader,
        kBlocks,
        kDone
    };
    Phase phase = Phase::kHeader;
    // Once finished is set, call returns final_status again without decoding.
    lzham_decompress_status_t final_status = LZHAM_DECOMP_STATUS_NOT_FINISHED;
    bool finished = false;
    // The running Adler-32 starts at 1 and is updated only after a block is known to be complete.
    // It is compared with the trailer and returned by deinit.
    uint32_t adler = 1;

    // Unbuffered output.
    uint8_t* ub_out = nullptr;
    size_t ub_cap = 0;
    // ub_pos counts all bytes written to ub_out so far, and call reports it as the output size.
    size_t ub_pos = 0;

    // Buffered output: window holds history + undelivered bytes.
    ByteBuffer window;
    size_t win_pos = 0;   // decoded bytes in window
    size_t win_flush = 0; // bytes of window handed to the caller

    // Input collected across calls; a block that ran out of input is tried
    // again once the collected input has doubled (or is final).
    ByteBuffer pending;
    // Pending size at which the next call decodes again; 0 lets the next call decode at once.
    size_t retry_at = 0;

    // Snapshot of the models before a block that may be decoded again.
    // Taken right before a block that changes the models, when that block
    // may have to be decoded again.
    struct Snapshot
    {
        HuffTable::Saved tables[HuffModels::kTables];
        BinaryModels bin;
        // Cleared before each block, so restore only copies models back when the block changed
        // them (compressed or sync). Raw and trailer blocks skip the copy.
        bool taken;
    };
    // Allocated on first need and reused for later blocks and reinit; the destructor frees it.
    Snapshot* saved = nullptr;
    // False only on a final call in unbuffered mode. There a block that runs short fails at once
    // and is never decoded again.
    bool want_snapshot = false;

    void take_snapshot()
    {
        if (want_snapshot)
        {
            for (uint32_t i = 0; i < HuffModels::kTables; ++i)
            {
                huff.table(i)->save(saved->tables[i]);
            }
            saved->bin = bin;
            saved->taken = true;
        }
    }

    // Set by the decode functions when they fail, and reset by run before each block.
    lzham_decompress_status_t status = LZHAM_DECOMP_STATUS_NOT_FINISHED;

    ~Decoder() { destroy_object(saved); }

    // Resets all stream state so reinit can reuse the object; the snapshot allocation is kept.
    // Blocks start at once unless a zlib header is expected.
    bool configure(const lzham_decompress_params& p)
    {
        params = p;
        dict_log2 = p.m_dict_size_log2;
        schedule = update_schedule(p.m_table_update_rate, p.m_table_max_update_interval, p.m_table_update_interval_slow_rate);
        unbuffered = (p.m_decompress_flags & LZHAM_DECOMP_FLAG_OUTPUT_UNBUFFERED) != 0;
        read_zlib = (p.m_decompress_flags & LZHAM_DECOMP_FLAG_READ_ZLIB_STREAM) != 0;
        huff.init(dict_log2, schedule, true);
        bin.reset();
        phase = read_zlib ? Phase::kHeader : Phase::kBlocks;
        finished = false;
        final_status = LZHAM_DECOMP_STATUS_NOT_FINISHED;
        adler = 1;
        ub_out = nullptr;
        ub_cap = 0;
        ub_pos = 0;
        window.clear();
        win_pos = 0;
        win_flush = 0;
        pending.clear();
        retry_at = 0;
        return true;
    }

    BlockResult decode_compressed(BitReader& br, uint8_t* out, size_t cap, size_t& pos_io);
    BlockResult decode_block(BitReader& br, uint8_t* out, size_t cap, size_t& pos);
    lzham_decompress_status_t run(const uint8_t* in, size_t in_size, bool final, size_t& in_used);
    lzham_decompress_status_t call(const uint8_t* in, size_t* in_size, uint8_t* out, size_t* out_size, bool final);
};

// Requires the struct size to match and the dictionary size to be in range. Seed bytes must be
// zero, matching the refusal of a zlib preset dictionary in run.
bool params_ok(const lzham_decompress_params* p)
{
    return p && p->m_struct_size == sizeof(lzham_decompress_params) && p->m_dict_size_log2 >= kMinDictLog2 &&
           p->m_dict_size_log2 <= kMaxDictLog2 && p->m_num_seed_bytes == 0;
}

// Copies a match of len bytes from dist back; the caller has checked bounds.
inline void copy_match(uint8_t* out, size_t pos, size_t cap, uint32_t dist, uint32_t len)
{
    uint8_t* d = out + pos;
    const uint8_t* s = d - dist;
    if (dist >= 8 && cap - pos >= size_t(len) + 8)
    {
        uint8_t* const e = d + len;
        do
        {
            std::memcpy(d, s, 8);
            d += 8;
            s += 8;
        } while (d < e);
        return;
    }
    if (dist == 1)
    {
        std::memset(d, *s, len);
        return;
    }
    for (uint32_t i = 0; i < len; ++i)
    {
        d[i] = s[i];
    }
}

// Binary flags are decoded with a range decoder and symbols with Huffman tables, both reading one
// bit stream. The range decoder's value is primed with 4 bytes. A 2-bit control then leaves the
// models alone (0), resets only the update rate (1) or resets all models (2).
BlockResult Decoder::decode_compressed(BitReader& br_io, uint8_t* out, size_t cap, size_t& pos_io)
{
    BitReader br = br_io; // a local copy the compiler can keep in registers
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
    {
        value = (value << 8) | br.get(8);
    }
    uint32_t length = 0xFFFFFFFFu;
    const uint32_t ctl = br.get(2);
    if (ctl == 1)
    {
        huff.reset_update_rate();
    }
    else if (ctl == 2)
    {
        huff.reset();
        bin.reset();
    }

    // Repeat distances and state start fresh in each block, so the first match of a block cannot
    // use an earlier block's distance.
    uint32_t rep0 = 1, rep1 = 1, rep2 = 1, rep3 = 1;
    uint32_t state = 0;
    size_t pos = pos_io;

    // Pulls a byte whenever length drops below 2^24. The split point x scales the 0-probability p
    // by length. After a 0, p moves toward kProbOne by the gap shifted right by kProbMove; after a
    // 1, p shrinks by p shifted right by kProbMove.
    auto bit = [&](uint16_t& p) -> uint32_t {
        while (length < (1u << 24))
        {
            value = (value << 8) | br.get(8);
            length <<= 8;
        }
        const uint32_t x = p * (length >> kProbBits);
        if (value < x)
        {
            length = x;
            p = uint16_t(p + ((kProbOne - p) >> kProbMove));
            return 0;
        }
        value -= x;
        length -= x;
        p = uint16_t(p - (p >> kProbMove));
        return 1;
    };

    // A unary prefix of up to three 1 bits picks one of four kHugeLen entries, and that entry's
    // bit count of extra bits is added to its base. For example, bits 1,0 give i=1.
    auto huge_length = [&]() -> uint32_t {
        uint32_t i = 0;
        while (i < 3 && br.get(1) == 1)
        {
            ++i;
        }
        return kHugeLen[i].base + br.get(kHugeLen[i].bits);
    };

    for (;;)
    {
        // Checks the counter first as a cheap test. Once added zero bits have been read, the rest
        // of the block cannot be trusted, so it stops and run decodes the block again later.
        if (br.zero_bytes && br.past_end())
        {
            pos_io = pos;
            br_io = br;
            return BlockResult::kNeedInput;
        }
        if (bit(bin.is_match[state]) == 0)
        {
            uint32_t c;
            // Literal states use the plain literal table. After a match the symbol is XOR-ed with
            // the byte rep0 back, which needs rep0 within the output.
            if (state < kNumLitStates)
            {
                c = decode_symbol(br, huff.lit);
                huff.lit.note(c);
            }
            else
            {
                c = decode_symbol(br, huff.delta_lit);
                huff.delta_lit.note(c);
                if (rep0 > pos)
                {
                    status = LZHAM_DECOMP_STATUS_FAILED_BAD_CODE;
                    br_io = br;
                    return BlockResult::kFailed;
                }
                c ^= out[pos - rep0];
            }
            // Capacity is checked before each literal store. Returning kOutFull lets buffered mode
            // grow the window and decode the block again.
            if (pos >= cap)
            {
                pos_io = pos;
                status = LZHAM_DECOMP_STATUS_FAILED_DEST_BUF_TOO_SMALL;
                br_io = br;
                return BlockResult::kOutFull;
            }
            out[pos++] = uint8_t(c);
            state = state_after_literal(state);
            continue;
        }

        uint32_t len;
        if (bit(bin.is_rep[state]))
        {
            // Index 0 serves literal states and index 1 match states.
            HuffTable& rl = huff.rep_len[state >= kNumLitStates];
            if (bit(bin.is_rep0[state]))
            {
                if (bit(bin.is_rep0_single_byte[state]))
                {
                    len = 1;
                    state = state_after_short_rep(state);
                }
                else
                {
                    const uint32_t sym = decode_symbol(br, rl);
                    rl.note(sym);
                    // Symbols encode lengths from 2 up. Reaching kHugeLenBase switches to the
                    // longer huge_length encoding.
                    len = sym + 2;
                    if (len == kHugeLenBase)
                    {
                        len = huge_length();
                    }
                    state = state_after_rep(state);
                }
            }
            else
            {
                const uint32_t sym = decode_symbol(br, rl);
                rl.note(sym);
                len = sym + 2;
                if (len == kHugeLenBase)
                {
                    len = huge_length();
                }
                // Each choice moves the chosen distance to rep0 and shifts the ones in front of it
                // down one place, keeping the order of the others.
                if (bit(bin.is_rep1[state]))
                {
                    std::swap(rep0, rep1);
                }
                else if (bit(bin.is_rep2[state]))
                {
                    const uint32_t t = rep2;
                    rep2 = rep1;
                    rep1 = rep0;
                    rep0 = t;
                }
                else
                {
                    const uint32_t t = rep3;
                    rep3 = rep2;
                    rep2 = rep1;
                    rep1 = rep0;
                    rep0 = t;
                }
                state = state_after_rep(state);
            }
        }
        else
        {
            const uint32_t sym = decode_symbol(br, huff.main);
            // Also catches the all-ones value from decode_symbol.
            if (sym >= huff.main.n)
            {
                status = LZHAM_DECOMP_STATUS_FAILED_BAD_CODE;
                br_io = br;
                return BlockResult::kFailed;
            }
            huff.main.note(sym);
            // Symbol 0 ends the block. Symbol 1 resets the repeat distances and state without
            // ending it.
            if (sym < 2)
            {
                if (sym == 0)
                {
                    break; // end of block
                }
                rep0 = rep1 = rep2 = rep3 = 1;
                state = 0;
                continue;
            }
            // The low 3 bits give a length of 2..9 and the rest give the distance slot, starting
            // at 1. For example, sym 21 gives m 19, len 5 and slot 3.
            const uint32_t m = sym - 2;
            len = (m & 7) + 2;
            const uint32_t slot = (m >> 3) + 1;
            // Length 9 is an escape: large_len adds to 9 and can escape again to huge_length.
            if (len == 9)
            {
                HuffTable& ll = huff.large_len[state >= kNumLitStates];
                const uint32_t e = decode_symbol(br, ll);
                ll.note(e);
                len = 9 + e;
                if (len == kHugeLenBase)
                {
                    len = huge_length();
                }
            }
            const uint32_t extra = kSlots[slot].extra;
            uint32_t dist = kSlots[slot].base;
            // Slots with fewer than 3 extra bits read them raw. Larger slots read extra-4 raw high
            // bits and take the low 4 bits from dist_lsb. For example, extra 6 gives dist = base +
            // hi*16 + lo.
            if (extra < 3)
            {
                dist += br.get_n(extra);
            }
            else
            {
                const uint32_t hi = extra > 4 ? br.get(extra - 4) : 0;
                const uint32_t lo = decode_symbol(br, huff.dist_lsb);
                huff.dist_lsb.note(lo);
                dist += (hi << 4) + lo;
            }
            // A new distance becomes rep0 and the oldest one, rep3, drops out.
            rep3 = rep2;
            rep2 = rep1;
            rep1 = rep0;
            rep0 = dist;
            state = state_after_match(state);
        }

        // Every match kind copies from rep0 back, so rep0 must not point before the start of out.
        if (rep0 > pos)
        {
            status = LZHAM_DECOMP_STATUS_FAILED_BAD_CODE;
            br_io = br;
            return BlockResult::kFailed;
        }
        if (len > cap - pos)
        {
            pos_io = pos;
            status = LZHAM_DECOMP_STATUS_FAILED_BAD_CODE;
            br_io = br;
            return BlockResult::kOutFull;
        }
        // Copies after the len check; the fast path's 8-byte overrun is guarded inside copy_match.
        copy_match(out, pos, cap, rep0, len);
        pos += len;
    }

    // Blocks end on a byte boundary, which the next block's 2-bit type and the raw and sync
    // headers rely on.
    br.align();
    br_io = br;
    pos_io = pos;
    return BlockResult::kNext;
}

// Reads a 2-bit block type and updates adler only for blocks that produce output. A result of
// kNeedInput leaves the caller to roll back what was changed.
BlockResult Decoder::decode_block(BitReader& br, uint8_t* out, size_t cap, size_t& pos)
{
    const uint32_t type = br.get(2);
    switch (type)
    {
    case kBlockCompressed: {
        // Taken before any model change, so a block that runs short can be decoded again from the
        // same model state.
        take_snapshot();
        const size_t start = pos;
        const BlockResult r = decode_compressed(br, out, cap, pos);
        if (r != BlockResult::kNext)
        {
            return r;
        }
        // Even a block that ended normally may have used added zero bits. It counts as incomplete,
        // and adler is not updated.
        if (br.past_end())
        {
            return BlockResult::kNeedInput;
        }
        adler = adler32(adler, out + start, pos - start);
        return BlockResult::kNext;
    }
    case kBlockRaw: {
        // The 24-bit field holds the length minus 1, so a block carries 1 to 2^24 bytes. The check
        // byte is the XOR of its three bytes; for example, 0x010203 needs check 0x00.
        const uint32_t n1 = br.get(24);
        const uint32_t check = br.get(8);
        br.align();
        if (br.past_end())
        {
            return BlockResult::kNeedInput;
        }
        if (check != ((n1 & 0xFF) ^ ((n1 >> 8) & 0xFF) ^ ((n1 >> 16) & 0xFF)))
        {
            status = LZHAM_DECOMP_STATUS_FAILED_BAD_RAW_BLOCK;
            return BlockResult::kFailed;
        }
        const size_t n = size_t(n1) + 1;
        // The reader is aligned here, so consumed_bits divides exactly. The raw bytes are copied
        // straight from the input rather than through buf.
        const size_t at = br.consumed_bits() / 8;
        const size_t avail = size_t(br.end - br.begin) - at;
        if (avail < n)
        {
            status = LZHAM_DECOMP_STATUS_FAILED_EXPECTED_MORE_RAW_BYTES;
            return BlockResult::kNeedInput;
        }
        if (cap - pos < n)
        {
            status = LZHAM_DECOMP_STATUS_FAILED_DEST_BUF_TOO_SMALL;
            return BlockResult::kOutFull;
        }
        std::memcpy(out + pos, br.begin + at, n);
        adler = adler32(adler, out + pos, n);
        pos += n;
        // Restarts the reader after the raw bytes, dropping buffered bits that were raw data.
        br.start(br.begin, br.end, at + n);
        return BlockResult::kNext;
    }
    case kBlockSync: {
        // The snapshot is needed because code 2 resets the models. After the code, an aligned
        // 0x0000, 0xFFFF marker must follow. Codes 2 and 3 return control to the caller; codes 0
        // and 1 continue with the next block.
        take_snapshot();
        const uint32_t code = br.get(2);
        br.align();
        const uint32_t a = br.get(16);
        const uint32_t b = br.get(16);
        if (br.past_end())
        {
            return BlockResult::kNeedInput;
        }
        if (a != 0 || b != 0xFFFF)
        {
            status = LZHAM_DECOMP_STATUS_FAILED_BAD_SYNC_BLOCK;
            return BlockResult::kFailed;
        }
        if (code == 1)
        {
            huff.reset_update_rate();
        }
        else if (code == 2)
        {
            huff.reset();
            bin.reset();
        }
        return code >= 2 ? BlockResult::kSyncStop : BlockResult::kNext;
    }
    // The trailer holds the Adler-32 of all output as two 16-bit halves, high half first.
    default: {
        br.align();
        const uint32_t hi = br.get(16);
        const uint32_t lo = br.get(16);
        if (br.past_end())
        {
            return BlockResult::kNeedInput;
        }
        if (((hi << 16) | lo) != adler)
        {
            status = LZHAM_DECOMP_STATUS_FAILED_ADLER32;
            return BlockResult::kFailed;
        }
        return BlockResult::kEof;
    }
    }
}

// Decodes from in[0..in_size); in_used returns the bytes of complete units
// (header, blocks) consumed. Sets status; returns it.
lzham_decompress_status_t Decoder::run(const uint8_t* in, size_t in_size, bool final, size_t& in_used)
{
    in_used = 0;
    if (phase == Phase::kHeader)
    {
        // zlib header check: CMF*256+FLG must be a multiple of 31, and the low nibble of CMF must
        // be kZlibMethod. The FDICT bit (0x20) asks for a preset dictionary, which is refused.
        if (in_size < 2)
        {
            return final ? LZHAM_DECOMP_STATUS_FAILED_EXPECTED_MORE_RAW_BYTES : LZHAM_DECOMP_STATUS_NEEDS_MORE_INPUT;
        }
        const uint32_t cmf = in[0];
        const uint32_t flg = in[1];
        if ((cmf * 256 + flg) % 31 != 0 || (cmf & 15) != kZlibMethod)
        {
            return LZHAM_DECOMP_STATUS_FAILED_BAD_ZLIB_HEADER;
        }
        if (flg & 0x20)
        {
            return LZHAM_DECOMP_STATUS_FAILED_NEED_SEED_BYTES;
        }
        in_used = 2;
        phase = Phase::kBlocks;
    }

    BitReader br;
    for (;;)
    {
        // The reader is restarted at in_used for each block. in_used moves only after a complete
        // block, so a block that runs short is decoded again from its first byte.
        br.start(in, in + in_size, in_used);
        uint8_t* out;
        size_t cap;
        size_t* pos;
        if (unbuffered)
        {
            out = ub_out;
            cap = ub_cap;
            pos = &ub_pos;
        }
        else
        {
            // Keep the dictionary; drop history that is delivered and out of reach.
            const size_t dict = size_t(1) << dict_log2;
            // Compaction happens only when everything is delivered and the window exceeds 1.5
            // dictionaries. It keeps the last dictionary's worth as match history. For example,
            // with a dict of 65536 and win_pos 100000 (over 98304), it drops 34464 bytes.
            if (win_flush == win_pos && win_pos > dict + dict / 2)
            {
                const size_t drop = win_pos - dict;
                std::memmove(window.data(), window.data() + drop, dict);
                win_pos = dict;
                win_flush = dict;
            }
            // Guarantees at least 64 KiB free before each block, growing to the larger of what is
            // needed and double the current size.
            if (window.size() < win_pos + 65536 && !window.resize(std::max(win_pos + 65536, window.size() * 2)))
            {
                return LZHAM_DECOMP_STATUS_FAILED_INITIALIZING;
            }
            out = window.data();
            cap = window.size();
            pos = &win_pos;
        }

        want_snapshot = !final || !unbuffered;
        if (want_snapshot)
        {
            if (!saved && !(saved = make_object<Snapshot>()))
            {
                return LZHAM_DECOMP_STATUS_FAILED_INITIALIZING;
            }
            saved->taken = false;
        }
        const size_t start_pos = *pos;
        const uint32_t start_adler = adler;
        status = LZHAM_DECOMP_STATUS_NOT_FINISHED;
        BlockResult r = decode_block(br, out, cap, *pos);
        // A failure after reading added zero bits comes from decoding those zeros, so it is
        // treated as missing input.
        if ((r == BlockResult::kFailed || r == BlockResult::kOutFull) && br.past_end())
        {
            r = BlockResult::kNeedInput; // zero bits past the end led it astray
        }
        // Rolls back the models (if a snapshot was taken), the output position and adler, so the
        // block can be decoded again. Bytes written past start_pos are overwritten then.
        auto restore = [&]() {
            if (saved->taken)
            {
                for (uint32_t i = 0; i < HuffModels::kTables; ++i)
                {
                    huff.table(i)->restore(saved->tables[i]);
                }
                bin = saved->bin;
            }
            *pos = start_pos;
            adler = start_adler;
        };

        switch (r)
        {
        case BlockResult::kNext:
        case BlockResult::kSyncStop:
        case BlockResult::kEof:
            // The only place in_used advances, covering the header plus the byte-aligned blocks
            // that have been consumed.
            in_used = br.consumed_bits() / 8;
            if (r == BlockResult::kEof)
            {
                phase = Phase::kDone;
                return LZHAM_DECOMP_STATUS_SUCCESS;
            }
            if (r == BlockResult::kSyncStop)
            {
                return LZHAM_DECOMP_STATUS_NOT_FINISHED;
            }
            // Once 64 KiB is waiting, it returns so call can hand the output out before the window
            // grows further.
            if (!unbuffered && win_pos - win_flush >= 65536)
            {
                return LZHAM_DECOMP_STATUS_HAS_MORE_OUTPUT;
            }
            continue;
        case BlockResult::kNeedInput:
            // On a final call there is no more input to wait for, so a short block is a failure.
            if (final)
            {
                return LZHAM_DECOMP_STATUS_FAILED_EXPECTED_MORE_RAW_BYTES;
            }
            restore();
            return LZHAM_DECOMP_STATUS_NEEDS_MORE_INPUT;
        case BlockResult::kOutFull:
            // Unbuffered output cannot grow, so the block's status is returned without a retry.
            if (unbuffered)
            {
                return status;
            }
            restore();
            // Refuses to grow once the free space already reaches kMaxBufferedBlockOutput.
            // Otherwise the window doubles and the same block is decoded again from in_used.
            if (window.size() - win_pos >= kMaxBufferedBlockOutput)
            {
                return LZHAM_DECOMP_STATUS_FAILED_DEST_BUF_TOO_SMALL;
            }
            if (!window.resize(window.size() * 2))
            {
                return LZHAM_DECOMP_STATUS_FAILED_INITIALIZING;
            }
            continue;
        case BlockResult::kFailed:
            return status;
        }
    }
}

lzham_decompress_status_t Decoder::call(const uint8_t* in, size_t* in_size, uint8_t* out, size_t* out_size, bool final)
{
    // in_size and out_size are in/out. They are zeroed first, so early returns report nothing
    // consumed or produced. In unbuffered mode the output size is the total written so far.
    const size_t in_avail = *in_size;
    const size_t out_avail = *out_size;
    *in_size = 0;
    *out_size = unbuffered ? ub_pos : 0;
    if (finished)
    {
        return final_status;
    }
    if ((in_avail && !in) || (out_avail && !out))
    {
        return LZHAM_DECOMP_STATUS_INVALID_PARAMETER;
    }

    // Codes at or above FIRST_SUCCESS_OR_FAILURE_CODE end the stream and are kept for later calls.
    auto finish = [&](lzham_decompress_status_t s) {
        if (s >= LZHAM_DECOMP_STATUS_FIRST_SUCCESS_OR_FAILURE_CODE)
        {
            finished = true;
            final_status = s;
        }
        return s;
    };

    // Buffered: hand out what is waiting first.
    auto deliver = [&]() {
        const size_t n = std::min(win_pos - win_flush, out_avail - *out_size);
        if (n)
        {
            std::memcpy(out + *out_size, window.data() + win_flush, n);
            win_flush += n;
            *out_size += n;
        }
        return win_flush == win_pos;
    };

    if (unbuffered)
    {
        // The first call fixes the output buffer. Later calls must pass the same pointer and size,
        // because earlier output there is the match history.
        if (ub_out == nullptr)
        {
            ub_out = out;
            ub_cap = out_avail;
        }
        else if (ub_out != out || ub_cap != out_avail)
        {
            return finish(LZHAM_DECOMP_STATUS_INVALID_PARAMETER);
        }
    }
    else
    {
        // While output is still waiting, no input is taken and in_size stays 0.
        if (!deliver())
        {
            return LZHAM_DECOMP_STATUS_HAS_MORE_OUTPUT;
        }
        if (phase == Phase::kDone)
        {
            return finish(LZHAM_DECOMP_STATUS_SUCCESS);
        }
    }

    // Decode from the caller's buffer directly when nothing is waiting.
    lzham_decompress_status_t s;
    size_t used = 0;
    // With nothing collected, it decodes straight from the caller's input. What follows the last
    // complete block is copied into pending, and retry_at is set to double that size. For example,
    // 1000 leftover bytes wait until pending holds 2000 or the input is final, which limits how
    // often a long block is decoded again.
    if (pending.size() == 0)
    {
        s = run(in, in_avail, final, used);
        if (s == LZHAM_DECOMP_STATUS_NEEDS_MORE_INPUT)
        {
            if (!pending.append(in + used, in_avail - used))
            {
                return finish(LZHAM_DECOMP_STATUS_FAILED_INITIALIZING);
            }
            retry_at = 2 * pending.size();
            // The leftover now lives in pending, so all of the caller's input counts as used.
            used = in_avail;
        }
        *in_size = used;
    }
    else
    {
        if (!pending.append(in, in_avail))
        {
            return finish(LZHAM_DECOMP_STATUS_FAILED_INITIALIZING);
        }
        *in_size = in_avail;
        // Below the retry size it waits without decoding, unless the input is final.
        if (!final && pending.size() < retry_at)
        {
            s = LZHAM_DECOMP_STATUS_NEEDS_MORE_INPUT;
        }
        else
        {
            s = run(pending.data(), pending.size(), final, used);
            pending.consume(used);
            // Drops the consumed blocks from pending and sets the next retry size relative to what
            // remains.
            retry_at = s == LZHAM_DECOMP_STATUS_NEEDS_MORE_INPUT ? 2 * pending.size() : 0;
        }
    }

    if (unbuffered)
    {
        *out_size = ub_pos;
        return finish(s);
    }
    const bool all_out = deliver();
    // Success or a wait for input with output still undelivered becomes HAS_MORE_OUTPUT and is not
    // recorded. A later call then hands out the rest and reports success from the kDone check.
    if (s == LZHAM_DECOMP_STATUS_SUCCESS && !all_out)
    {
        return LZHAM_DECOMP_STATUS_HAS_MORE_OUTPUT;
    }
    if (s == LZHAM_DECOMP_STATUS_NEEDS_MORE_INPUT && !all_out)
    {
        return LZHAM_DECOMP_STATUS_HAS_MORE_OUTPUT;
    }
    return finish(s);
}

} // namespace
} // namespace lzham

using lzham::Decoder;

// Returns null for invalid parameters or a failed allocation.
extern "C" lzham_decompress_state_ptr lzham_lib_decompress_init(const lzham_decompress_params* pParams)
{
    if (!lzham::params_ok(pParams))
    {
        return nullptr;
    }
    Decoder* d = lzham::make_object<Decoder>();
    if (!d)
    {
        return nullptr;
    }
    d->configure(*pParams);
    return d;
}

// Reconfigures an existing state in place for a new stream with new parameters.
extern "C" lzham_decompress_state_ptr lzham_lib_decompress_reinit(lzham_decompress_state_ptr pState, const lzham_decompress_params* pParams)
{
    if (!pState || !lzham::params_ok(pParams))
    {
        return nullptr;
    }
    Decoder* d = static_cast<Decoder*>(pState);
    d->configure(*pParams);
    return d;
}

// Returns the Adler-32 of the output decoded so far, or 0 for a null state, then frees the state.
extern "C" lzham_uint32 lzham_lib_decompress_deinit(lzham_decompress_state_ptr pState)
{
    if (!pState)
    {
        return 0;
    }
    Decoder* d = static_cast<Decoder*>(pState);
    const uint32_t a = d->adler;
    lzham::destroy_object(d);
    return a;
}

// Both size pointers are required, while the buffers may be null when their sizes are 0.
extern "C" lzham_decompress_status_t lzham_lib_decompress(lzham_decompress_state_ptr pState, const lzham_uint8* pIn_buf, size_t* pIn_buf_size,
                                                          lzham_uint8* pOut_buf, size_t* pOut_buf_size, lzham_bool no_more_input_bytes_flag)
{
    if (!pState || !pIn_buf_size || !pOut_buf_size)
    {
        return LZHAM_DECOMP_STATUS_INVALID_PARAMETER;
    }
    return static_cast<Decoder*>(pState)->call(pIn_buf, pIn_buf_size, pOut_buf, pOut_buf_size, no_more_input_bytes_flag != 0);
}

// Forces unbuffered mode and decodes in one final call, so pDst_len must hold the capacity on
// entry and receives the output size. The Adler-32 is reported even when decoding fails.
extern "C" lzham_decompress_status_t lzham_lib_decompress_memory(const lzham_decompress_params* pParams, lzham_uint8* pDst_buf, size_t* pDst_len,
                                                                 const lzham_uint8* pSrc_buf, size_t src_len, lzham_uint32* pAdler32)
{
    if (!pParams || !pDst_len)
    {
        return LZHAM_DECOMP_STATUS_INVALID_PARAMETER;
    }
    lzham_decompress_params p = *pParams;
    p.m_decompress_flags |= LZHAM_DECOMP_FLAG_OUTPUT_UNBUFFERED;
    lzham_decompress_state_ptr s = lzham_lib_decompress_init(&p);
    if (!s)
    {
        return LZHAM_DECOMP_STATUS_INVALID_PARAMETER;
    }
    size_t in_len = src_len;
    const lzham_decompress_status_t st = lzham_lib_decompress(s, pSrc_buf, &in_len, pDst_buf, pDst_len, 1);
    const uint32_t a = lzham_lib_decompress_deinit(s);
    if (pAdler32)
    {
        *pAdler32 = a;
    }
    return st;
}
