// wav_image.h: the checked form of a WAV file that the sound library
// decodes. The library follows the lengths a file states without checking
// them against the file, so a damaged file is refused here first: every
// chunk must lie inside the file, the format chunk must hold its 16 bytes
// and come before the data chunk, and the data chunk must hold samples.
// What the library gets is a file of exactly two chunks: the format chunk's
// 16 bytes and the samples.
// Uses foundation (lists).
#pragma once

#include <string>

#include "jxtypes.h"
#include "list.h"

// The sound library's error codes for files it cannot read.
constexpr uint32 kWavUnsupportedFileType = 0x20F;  // no RIFF WAVE file
constexpr uint32 kWavUnsupportedSubtype = 0x210;   // a format the library does not decode
constexpr uint32 kWavCorruptOrTruncated = 0x211;   // a chunk that does not fit, or no samples

// The fields of a format chunk that say how the samples are stored.
struct wav_format {
    uint16 tag = 0;       // 1 PCM, 3 float, 7 mu-law, 0xFFFE extensible, ...
    uint16 channels = 0;
    uint32 frequency = 0;
    uint16 bits = 0;      // bits per sample
};

// Builds the checked image of the WAV file in bytes[0, size) into out; 0
// when it was made, else one of the codes above (out is then empty; an
// empty data chunk is kWavCorruptOrTruncated). Chunks follow one another,
// each of odd length followed by a pad byte; where a writer left the pad
// byte out (a chunk header follows at once, none after the pad) the next
// chunk is taken from there. Chunks other than the format and data chunks
// are skipped, and nothing after the data chunk is read. fields receives
// the format chunk's fields once it has been read.
uint32 make_wav_image(const uint8* bytes, uint64 size, jxlist<uint8>& out, wav_format& fields);

// What of format the sound library does not decode, in words ("format tag
// 3 (IEEE float) not supported", "24 bits per sample and 6 channels not
// supported"); empty when it decodes it. The library decodes PCM of 8 or 16
// bits and mu-law of 8 bits, with 1 or 2 channels.
std::string wav_unsupported_reason(const wav_format& format);
