#include "sound/wav_image.h"

#include <cstring>

namespace {

constexpr uint64 kChunkHeader = 8;
constexpr uint32 kFormatBytes = 16;
// The library takes a file's size as a signed 32-bit number.
constexpr uint64 kMaxImage = 0x7fffffff;

uint16 read_uint16(const uint8* p)
{
    return uint16(p[0] | p[1] << 8);
}

uint32 read_uint32(const uint8* p)
{
    return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

void append_uint32(jxlist<uint8>& out, uint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.Append(uint8(value >> (8 * i)));
}

void append_text(jxlist<uint8>& out, const char (&text)[5])
{
    out.AppendRange(reinterpret_cast<const uint8*>(text), 4);
}

bool is_id(const uint8* p, const char (&id)[5])
{
    return std::memcmp(p, id, 4) == 0;
}

// Whether a chunk header can start at bytes[at]: it fits, and its id is four
// printable ASCII characters, as every chunk id is.
bool chunk_starts_at(const uint8* bytes, uint64 size, uint64 at)
{
    if (at > size || size - at < kChunkHeader)
        return false;
    for (uint64 i = 0; i < 4; ++i) {
        if (bytes[at + i] < 0x20 || bytes[at + i] > 0x7e)
            return false;
    }
    return true;
}

// Where the chunk after one whose body ends at `end` begins: a body of odd
// length is followed by a pad byte. A writer that left the pad byte out is
// recognised by a chunk header right at `end` where none follows the pad.
uint64 next_chunk(const uint8* bytes, uint64 size, uint64 end, uint64 length)
{
    if (length % 2 == 0)
        return end;
    if (chunk_starts_at(bytes, size, end) && !chunk_starts_at(bytes, size, end + 1))
        return end;
    return end < size ? end + 1 : end;
}

constexpr uint16 kTagPcm = 1;
constexpr uint16 kTagMuLaw = 7;

struct format_tag_name {
    uint16 tag;
    const char* name;
};

// Names of format tags met in WAV files the library does not decode.
constexpr format_tag_name kTagNames[] = {
    //  tag      name
    {   0x0002,  "Microsoft ADPCM"  },
    {   0x0003,  "IEEE float"       },
    {   0x0006,  "A-law"            },
    {   0x0011,  "IMA ADPCM"        },
    {   0x0055,  "MPEG layer 3"     },
    {   0xFFFE,  "extensible"       },
};

}  // namespace

std::string wav_unsupported_reason(const wav_format& format)
{
    if (format.tag != kTagPcm && format.tag != kTagMuLaw) {
        std::string text = "format tag " + std::to_string(format.tag);
        for (const format_tag_name& row : kTagNames) {
            if (row.tag == format.tag)
                text += std::string(" (") + row.name + ")";
        }
        return text + " not supported";
    }
    std::string what;
    const bool bits_ok = format.bits == 8 || (format.tag == kTagPcm && format.bits == 16);
    if (!bits_ok)
        what = std::to_string(format.bits) + " bits per sample" + (format.tag == kTagMuLaw ? " of mu-law" : "");
    if (format.channels != 1 && format.channels != 2)
        what += (what.empty() ? "" : " and ") + std::to_string(format.channels) + " channels";
    return what.empty() ? what : what + " not supported";
}

uint32 make_wav_image(const uint8* bytes, uint64 size, jxlist<uint8>& out, wav_format& fields)
{
    out.Clear();
    fields = wav_format();
    if (size < 12 || !is_id(bytes, "RIFF") || !is_id(bytes + 8, "WAVE"))
        return kWavUnsupportedFileType;

    const uint8* format = nullptr;
    uint64 at = 12;
    while (size - at >= kChunkHeader) {
        const uint8* chunk = bytes + at;
        const uint64 length = read_uint32(chunk + 4);
        at += kChunkHeader;
        if (length > size - at)
            return kWavCorruptOrTruncated;
        if (is_id(chunk, "fmt ")) {
            if (length < kFormatBytes)
                return kWavCorruptOrTruncated;
            format = chunk + kChunkHeader;
            fields.tag = read_uint16(format);
            fields.channels = read_uint16(format + 2);
            fields.frequency = read_uint32(format + 4);
            fields.bits = read_uint16(format + 14);
        } else if (is_id(chunk, "data")) {
            if (format == nullptr || length == 0)
                return kWavCorruptOrTruncated;
            const uint64 total = 12 + kChunkHeader + kFormatBytes + kChunkHeader + length;
            if (total > kMaxImage)
                return kWavCorruptOrTruncated;
            out.Reserve(total);
            append_text(out, "RIFF");
            append_uint32(out, uint32(total - 8));
            append_text(out, "WAVE");
            append_text(out, "fmt ");
            append_uint32(out, kFormatBytes);
            out.AppendRange(format, kFormatBytes);
            append_text(out, "data");
            append_uint32(out, uint32(length));
            out.AppendRange(chunk + kChunkHeader, length);
            return 0;
        }
        at = next_chunk(bytes, size, at + length, length);
    }
    return kWavCorruptOrTruncated;
}
