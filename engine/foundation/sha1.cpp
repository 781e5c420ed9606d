/*
 * Computes SHA-1 over one byte range in a single pass. The jxsha1_result constructor copies input
 * into a fresh context's 64-byte block, compresses each full block with ProcessBlock, pads the
 * last block with the bit count and reads the digest out of H. ProcessBlock reads all 64 block
 * bytes and resets block_index, so it runs only on a filled block.
 */
#include "jx/foundation/sha1.h"

#include <cstring>

namespace jx {

namespace
{

inline uint32 Rotl(uint32 v, int n)
{
    // n is 1, 5 or 30 here, so neither shift reaches 32.
    return (v << n) | (v >> (32 - n));
}

} // namespace

void jxsha1_context::ProcessBlock()
{
    static constexpr uint32 kK[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};

    uint32 w[80];
    for (int t = 0; t < 16; ++t)
    {
        // Words are read big-endian: bytes 01 02 03 04 give 0x01020304.
        w[t] = uint32(block[t * 4]) << 24 | uint32(block[t * 4 + 1]) << 16 |
               uint32(block[t * 4 + 2]) << 8 | uint32(block[t * 4 + 3]);
    }
    for (int t = 16; t < 80; ++t)
        w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32 a = H[0], b = H[1], c = H[2], d = H[3], e = H[4];
    auto step = [&](uint32 f, uint32 k, uint32 w_t) {
        const uint32 temp = Rotl(a, 5) + f + e + w_t + k;
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    };
    for (int t = 0; t < 20; ++t)
        step((b & c) | (~b & d), kK[0], w[t]);
    for (int t = 20; t < 40; ++t)
        step(b ^ c ^ d, kK[1], w[t]);
    for (int t = 40; t < 60; ++t)
        step((b & c) | (b & d) | (c & d), kK[2], w[t]);
    for (int t = 60; t < 80; ++t)
        step(b ^ c ^ d, kK[3], w[t]);
    H[0] += a;
    H[1] += b;
    H[2] += c;
    H[3] += d;
    H[4] += e;
    block_index = 0;
}

jxsha1_result::jxsha1_result(const void* data, uint64 length)
{
    jxsha1_context context;

    if (data != nullptr && length != 0)
    {
        // The 64-bit bit count must hold 8 * length: 2^61 bytes and more
        // leave the context corrupted (and the digest invalid).
        const uint64 bits = length << 3;
        // 2^61 bytes would be 2^64 bits, one past the largest uint64, so length itself is tested
        // rather than bits.
        if (length >> 61 != 0)
        {
            context.corrupted = 1;
            return;
        }
        context.length_low_bits = uint32(bits);
        context.length_high_bits = uint32(bits >> 32);

        // Whole blocks at a time: the same as storing byte after byte.
        const uint8* bytes = static_cast<const uint8*>(data);
        uint64 left = length;
        while (left != 0)
        {
            const uint64 room = 64 - uint64(context.block_index);
            const uint64 take = left < room ? left : room;
            memcpy(context.block + context.block_index, bytes, take);
            context.block_index = int16(context.block_index + take);
            bytes += take;
            left -= take;
            if (context.block_index == 64)
                context.ProcessBlock();
        }
    }

    // Padding: 0x80, zeros, then the 64-bit bit count big-endian.
    context.block[context.block_index++] = 0x80;
    // The bit count needs the last 8 bytes. A 60-byte tail puts 0x80 at 60 and leaves index 61, so
    // this block is zero-filled and compressed and the count goes in the next one. A 55-byte tail
    // ends at 56 and fits.
    if (context.block_index > 56)
    {
        while (context.block_index < 64)
            context.block[context.block_index++] = 0;
        context.ProcessBlock();
    }
    while (context.block_index < 56)
        context.block[context.block_index++] = 0;
    const uint32 high = context.length_high_bits;
    const uint32 low = context.length_low_bits;
    for (int i = 0; i < 4; ++i)
    {
        context.block[56 + i] = uint8(high >> (24 - 8 * i));
        context.block[60 + i] = uint8(low >> (24 - 8 * i));
    }
    context.ProcessBlock();
    context.computed = 1;

    // Each H word supplies four digest bytes, high byte first.
    for (int i = 0; i < 20; ++i)
        digest[i] = uint8(context.H[i / 4] >> (24 - 8 * (i % 4)));
    valid = true;
}

std::array<uint8, 20> jxsha1_result::GetDigest() const
{
    std::array<uint8, 20> out;
    memcpy(out.data(), digest, 20);
    return out;
}

}  // namespace jx
