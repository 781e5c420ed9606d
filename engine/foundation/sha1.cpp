#include "sha1.h"

#include <cstring>

namespace
{

inline uint32 Rotl(uint32 v, int n)
{
    return (v << n) | (v >> (32 - n));
}

} // namespace

void jxsha1_context::ProcessBlock()
{
    static constexpr uint32 kK[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};

    uint32 w[80];
    for (int t = 0; t < 16; ++t)
    {
        w[t] = uint32(block[t * 4]) << 24 | uint32(block[t * 4 + 1]) << 16 |
               uint32(block[t * 4 + 2]) << 8 | uint32(block[t * 4 + 3]);
    }
    for (int t = 16; t < 80; ++t)
        w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32 a = H[0], b = H[1], c = H[2], d = H[3], e = H[4];
    for (int t = 0; t < 80; ++t)
    {
        uint32 f;
        if (t < 20)
            f = (b & c) | (~b & d);
        else if (t < 40 || t >= 60)
            f = b ^ c ^ d;
        else
            f = (b & c) | (b & d) | (c & d);
        const uint32 temp = Rotl(a, 5) + f + e + w[t] + kK[t / 20];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    }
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
        const uint8* bytes = static_cast<const uint8*>(data);
        for (uint64 i = 0; i < length; ++i)
        {
            context.block[context.block_index++] = bytes[i];
            context.length_low_bits += 8;
            if (context.length_low_bits == 0)
            {
                context.length_high_bits += 1;
                if (context.length_high_bits == 0)
                {
                    context.corrupted = 1;
                    return;
                }
            }
            if (context.block_index == 64)
                context.ProcessBlock();
        }
    }

    // Padding: 0x80, zeros, then the 64-bit bit count big-endian.
    context.block[context.block_index++] = 0x80;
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
