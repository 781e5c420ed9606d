// wav_test_support.h: WAV files the tests write byte by byte: little-endian
// numbers, RIFF chunks (with or without their pad byte), format chunks of any
// format tag (extensible ones too), and whole PCM files.
#pragma once

#include <cstdint>
#include <string>


namespace wav_test {

inline std::string le16(uint32_t v)
{
    return std::string{char(v), char(v >> 8)};
}

inline std::string le32(uint32_t v)
{
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// A chunk: its id, the length of its body, the body (no pad byte).
inline std::string chunk(const std::string& id, const std::string& body)
{
    return id + le32(uint32_t(body.size())) + body;
}

// A chunk as RIFF lays it out: a body of odd length is followed by a pad
// byte (0).
inline std::string padded_chunk(const std::string& id, const std::string& body)
{
    return chunk(id, body) + std::string(body.size() % 2, '\0');
}

// A RIFF WAVE file holding the chunks.
inline std::string riff(const std::string& chunks)
{
    return "RIFF" + le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

// The 16 bytes of a format chunk: the format tag (1 PCM, 3 float, 7 mu-law,
// 0xFFFE extensible, ...), channels, samples per second and bits per sample.
inline std::string format_fields(int tag, int channels, int bits, int rate)
{
    const int block = channels * ((bits + 7) / 8);
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * block) + le16(block) + le16(bits);
}

// The 40 bytes of an extensible format chunk (format tag 0xFFFE): the
// fields of format_fields, then its extension of 22 bytes: valid bits per
// sample, a speaker mask (front left, front right) and the sub-format's
// identifier, one of the standard family named by sub_tag (1 PCM, 3 float,
// 7 mu-law, ...).
inline std::string extensible_format(int sub_tag, int channels, int bits, int rate, int valid_bits)
{
    static const char kFamily[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, char(0x80),
                                     0x00, 0x00, char(0xAA), 0x00, 0x38, char(0x9B), 0x71};
    return format_fields(0xFFFE, channels, bits, rate) + le16(22) + le16(valid_bits) + le32(3) + le16(sub_tag) +
           std::string(kFamily, sizeof(kFamily));
}

// The 16 bytes of the format chunk of PCM samples.
inline std::string pcm_format(int channels, int bits, int rate)
{
    return format_fields(1, channels, bits, rate);
}

// A PCM WAV file: the format chunk, then the samples.
inline std::string wav_file(int channels, int bits, int rate, const std::string& pcm)
{
    return riff(chunk("fmt ", pcm_format(channels, bits, rate)) + chunk("data", pcm));
}

}  // namespace wav_test
