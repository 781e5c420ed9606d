// lzham_block_writer.cpp: the stream's bit writer and the compressed block's
// events, range coder and assembly.
#include "lzham_block_writer.h"

namespace lzham
{

// ---- stream bits ----------------------------------------------------------------

void StreamBits::flush_whole_bytes()
{
    // k is the number of whole bytes held; put calls this only when a field would overflow the
    // 64-bit accumulator, and afterwards fewer than 8 bits remain, which is why put takes at most
    // 56 bits at a time.
    const uint32_t k = acc_bits_ / 8;
    // All eight bytes of the accumulator, top first; the first k are whole.
    uint8_t b[8];
    for (uint32_t i = 0; i < 8; ++i)
    {
        // The valid bits sit at the top of acc_, so the most significant byte comes out first;
        // bytes past k are built but not appended.
        b[i] = uint8_t(acc_ >> (56 - 8 * i));
    }
    if (!bytes.append(b, k))
    {
        oom_ = true;
    }
    // A shift by 64 is undefined in C++, so a full flush of eight bytes zeroes the accumulator
    // instead of shifting it.
    acc_ = k == 8 ? 0 : acc_ << (8 * k);
    acc_bits_ -= 8 * k;
}

void StreamBits::align()
{
    // Rounding the bit count up to a multiple of 8 makes the zero bits below the valid ones count
    // as padding, so the flush then moves every bit to bytes.
    acc_bits_ = (acc_bits_ + 7) & ~7u;
    flush_whole_bytes();
    acc_ = 0;
}

void StreamBits::append(const uint8_t* p, size_t n)
{
    if (!bytes.append(p, n))
    {
        oom_ = true;
    }
}

bool StreamBits::reserve(size_t n)
{
    if (!bytes.reserve(bytes.size() + n))
    {
        oom_ = true;
        return false;
    }
    return true;
}

void StreamBits::clear()
{
    bytes.clear();
    acc_ = 0;
    acc_bits_ = 0;
    oom_ = false;
}

// ---- compressed block -------------------------------------------------------------

void BlockWriter::begin()
{
    events_.clear();
    arith_.clear();
    ebits_ = 0;
    ebits_n_ = 0;
    low_ = 0;
    range_ = 0xFFFFFFFFu;
    pending_ = 0;
    block_bits_ = 0;
    oom_ = false;
}

void BlockWriter::flush_bits()
{
    if (ebits_n_)
    {
        // Plain-bit event: the value above a nonzero count byte, so assemble can tell it from a
        // range-coder event, whose count byte is 0; the accumulated value holds at most 56 bits,
        // so it fits after the shift by 8.
        if (!events_.push((ebits_ << 8) | ebits_n_))
        {
            oom_ = true;
        }
        ebits_ = 0;
        ebits_n_ = 0;
    }
}

void BlockWriter::push_range(uint32_t k)
{
    flush_bits();
    if (!events_.push(uint64_t(k) << 8))
    {
        oom_ = true;
    }
    // The placed range-coder bytes count toward size_bits as 8 bits each.
    block_bits_ += 8 * k;
}

void BlockWriter::carry()
{
    // Adds one to the bytes already produced, from the last backwards: 0xFF bytes roll over to 0
    // and the first other byte absorbs the carry, e.g. 12 FF FF becomes 13 00 00.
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

void BlockWriter::finish()
{
    uint32_t add, len;
    // A wide final range needs one more byte of low_ to pin the interval, a narrow one two; the do
    // loop below stops after one shift of len 0x00800000 and after two of 0x00008000.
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
    // The decoder reads 4 bytes where range_start was called, so the output is padded with zeros
    // to at least 4 bytes.
    while (arith_.size() < 4)
    {
        if (!arith_.push(0))
        {
            oom_ = true;
            break;
        }
    }
    flush_bits();
}

void BlockWriter::assemble(StreamBits& out) const
{
    const uint8_t* a = arith_.data();
    const size_t na = arith_.size();
    size_t k = 0;
    // The reservation covers the block's bits plus slack; when it fails nothing is written and out
    // reports failed().
    if (!out.reserve(size_t(block_bits_ / 8) + 16))
    {
        return;
    }
    for (size_t i = 0, n = events_.size(); i < n; ++i)
    {
        const uint64_t e = events_[i];
        const uint32_t nb = uint32_t(e & 0xFF);
        if (nb)
        {
            out.put(e >> 8, nb);
        }
        else
        {
            // Range-coder events take the next c bytes of arith_ in order, so the bytes land in
            // the stream where each event was recorded; any byte past the end of arith_ is written
            // as 0.
            for (uint32_t j = 0, c = uint32_t(e >> 8); j < c; ++j, ++k)
            {
                out.put(k < na ? a[k] : 0, 8);
            }
        }
    }
    out.align();
}

} // namespace lzham
