// texture_encoder_internal.h: what the encoding of a whole image
// (texture_encoder.cpp) and the encoding begun while an image is decoded
// (texture_encoder_stream.cpp) share: the format checks, the block formats,
// the chain's sizes, the bands of block rows and the writing of the file.
// Used by those two only.
#pragma once

#include <atomic>
#include <vector>

#include "jx/cmp/compressonator.h"
#include "jx/scene/image.h"
#include "jx/foundation/jxtypes.h"
#include "jx/scene/resize_image.h"
#include "jx/foundation/string_view.h"
#include "jx/scene/texture_level_data.h"

namespace jx {

class jxpath;

namespace texture_encoding {

constexpr jxstring_view kTag = "texture-compress";

// One more error on the caller's counter (shared between threads); the value
// this increment produced, for the message.
uint32 count_error(uint32* errors);

// Whether a is one of the format selectors of jxtexture_format_selector.
bool is_defined_format(uint32 a);

// Whether ETC2 (a of 5 or 9) meets an image it has no layout for (other
// than 3 or 4 components): compress_texture then writes raw levels.
bool etc2_needs_raw(uint32 a, uint32 components);

// Whether format a has a layout for images of components (after the ETC2
// adjustment): BC has none for two components, BC5 is for two only.
bool components_fit(uint32 a, uint32 components);

// A level format: what Compressonator is handed and the level type code.
struct level_format {
    CMP_FORMAT source = CMP_FORMAT_Unknown;
    CMP_FORMAT destination = CMP_FORMAT_Unknown;
    uint32 type = 0;
    bool bc_path = false;  // the BC options (mode mask)
};

// The block format of a level of format selector a and components; source
// Unknown when the selector has no block layout for them.
level_format block_format(uint32 a, uint32 components);

// The level type code of a chain: the block format's, or for raw levels
// (a = 0) R, RG or RGBA by components.
uint32 level_type(uint32 a, uint32 components);

// The chain's sizes: width x height, then each side halved (a side of 1
// staying 1) down to 1x1 when mipmaps is set.
std::vector<jxresize_size> chain_sizes(uint32 width, uint32 height, bool mipmaps);

// A level's 8-bit samples, components as the chain's: a level image, or the
// storage of an image whose later rows are still being decoded.
struct level_view {
    const uint8* pixels = nullptr;
    uint32 width = 0;
    uint32 height = 0;
};

inline level_view view_of(const jximage& image)
{
    return {image.pixels.Data(), image.width, image.height};
}

// Rows of a level encoded by one task: a whole number of block rows, so the
// bands' blocks put together are the level's blocks. The split depends on
// the level's size only, never on the number of threads.
constexpr uint32 kBandRows = 64;
static_assert(kBandRows % 4 == 0);

// A chain of fewer pixels is encoded on the calling thread alone: handing
// its bands to other threads would cost more than it saves.
constexpr uint64 kSharedChainPixels = 256 * 256;

// A band of a level and where its bytes go in the payload.
struct band_job {
    uint32 level = 0;
    uint32 first_row = 0;
    uint32 rows = 0;
    uint64 offset = 0;
    uint64 bytes = 0;
};

// The most threads for the bands of a chain of sizes: the calling thread
// alone for a small chain, else no limit but the budget.
uint32 chain_threads(const std::vector<jxresize_size>& sizes);

// The payload becomes total bytes of levels levels, each byte left for a
// band to write; false, with the payload empty, when the heap refuses them.
bool allocate_payload(jxtexture_level_data& payload, uint64 total, uint32 levels);

// The bands of a chain of sizes, level after level, each level's bands top
// first, and the payload's size. False, with failed_level the first level of
// no bytes, when the format has no blocks of a level's size.
bool plan_bands(const std::vector<jxresize_size>& sizes, uint32 a, uint32 components, std::vector<band_job>& jobs,
                uint64& total, uint32& failed_level);

// Encodes a band of level into out (job.bytes bytes): raw for a = 0 (three
// components expanded to RGBA), else copied into Compressonator's byte
// order and compressed. False when it cannot be compressed.
bool encode_band(const level_view& level, uint32 a, uint32 components, const level_format& format,
                 const band_job& job, uint8* out);

// The lowest level that failed to encode, kept by threads at once.
class failed_level {
public:
    void Add(uint32 level);
    bool Any() const { return level_.load() != kNone; }
    uint32 Level() const { return level_.load(); }

private:
    static constexpr uint32 kNone = ~uint32(0);
    std::atomic<uint32> level_{kNone};
};

// Encodes a band into payload (the chain's levels by index), noting its
// level when it fails (also by throwing).
void encode_band_into(const std::vector<level_view>& levels, uint32 a, uint32 components, const level_format& format,
                      const band_job& job, uint8* payload, failed_level& failed);

// Encodes the bands of jobs into payload on the worker threads, at most
// threads at once (0: the budget), noting the levels that fail.
void encode_bands(const std::vector<level_view>& levels, uint32 a, uint32 components, const std::vector<band_job>& jobs,
                  uint32 threads, uint8* payload, failed_level& failed);

// The refusals of a chain whose level index could not be resized or
// encoded (logged with the image's name; the error counted). Return 0. A
// level that could not be resized for want of memory (a refusal noted in the
// thread's work) says so, with the bytes refused.
int32 refuse_unresized_level(const jximage& image, const jxresize_size& size, uint32* errors);
int32 refuse_unencoded_level(const jximage& image, uint32 index, const jxresize_size& size, uint32* errors);
// The refusal of an image whose buffer of bytes the heap refused.
int32 refuse_for_memory(const jximage& image, uint64 bytes, uint32* errors);

// Writes the payload of a chain of a width x height level 0 and type: a ttc
// file (out with the extension "ttc") for a of 7 to 9, else a texture file,
// packed as compress_file says (never a Basis ttc). Returns 1, or 0 with the
// error counted and logged when the write fails.
int32 write_texture_file(const jxpath& out, uint32 a, uint32 type, uint32 width, uint32 height, uint32 ttc_value,
                         jxtexture_level_data& payload, uint8 compress_file, uint32* errors, bool verbose);

}  // namespace texture_encoding

}  // namespace jx
