// wav_test_support.h: WAV files the tests write byte by byte: little-endian
// numbers, RIFF chunks (with or without their pad byte), format chunks of any
// format tag, and whole PCM files.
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
