// Feeds arbitrary bytes to the .basis transcoder through the texture loader's
// call sequence (header, file and image information, start, every level in
// every output format). Each input runs twice: as given, and with both CRCs
// made to agree so that mutations reach the codebook and slice decoders.
// scripts/fuzz seeds the corpus with the .basis files of tests/data/basis/.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "jx/basisu/basisu_bits.h"
#include "jx/basisu/basisu_transcoder.h"


namespace {

using basist::transcoder_texture_format;

const transcoder_texture_format kFormats[] = {
    transcoder_texture_format::cTFRGBA32,   transcoder_texture_format::cTFETC1_RGB,
    transcoder_texture_format::cTFBC1_RGB,  transcoder_texture_format::cTFBC3_RGBA,
    transcoder_texture_format::cTFETC2_RGBA,
};

// Keeps a fuzzed header from asking for huge output buffers.
constexpr uint32_t kMaxBlocks = 1u << 14;

void run(const uint8_t* data, uint32_t size) {
    basist::basisu_transcoder t;
    basist::basisu_file_info fi;
    basist::basisu_image_info ii;
    if (!t.validate_header(data, size) || !t.get_file_info(data, size, fi) ||
        !t.get_image_info(data, size, ii, 0) || !t.start_transcoding(data, size))
        return;
    std::vector<uint8_t> out;
    for (uint32_t level = 0; level < ii.m_total_levels; ++level) {
        uint32_t w = 0, h = 0, blocks = 0;
        if (!t.get_image_level_desc(data, size, 0, level, w, h, blocks) || blocks > kMaxBlocks)
            return;
        for (transcoder_texture_format fmt : kFormats) {
            const bool pixels = basist::basis_transcoder_format_is_uncompressed(fmt);
            const uint32_t units = pixels ? w * h : blocks;
            out.assign(size_t(units) * basist::basis_get_bytes_per_block_or_pixel(fmt), 0);
            t.transcode_image_level(data, size, 0, level, out.data(), units, fmt);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    std::vector<uint8_t> copy(data, data + size);
    run(copy.data(), uint32_t(copy.size()));
    if (size > 77) {
        const uint32_t data_size = uint32_t(copy[8]) | (uint32_t(copy[9]) << 8) |
                                   (uint32_t(copy[10]) << 16) | (uint32_t(copy[11]) << 24);
        if (77 + uint64_t(data_size) <= size) {
            const uint16_t crc = basist::basis_crc16(copy.data() + 77, data_size);
            copy[12] = uint8_t(crc);
            copy[13] = uint8_t(crc >> 8);
        }
        const uint16_t crc = basist::basis_crc16(copy.data() + 8, 69);
        copy[6] = uint8_t(crc);
        copy[7] = uint8_t(crc >> 8);
        run(copy.data(), uint32_t(copy.size()));
    }
    return 0;
}
