// wav_image.h: the checked form of a WAV file that the sound library
// decodes. The library follows the lengths a file states without checking
// them against the file, so a damaged file is refused here first: every
// chunk must lie inside the file, the format chunk must hold its 16 bytes
// and come before the data chunk, and the data chunk must hold samples.
// What the library gets is a file of exactly two chunks: the format chunk's
// 16 bytes and the samples. An extensible format chunk (format tag 0xFFFE)
// whose sub-format is PCM or mu-law with every bit of its samples valid is
// handed on in the plain form of that sub-format, which the library decodes.
// Uses foundation (lists).
#pragma once

#include <string>

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"

namespace jx {

// The sound library's error codes for files it cannot read.
constexpr uint32 kWavUnsupportedFileType = 0x20F;  // no RIFF WAVE file
constexpr uint32 kWavUnsupportedSubtype = 0x210;   // a format the library does not decode
constexpr uint32 kWavCorruptOrTruncated = 0x211;   // a chunk that does not fit, or no samples

// Format tag of the extensible format chunk, which names its sub-format in
// an extension of the chunk.
constexpr uint16 kWavTagExtensible = 0xFFFE;

// What the extension of an extensible format chunk gives.
enum class wav_sub_format_kind : uint8 {
    none,      // no extension of 22 bytes: the chunk names no sub-format
    tagged,    // a sub-format of the standard family, named by a format tag
    unknown,   // a sub-format outside that family
};

// The fields of a format chunk that say how the samples are stored.
struct wav_format {
    uint16 tag = 0;       // 1 PCM, 3 float, 7 mu-law, 0xFFFE extensible, ...
    uint16 channels = 0;
    uint32 frequency = 0; // samples per second
    uint16 bits = 0;      // bits per sample
    // Extensible chunks (tag kWavTagExtensible, or the tag of the sub-format
    // when the chunk was handed on in its plain form):
    wav_sub_format_kind sub_format_kind = wav_sub_format_kind::none;
    uint16 sub_format = 0;  // tagged: the sub-format's format tag
    uint16 valid_bits = 0;  // valid bits of each sample
};

// Builds the checked image of the WAV file in bytes[0, size) into out; 0
// when it was made, else one of the codes above (out is then empty; an
// empty data chunk is kWavCorruptOrTruncated). Chunks follow one another,
// each of odd length followed by a pad byte. Where a writer left the pad
// byte out, after any chunk (the format chunk too), the next chunk is taken
// right after the body: when a chunk (header and body inside the file)
// starts there and none after the pad, or one of a known id ("data",
// "LIST", ...) starts there and none of a known id after the pad. Chunks
// other than the format and data chunks are skipped, and nothing after the
// data chunk is read. fields receives the format chunk's fields once it has
// been read; for an extensible chunk handed on in plain form, fields.tag is
// the sub-format's tag.
uint32 make_wav_image(const uint8* bytes, uint64 size, jxlist<uint8>& out, wav_format& fields);

// What of format the sound library does not decode, or the conversion does
// not take, in words ("format tag 3 (IEEE float) not supported", "24 bits
// per sample and 6 channels not supported", "0 samples per second not
// supported", "format tag 65534 (extensible) with sub-format 3 (IEEE float)
// not supported"); empty when it takes it. The library decodes PCM of 8 or
// 16 bits and mu-law of 8 bits, with 1 or 2 channels; a sound of 0 samples
// per second cannot be played and is not taken.
std::string wav_unsupported_reason(const wav_format& format);

}  // namespace jx
