// texture_test_support.h: texture source files made in memory for the
// texture tests: TGA images (grey, RGB, RGBA), DDS files of DXT blocks,
// legacy texture files and ttc files, plus reading a written ttx back.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/path.h"
#include "jx/scene/texture_load.h"
#include "jx/scene/texture_value.h"

using namespace jx;

namespace jxtest {

using bytes = std::vector<uint8_t>;

inline void put32(bytes& b, size_t at, uint32_t v)
{
    if (b.size() < at + 4)
        b.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

inline uint32_t get32(const bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

inline std::string as_string(const bytes& b)
{
    return std::string(b.begin(), b.end());
}

// An uncompressed TGA (type 3 for one component, else type 2) of w x h
// pixels; samples in R, G, B(, A) order, top row first in the picture.
inline bytes make_tga(uint32_t w, uint32_t h, uint32_t components, const bytes& samples)
{
    bytes out(18, 0);
    out[2] = components == 1 ? 3 : 2;
    out[12] = uint8_t(w);
    out[13] = uint8_t(w >> 8);
    out[14] = uint8_t(h);
    out[15] = uint8_t(h >> 8);
    out[16] = uint8_t(components * 8);
    out[17] = 0x20;  // top-left origin
    for (size_t i = 0; i < samples.size(); i += components) {
        if (components >= 3) {
            out.push_back(samples[i + 2]);
            out.push_back(samples[i + 1]);
            out.push_back(samples[i]);
            if (components == 4)
                out.push_back(samples[i + 3]);
        } else {
            out.push_back(samples[i]);
        }
    }
    return out;
}

// A 24-bit BMP (rows stored bottom-up); samples R, G, B, top row first.
inline bytes make_bmp(uint32_t w, uint32_t h, const bytes& rgb)
{
    const uint32_t stride = (w * 3 + 3) / 4 * 4;
    bytes out(54, 0);
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, 54 + stride * h);
    put32(out, 10, 54);
    put32(out, 14, 40);
    put32(out, 18, w);
    put32(out, 22, h);
    out[26] = 1;
    out[28] = 24;
    for (uint32_t y = h; y-- > 0;) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = rgb.data() + (size_t(y) * w + x) * 3;
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
        }
        out.resize(out.size() + (stride - w * 3), 0);
    }
    return out;
}

// Every pixel the same samples.
inline bytes solid(uint32_t w, uint32_t h, const bytes& pixel)
{
    bytes out;
    for (uint32_t i = 0; i < w * h; ++i)
        out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}

// Blocks of a whole chain: level i ceil(w/4) x ceil(h/4) blocks, down to 1x1
// or `levels` levels; every byte a position-dependent value.
inline bytes make_blocks(uint32_t w, uint32_t h, uint32_t block_bytes, uint32_t levels, uint32_t seed = 1)
{
    bytes out;
    uint32_t state = seed * 2654435761u;
    for (uint32_t i = 0; i < levels; ++i) {
        const size_t n = size_t((w + 3) / 4) * ((h + 3) / 4) * block_bytes;
        for (size_t k = 0; k < n; ++k) {
            state = state * 1664525u + 1013904223u;
            out.push_back(uint8_t(state >> 24));
        }
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return out;
}

// A DDS file: 128-byte header with the four-character code, then data.
inline bytes make_dds(uint32_t w, uint32_t h, int32_t mip_count, const char* fourcc, const bytes& data)
{
    bytes out(128, 0);
    std::memcpy(out.data(), "DDS ", 4);
    put32(out, 4, 124);
    put32(out, 8, 0x1007 | 0x20000);
    put32(out, 12, h);
    put32(out, 16, w);
    put32(out, 28, uint32_t(mip_count));
    put32(out, 76, 32);
    put32(out, 80, 4);
    std::memcpy(out.data() + 84, fourcc, 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A legacy texture file: 32-byte header (header length 32 unless given).
inline bytes make_legacy(int32_t type, int32_t w, int32_t h, const bytes& payload, int32_t header_length = 32,
                         uint32_t seed = 0)
{
    bytes out(32, 0);
    put32(out, 0, 12345);
    put32(out, 4, uint32_t(type));
    put32(out, 8, uint32_t(w));
    put32(out, 12, uint32_t(h));
    put32(out, 20, uint32_t(header_length));
    put32(out, 24, seed);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// A ttc file with a plain payload (stored size = payload size).
inline bytes make_ttc(uint32_t w, uint32_t h, const bytes& payload)
{
    bytes out(256, 0);
    put32(out, 0, 12346);
    put32(out, 4, 256);
    put32(out, 12, uint32_t(payload.size()));
    put32(out, 16, uint32_t(payload.size()));
    put32(out, 20, w);
    put32(out, 24, h);
    put32(out, 28, 1);
    put32(out, 32, 0x12345672);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// A written ttx read back; type, sizes and level count, data.
struct ttx_contents {
    bool ok = false;
    uint32_t type = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t levels = 0;
    bytes data;
};

inline ttx_contents read_ttx(const std::string& path)
{
    ttx_contents out;
    jxtexturevalue value;
    out.ok = jxtexture_load_ttx(jxpath::FromUtf8(path.data(), path.size()), value);
    if (out.ok) {
        out.type = value.type;
        out.width = value.width;
        out.height = value.height;
        out.levels = value.nummipmap;
        out.data.assign(value.data.items, value.data.items + value.data.count);
    }
    return out;
}

}  // namespace jxtest
