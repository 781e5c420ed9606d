#include "compressonator.h"

#include "cmp_blocks.h"

#include <algorithm>

namespace {

// Fills 16 RGBA pixels of the block at (bx, by) blocks, repeating the last
// column and row of the image into partial blocks. The channel offsets are
// template arguments so the common layouts compile to straight copies.
template <int Bytes, int R, int G, int B, int A>
void fetch_block_as(const CMP_Texture& src, uint64_t pitch, uint32_t bx, uint32_t by, uint8_t rgba[64])
{
    for (uint32_t y = 0; y < 4; ++y) {
        const uint32_t sy = std::min(by * 4 + y, src.dwHeight - 1);
        const uint8_t* row = src.pData + sy * pitch;
        for (uint32_t x = 0; x < 4; ++x) {
            const uint32_t sx = std::min(bx * 4 + x, src.dwWidth - 1);
            const uint8_t* p = row + uint64_t(sx) * Bytes;
            uint8_t* o = rgba + 4 * (4 * y + x);
            o[0] = R >= 0 ? p[R] : 0;
            o[1] = G >= 0 ? p[G] : 0;
            o[2] = B >= 0 ? p[B] : 0;
            o[3] = A >= 0 ? p[A] : 255;
        }
    }
}

using FetchBlock = void (*)(const CMP_Texture&, uint64_t, uint32_t, uint32_t, uint8_t*);

struct SourceLayout {
    CMP_FORMAT format;
    int bytes;  // per pixel
    FetchBlock fetch;
};

// The fetch arguments are bytes per pixel and the offsets of R, G, B and A
// in a pixel (-1: absent; see the table in compressonator.h).
//  format                  bytes   fetch
const SourceLayout kSources[] = {
    {CMP_FORMAT_RGBA_8888,  4,      fetch_block_as<4, 0, 1, 2, 3>},
    {CMP_FORMAT_BGRA_8888,  4,      fetch_block_as<4, 2, 1, 0, 3>},
    {CMP_FORMAT_RGB_888,    3,      fetch_block_as<3, 2, 1, 0, -1>},
    {CMP_FORMAT_BGR_888,    3,      fetch_block_as<3, 2, 1, 0, -1>},
    {CMP_FORMAT_RG_8,       2,      fetch_block_as<2, 1, 0, -1, -1>},
    {CMP_FORMAT_R_8,        1,      fetch_block_as<1, 0, -1, -1, -1>},
};

const SourceLayout* find_source(CMP_FORMAT f)
{
    for (const SourceLayout& s : kSources)
        if (s.format == f)
            return &s;
    return nullptr;
}

enum class Codec { bc1, bc3, bc4, bc5, etc2_rgb, etc2_rgba };

struct DestLayout {
    CMP_FORMAT format;
    int block_bytes;
    Codec codec;
};

//  format                  block bytes   codec
const DestLayout kDests[] = {
    {CMP_FORMAT_BC1,        8,            Codec::bc1},
    {CMP_FORMAT_DXT1,       8,            Codec::bc1},
    {CMP_FORMAT_BC3,        16,           Codec::bc3},
    {CMP_FORMAT_DXT5,       16,           Codec::bc3},
    {CMP_FORMAT_BC4,        8,            Codec::bc4},
    {CMP_FORMAT_BC5,        16,           Codec::bc5},
    {CMP_FORMAT_ETC2_RGB,   8,            Codec::etc2_rgb},
    {CMP_FORMAT_ETC2_RGBA,  16,           Codec::etc2_rgba},
};

const DestLayout* find_dest(CMP_FORMAT f)
{
    for (const DestLayout& d : kDests)
        if (d.format == f)
            return &d;
    return nullptr;
}

constexpr uint64_t kMaxBufferSize = 0xFFFFFFFFull;

// Bytes the texture needs, 0 when it cannot be described (see the header).
uint64_t buffer_size(const CMP_Texture* t)
{
    if (t == nullptr || t->dwSize != sizeof(CMP_Texture) || t->dwWidth == 0 || t->dwHeight == 0)
        return 0;
    // Each factor is below 2^35, so checking against the limit by division
    // keeps every product in range.
    uint64_t unit = 0, count = 0;
    if (const SourceLayout* s = find_source(t->format)) {
        unit = t->dwPitch != 0 ? uint64_t(t->dwPitch) : uint64_t(t->dwWidth) * uint64_t(s->bytes);
        count = t->dwHeight;
    } else if (const DestLayout* d = find_dest(t->format)) {
        unit = uint64_t(d->block_bytes) * ((uint64_t(t->dwWidth) + 3) / 4);
        count = (uint64_t(t->dwHeight) + 3) / 4;
    } else {
        return 0;
    }
    if (unit > kMaxBufferSize || count > kMaxBufferSize / unit)
        return 0;
    return unit * count;
}

void channel(const uint8_t rgba[64], int k, uint8_t out[16])
{
    for (int i = 0; i < 16; ++i)
        out[i] = rgba[4 * i + k];
}

// Textures at most this wide have few blocks to a row, and levels of that
// width few blocks in all but for rare shapes (small textures and the small
// levels of every mip chain): their BC1 and BC3 colour blocks all get the
// thorough fit, and their ETC2 and EAC blocks the wide search. The width
// alone decides, so the bands of rows a level may be cut into are fitted as
// the whole level is.
constexpr uint32_t kSmallLevelWidth = 64;

void encode_block(Codec codec, const uint8_t rgba[64], uint8_t* out, cmp::Bc1Effort effort, cmp::Etc2Search search)
{
    uint8_t values[16];
    switch (codec) {
    case Codec::bc1:
        cmp::encode_bc1_block(rgba, out, false, effort);
        break;
    case Codec::bc3:
        // The colour hidden under low alpha costs little on screen: the
        // colour is fitted in proportion to alpha.
        channel(rgba, 3, values);
        cmp::encode_bc4_block(values, out);
        cmp::encode_bc1_block_weighted(rgba, values, out + 8, true, effort);
        break;
    case Codec::bc4:
        channel(rgba, 0, values);
        cmp::encode_bc4_block(values, out);
        break;
    case Codec::bc5:
        channel(rgba, 0, values);
        cmp::encode_bc4_block(values, out);
        channel(rgba, 1, values);
        cmp::encode_bc4_block(values, out + 8);
        break;
    case Codec::etc2_rgb:
        cmp::encode_etc2_rgb_block(rgba, out, search);
        break;
    case Codec::etc2_rgba:
        // As for BC3, the colour is fitted in proportion to alpha.
        channel(rgba, 3, values);
        cmp::encode_eac_alpha_block(values, out, search);
        cmp::encode_etc2_rgb_block_weighted(rgba, values, out + 8, search);
        break;
    }
}

}  // namespace

CMP_DWORD CMP_CalculateBufferSize(const CMP_Texture* pTexture)
{
    return CMP_DWORD(buffer_size(pTexture));
}

CMP_ERROR CMP_ConvertTexture(CMP_Texture* pSourceTexture, CMP_Texture* pDestTexture,
                             const CMP_CompressOptions* pOptions, CMP_Feedback_Proc pFeedbackProc)
{
    if (pSourceTexture == nullptr || pSourceTexture->dwSize != sizeof(CMP_Texture))
        return CMP_ERR_INVALID_SOURCE_TEXTURE;
    if (pDestTexture == nullptr || pDestTexture->dwSize != sizeof(CMP_Texture))
        return CMP_ERR_INVALID_DEST_TEXTURE;
    if (pOptions != nullptr) {
        if (pOptions->dwSize != sizeof(CMP_CompressOptions))
            return CMP_ERR_GENERIC;
        if (!(pOptions->fquality >= 0.0f && pOptions->fquality <= 1.0f))  // also refuses NaN
            return CMP_ERR_GENERIC;
    }
    const CMP_Texture& src = *pSourceTexture;
    const CMP_Texture& dst = *pDestTexture;
    const SourceLayout* layout = find_source(src.format);
    if (layout == nullptr)
        return CMP_ERR_UNSUPPORTED_SOURCE_FORMAT;
    const DestLayout* dest = find_dest(dst.format);
    if (dest == nullptr)
        return CMP_ERR_UNSUPPORTED_DEST_FORMAT;

    // Source: a pitch that holds a row, and a buffer that holds every row.
    if (src.dwWidth == 0 || src.dwHeight == 0 || src.pData == nullptr)
        return CMP_ERR_INVALID_SOURCE_TEXTURE;
    const uint64_t row_bytes = uint64_t(src.dwWidth) * uint64_t(layout->bytes);
    const uint64_t pitch = src.dwPitch != 0 ? src.dwPitch : row_bytes;
    if (pitch < row_bytes || row_bytes > src.dwDataSize ||
        uint64_t(src.dwHeight - 1) > (src.dwDataSize - row_bytes) / pitch)
        return CMP_ERR_INVALID_SOURCE_TEXTURE;

    if (dst.dwWidth != src.dwWidth || dst.dwHeight != src.dwHeight)
        return CMP_ERR_SIZE_MISMATCH;
    const uint64_t dest_size = buffer_size(&dst);
    if (dst.pData == nullptr || dest_size == 0 || dest_size > dst.dwDataSize)
        return CMP_ERR_INVALID_DEST_TEXTURE;

    const bool small = src.dwWidth <= kSmallLevelWidth;
    const cmp::Bc1Effort effort = small ? cmp::Bc1Effort::thorough : cmp::Bc1Effort::adaptive;
    const cmp::Etc2Search search = small ? cmp::Etc2Search::wide : cmp::Etc2Search::usual;
    const uint32_t blocks_x = (src.dwWidth + 3) / 4;
    const uint32_t blocks_y = (src.dwHeight + 3) / 4;
    uint8_t* out = dst.pData;
    uint8_t rgba[64];
    for (uint32_t by = 0; by < blocks_y; ++by) {
        for (uint32_t bx = 0; bx < blocks_x; ++bx) {
            layout->fetch(src, pitch, bx, by, rgba);
            encode_block(dest->codec, rgba, out, effort, search);
            out += dest->block_bytes;
        }
        if (pFeedbackProc != nullptr && pFeedbackProc(100.0f * float(by + 1) / float(blocks_y), 0, 0))
            return CMP_ABORTED;
    }
    return CMP_OK;
}
