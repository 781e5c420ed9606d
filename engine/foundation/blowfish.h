// blowfish.h: the Blowfish block cipher (16 rounds, ECB) over byte buffers,
// as the enciphered property and node files use it.
// Uses foundation (byte lists, strings, log). Keeps no state between calls.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/string8.h"

namespace jx {

// One Blowfish key state. A fresh state holds the published initial tables
// (P[0] = 0x243F6A88, S[0][0] = 0xD1310BA6, S[3][255] = 0x3AC372E6).
//
// Buffer layout: an 8-byte block b0..b7 is the pair of words
//   L = b0 | b1 << 8 | b2 << 16 | b3 << 24,  R = b4 | b5 << 8 | b6 << 16 | b7 << 24
// (both halves little-endian) and the enciphered words go back the same way.
// Encipher on the words (L, R) gives the published test-vector results; a
// buffer's bytes therefore differ from those of a big-endian implementation.
struct jxblfi
{
    uint32 P[18] = {};
    uint32 S[4][256] = {};

    // A fresh state: the initial tables.
    jxblfi();

    // The standard key schedule, on a fresh state: P[i] ^= the key bytes taken
    // cyclically (first byte most significant), then the 521 encipherings of
    // the zero block replace P and S. Key bytes are unsigned; only the first
    // 72 affect the result. A null key or a length below 1 is a caller's error:
    // the state is left fresh.
    void SetKey(const uint8* key, int32 length);

    // One block in place, 16 rounds.
    void Encipher(uint32& left, uint32& right) const;
    void Decipher(uint32& left, uint32& right) const;

    // Every 8-byte block of bytes[0, size) in place, each block by itself
    // (ECB). size must be a multiple of 8.
    void EncipherBlocks(uint8* bytes, uint64 size) const;
    void DecipherBlocks(uint8* bytes, uint64 size) const;

    // Appends zero bytes up to a multiple of 8 (an empty buffer stays
    // empty), keys a fresh state with the first min(key length, 255) key
    // bytes and enciphers every block in place. An empty key is refused with
    // an error line and leaves the buffer as it was.
    static void EncryptBuffer(jxlist<uint8>& buffer, const string8u& key);

    // Deciphers every block in place with the first min(key length, 255) key
    // bytes and returns true; padding added by the encipherer stays (the
    // caller knows the true length). A length that is not a multiple of 8
    // logs "(wrong size for dc(%u)\n" and returns false; an empty key logs an
    // error and returns false. In both cases the buffer is unchanged. There
    // is no check value: a wrong key gives true and garbage.
    static bool DecryptBuffer(jxlist<uint8>& buffer, const string8u& key);
};

}  // namespace jx
