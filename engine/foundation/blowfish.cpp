#include "blowfish.h"

#include <cassert>
#include <cstring>

#include "blowfish_internal.h"

namespace
{

inline uint32_t LoadLittle(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void StoreLittle(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

} // namespace

jxblfi::jxblfi()
{
    memcpy(P, kBlowfishInitialP, sizeof(P));
    memcpy(S, kBlowfishInitialS, sizeof(S));
}

void jxblfi::SetKey(const uint8_t* key, int32_t length)
{
    memcpy(P, kBlowfishInitialP, sizeof(P));
    memcpy(S, kBlowfishInitialS, sizeof(S));
    if (key == nullptr || length < 1)
        return;

    int32_t k = 0;
    for (uint32_t& p : P)
    {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b)
        {
            word = word << 8 | key[k];
            k = (k + 1 == length) ? 0 : k + 1;
        }
        p ^= word;
    }

    uint32_t left = 0;
    uint32_t right = 0;
    for (int i = 0; i < 18; i += 2)
    {
        Encipher(left, right);
        P[i] = left;
        P[i + 1] = right;
    }
    for (auto& box : S)
    {
        for (int i = 0; i < 256; i += 2)
        {
            Encipher(left, right);
            box[i] = left;
            box[i + 1] = right;
        }
    }
}

#define JX_BLOWFISH_F(x) \
    (((S[0][(x) >> 24] + S[1][((x) >> 16) & 255]) ^ S[2][((x) >> 8) & 255]) + S[3][(x) & 255])

void jxblfi::Encipher(uint32_t& left, uint32_t& right) const
{
    uint32_t l = left;
    uint32_t r = right;
    for (int i = 0; i < 16; i += 2)
    {
        l ^= P[i];
        r ^= JX_BLOWFISH_F(l);
        r ^= P[i + 1];
        l ^= JX_BLOWFISH_F(r);
    }
    left = r ^ P[17];
    right = l ^ P[16];
}

void jxblfi::Decipher(uint32_t& left, uint32_t& right) const
{
    uint32_t l = left;
    uint32_t r = right;
    for (int i = 17; i > 1; i -= 2)
    {
        l ^= P[i];
        r ^= JX_BLOWFISH_F(l);
        r ^= P[i - 1];
        l ^= JX_BLOWFISH_F(r);
    }
    left = r ^ P[0];
    right = l ^ P[1];
}

#undef JX_BLOWFISH_F

void jxblfi::EncipherBlocks(uint8_t* bytes, size_t size) const
{
    assert(size % 8 == 0);
    for (size_t at = 0; at + 8 <= size; at += 8)
    {
        uint32_t left = LoadLittle(bytes + at);
        uint32_t right = LoadLittle(bytes + at + 4);
        Encipher(left, right);
        StoreLittle(bytes + at, left);
        StoreLittle(bytes + at + 4, right);
    }
}

void jxblfi::DecipherBlocks(uint8_t* bytes, size_t size) const
{
    assert(size % 8 == 0);
    for (size_t at = 0; at + 8 <= size; at += 8)
    {
        uint32_t left = LoadLittle(bytes + at);
        uint32_t right = LoadLittle(bytes + at + 4);
        Decipher(left, right);
        StoreLittle(bytes + at, left);
        StoreLittle(bytes + at + 4, right);
    }
}
