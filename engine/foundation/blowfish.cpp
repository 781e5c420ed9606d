/*
 * Implements Blowfish on an 18-word P array and four 256-word S boxes, copied from the initial
 * tables. SetKey resets the tables and then mixes in the key. Encipher and Decipher run the rounds
 * on one word pair, and the block functions map each 8-byte group to such a pair. EncryptBuffer
 * and DecryptBuffer key a fresh local state on every call, so nothing is kept between calls.
 */
#include "jx/foundation/blowfish.h"

#include <cassert>
#include <cstring>

#include "jx/foundation/blowfish_internal.h"
#include "jx/foundation/log.h"

namespace jx {

namespace
{

inline uint32 LoadLittle(const uint8* p)
{
    // Bytes 01 02 03 04 give the word 0x04030201.
    return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

inline void StoreLittle(uint8* p, uint32 v)
{
    p[0] = uint8(v);
    p[1] = uint8(v >> 8);
    p[2] = uint8(v >> 16);
    p[3] = uint8(v >> 24);
}

// Only the first 255 key bytes are used.
constexpr uint64 kMaxKeyBytes = 255;

constexpr jxstring_view kTag = "jxblfi";

void SetBufferKey(jxblfi& state, const string8u& key)
{
    // Keys are cut at 255 bytes, so the length always fits int32; two keys equal in their first
    // 255 bytes give the same state.
    const uint64 length = key.Length() < kMaxKeyBytes ? key.Length() : kMaxKeyBytes;
    state.SetKey(key.Data(), int32(length));
}

} // namespace

jxblfi::jxblfi()
{
    memcpy(P, kBlowfishInitialP, sizeof(P));
    memcpy(S, kBlowfishInitialS, sizeof(S));
}

void jxblfi::SetKey(const uint8* key, int32 length)
{
    // Resetting first makes the result independent of any earlier key.
    memcpy(P, kBlowfishInitialP, sizeof(P));
    memcpy(S, kBlowfishInitialS, sizeof(S));
    if (key == nullptr || length < 1)
        return;

    int32 k = 0;
    for (uint32& p : P)
    {
        uint32 word = 0;
        for (int b = 0; b < 4; ++b)
        {
            // Key bytes wrap around: the key {1,2,3} gives P[0] ^= 0x01020301 and P[1] ^=
            // 0x02030102.
            word = word << 8 | key[k];
            k = (k + 1 == length) ? 0 : k + 1;
        }
        p ^= word;
    }

    // The same running pair is enciphered again and again with the tables as they stand, each
    // result replacing the next two entries: 9 pairs for P and 4 × 128 for S, 521 in all.
    uint32 left = 0;
    uint32 right = 0;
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

// The most significant byte of x indexes S[0]; the additions wrap modulo 2^32.
#define JX_BLOWFISH_F(x) \
    (((S[0][(x) >> 24] + S[1][((x) >> 16) & 255]) ^ S[2][((x) >> 8) & 255]) + S[3][(x) & 255])

void jxblfi::Encipher(uint32& left, uint32& right) const
{
    uint32 l = left;
    uint32 r = right;
    // Two rounds per pass, eight passes; the crossed output with P[16] and P[17] undoes the last
    // swap.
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

void jxblfi::Decipher(uint32& left, uint32& right) const
{
    uint32 l = left;
    uint32 r = right;
    // The same rounds with P taken from 17 down to 2, then P[0] and P[1], undoing Encipher.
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

void jxblfi::EncipherBlocks(uint8* bytes, uint64 size) const
{
    // The loop stops at the last whole block, so without the assert any trailing bytes under 8
    // stay as they are.
    assert(size % 8 == 0);
    for (uint64 at = 0; at + 8 <= size; at += 8)
    {
        uint32 left = LoadLittle(bytes + at);
        uint32 right = LoadLittle(bytes + at + 4);
        Encipher(left, right);
        StoreLittle(bytes + at, left);
        StoreLittle(bytes + at + 4, right);
    }
}

void jxblfi::DecipherBlocks(uint8* bytes, uint64 size) const
{
    assert(size % 8 == 0);
    for (uint64 at = 0; at + 8 <= size; at += 8)
    {
        uint32 left = LoadLittle(bytes + at);
        uint32 right = LoadLittle(bytes + at + 4);
        Decipher(left, right);
        StoreLittle(bytes + at, left);
        StoreLittle(bytes + at + 4, right);
    }
}

void jxblfi::EncryptBuffer(jxlist<uint8>& buffer, const string8u& key)
{
    if (key.Length() == 0)
    {
        jxlog_error(kTag, "(empty key for ec)\n");
        return;
    }
    // For example, 13 bytes become 16; the caller keeps the true length.
    while (buffer.Count() % 8 != 0)
        buffer.Append(uint8(0));
    jxblfi state;
    SetBufferKey(state, key);
    state.EncipherBlocks(buffer.Data(), buffer.Count());
}

bool jxblfi::DecryptBuffer(jxlist<uint8>& buffer, const string8u& key)
{
    // The size is checked before the key, so a bad size with an empty key logs the size error.
    if (buffer.Count() % 8 != 0)
    {
        jxlog_error(kTag, "(wrong size for dc(%u)\n", buffer.Count());
        return false;
    }
    if (key.Length() == 0)
    {
        jxlog_error(kTag, "(empty key for dc)\n");
        return false;
    }
    jxblfi state;
    SetBufferKey(state, key);
    state.DecipherBlocks(buffer.Data(), buffer.Count());
    return true;
}

}  // namespace jx
