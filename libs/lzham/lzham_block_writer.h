// lzham_block_writer.h: the encoder's output: the stream's bit writer, and a
// compressed block being written (bit fields and range-coder decisions kept
// as events, the range coder's bytes beside them), assembled into the stream
// once the block is complete, with the range coder's bytes placed where the
// decoder pulls them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lzham_internal.h"

namespace lzham
{

// MSB-first bit writer over a byte buffer; failed() once an append failed.
class StreamBits
{
public:
    ByteBuffer bytes;

    // Writes the n (<= 56) low bits of v, most significant first.
    inline void put(uint64_t v, uint32_t n)
    {
        if (acc_bits_ + n > 64)
        {
            flush_whole_bytes();
        }
        acc_ |= v << (64 - acc_bits_ - n);
        acc_bits_ += n;
    }
    // Pads with zero bits to a byte boundary and moves everything to bytes.
    void align();
    // Appends whole bytes (the writer must be aligned).
    void append(const uint8_t* p, size_t n);
    // Makes room for n more bytes; false (and failed()) when that fails.
    bool reserve(size_t n);
    // Forgets everything written.
    void clear();
    bool failed() const { return oom_; }

private:
    void flush_whole_bytes();

    uint64_t acc_ = 0;      // acc_bits_ (< 8 between calls) bits at the top
    uint32_t acc_bits_ = 0;
    bool oom_ = false;
};

// One compressed block: begin, then the block's bits and decisions in stream
// order, finish, then assemble (or drop it for a raw block).
class BlockWriter
{
public:
    // Starts an empty block (its range coder too).
    void begin();
    // n (<= 32) plain bits of v, most significant first.
    inline void bits(uint32_t v, uint32_t n)
    {
        if (ebits_n_ + n > kEventBitsMax)
        {
            flush_bits();
        }
        ebits_ = (ebits_ << n) | v;
        ebits_n_ += n;
        block_bits_ += n;
    }
    // A binary decision coded with probability p of a 0 (the caller updates
    // its model afterwards).
    inline void bit(uint32_t bit, uint32_t p)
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
    // Where the decoder starts its range decoder (it reads 4 bytes there).
    void range_start() { push_range(4); }
    // Ends the range coder's output.
    void finish();
    // Bits of the block so far.
    uint64_t size_bits() const { return block_bits_; }
    // Writes the finished block into out, ending on a byte boundary.
    void assemble(StreamBits& out) const;
    bool failed() const { return oom_; }

private:
    // Events: bits (value << 8 | count, count 1..56) or range-coder bytes
    // to place (count << 8, count field 0).
    static constexpr uint32_t kEventBitsMax = 56;

    void flush_bits();
    void push_range(uint32_t k);
    void carry();

    PodArray<uint64_t> events_;
    PodArray<uint8_t> arith_;
    uint64_t ebits_ = 0;
    uint32_t ebits_n_ = 0;
    uint32_t low_ = 0;
    uint32_t range_ = 0;
    uint32_t pending_ = 0;
    uint64_t block_bits_ = 0;
    bool oom_ = false;
};

} // namespace lzham
