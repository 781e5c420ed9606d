#include "sound/wav_image.h"

#include <cstring>

namespace jx {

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

// Ids of the chunks WAV writers put beside the format and the samples.
constexpr const char* kKnownChunkIds[] = {"fmt ", "data", "LIST", "fact", "cue ", "JUNK", "PAD ", "bext", "smpl",
                                          "inst", "id3 ", "ID3 ", "iXML", "acid", "cart", "DISP", "PEAK", "plst"};

// Whether a chunk can start at bytes[at]: its header fits, its id is four
// printable ASCII characters, as every chunk id is, and its body fits.
bool chunk_starts_at(const uint8* bytes, uint64 size, uint64 at)
{
    if (at > size || size - at < kChunkHeader)
        return false;
    for (uint64 i = 0; i < 4; ++i) {
        if (bytes[at + i] < 0x20 || bytes[at + i] > 0x7e)
            return false;
    }
    return read_uint32(bytes + at + 4) <= size - at - kChunkHeader;
}

bool known_chunk_at(const uint8* bytes, uint64 size, uint64 at)
{
    if (!chunk_starts_at(bytes, size, at))
        return false;
    for (const char* id : kKnownChunkIds) {
        if (std::memcmp(bytes + at, id, 4) == 0)
            return true;
    }
    return false;
}

// Where the chunk after one whose body ends at `end` begins: a body of odd
// length is followed by a pad byte. A writer that left the pad byte out is
// recognised by a chunk right at `end`: where none starts after the pad, or
// where both places read as a chunk, one of a known id at `end` alone (the
// pad byte and three letters of an id never make one; the end of an id and
// the length after it may read as a chunk of no known id).
uint64 next_chunk(const uint8* bytes, uint64 size, uint64 end, uint64 length)
{
    if (length % 2 == 0)
        return end;
    if (chunk_starts_at(bytes, size, end)) {
        if (!chunk_starts_at(bytes, size, end + 1))
            return end;
        if (known_chunk_at(bytes, size, end) && !known_chunk_at(bytes, size, end + 1))
            return end;
    }
    return end < size ? end + 1 : end;
}

constexpr uint16 kTagPcm = 1;
constexpr uint16 kTagMuLaw = 7;

// The extension of an extensible format chunk: its size (at 16), the valid
// bits of each sample (at 18), the speaker mask (at 20) and the sub-format's
// 16-byte identifier (at 24).
constexpr uint32 kExtensibleBytes = 40;
constexpr uint16 kExtensionSize = 22;
// Sub-formats of the standard family are identifiers whose first two bytes
// are a format tag, followed by these 14 bytes (those of
// {0000xxxx-0000-0010-8000-00AA00389B71} as a file stores them).
constexpr uint8 kSubFormatFamily[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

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

// "format tag 3 (IEEE float)", "sub-format 9": what, the tag and its name
// where it has one.
std::string tag_in_words(const char* what, uint16 tag)
{
    std::string text = std::string(what) + " " + std::to_string(tag);
    for (const format_tag_name& row : kTagNames) {
        if (row.tag == tag)
            text += std::string(" (") + row.name + ")";
    }
    return text;
}

bool decodes_tag(uint16 tag)
{
    return tag == kTagPcm || tag == kTagMuLaw;
}

// Reads the extension of an extensible format chunk of length bytes into
// fields. When its sub-format is one the library decodes, with all bits of
// each sample valid, plain (the chunk's first 16 bytes) takes the
// sub-format's tag and so does fields.tag.
void read_extension(const uint8* format, uint64 length, wav_format& fields, uint8 (&plain)[kFormatBytes])
{
    if (length < kExtensibleBytes || read_uint16(format + 16) < kExtensionSize)
        return;
    fields.valid_bits = read_uint16(format + 18);
    const uint8* sub_format = format + 24;
    if (std::memcmp(sub_format + 2, kSubFormatFamily, sizeof(kSubFormatFamily)) != 0) {
        fields.sub_format_kind = wav_sub_format_kind::unknown;
        return;
    }
    fields.sub_format_kind = wav_sub_format_kind::tagged;
    fields.sub_format = read_uint16(sub_format);
    if (decodes_tag(fields.sub_format) && fields.valid_bits == fields.bits) {
        fields.tag = fields.sub_format;
        plain[0] = sub_format[0];
        plain[1] = sub_format[1];
    }
}

// Why an extensible chunk that was not handed on in plain form is not taken.
std::string extensible_reason(const wav_format& format)
{
    std::string text = tag_in_words("format tag", kWavTagExtensible);
    switch (format.sub_format_kind) {
    case wav_sub_format_kind::none:
        text += " without a sub-format";
        break;
    case wav_sub_format_kind::unknown:
        text += " with an unknown sub-format";
        break;
    case wav_sub_format_kind::tagged:
        if (decodes_tag(format.sub_format))
            text += " with " + std::to_string(format.valid_bits) + " valid bits of " + std::to_string(format.bits);
        else
            text += " with " + tag_in_words("sub-format", format.sub_format);
        break;
    }
    return text + " not supported";
}

}  // namespace

std::string wav_unsupported_reason(const wav_format& format)
{
    if (format.tag == kWavTagExtensible)
        return extensible_reason(format);
    if (!decodes_tag(format.tag))
        return tag_in_words("format tag", format.tag) + " not supported";
    std::string what;
    const auto add = [&what](const std::string& part) { what += (what.empty() ? "" : " and ") + part; };
    const bool bits_ok = format.bits == 8 || (format.tag == kTagPcm && format.bits == 16);
    if (!bits_ok)
        add(std::to_string(format.bits) + " bits per sample" + (format.tag == kTagMuLaw ? " of mu-law" : ""));
    if (format.channels != 1 && format.channels != 2)
        add(std::to_string(format.channels) + " channels");
    if (format.frequency == 0)
        add("0 samples per second");
    return what.empty() ? what : what + " not supported";
}

uint32 make_wav_image(const uint8* bytes, uint64 size, jxlist<uint8>& out, wav_format& fields)
{
    out.Clear();
    fields = wav_format();
    if (size < 12 || !is_id(bytes, "RIFF") || !is_id(bytes + 8, "WAVE"))
        return kWavUnsupportedFileType;

    bool have_format = false;
    uint8 plain[kFormatBytes] = {};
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
            const uint8* format = chunk + kChunkHeader;
            have_format = true;
            std::memcpy(plain, format, kFormatBytes);
            fields = wav_format();
            fields.tag = read_uint16(format);
            fields.channels = read_uint16(format + 2);
            fields.frequency = read_uint32(format + 4);
            fields.bits = read_uint16(format + 14);
            if (fields.tag == kWavTagExtensible)
                read_extension(format, length, fields, plain);
        } else if (is_id(chunk, "data")) {
            if (!have_format || length == 0)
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
            out.AppendRange(plain, kFormatBytes);
            append_text(out, "data");
            append_uint32(out, uint32(length));
            out.AppendRange(chunk + kChunkHeader, length);
            return 0;
        }
        at = next_chunk(bytes, size, at + length, length);
    }
    return kWavCorruptOrTruncated;
}

}  // namespace jx
