// bc1_chain.h: the payload of a BC1 texture with its whole mip chain, as the
// texture saver packs it: every level of the cmp benchmark's natural-looking
// picture, drawn at that level's size and encoded by our BC1 encoder, level
// after level, largest first.
#pragma once

#include <cstdint>
#include <vector>

#include "natural_image.h"

namespace lzham_bench
{

// The BC1 blocks of every level from side x side down to 1 x 1, appended.
inline std::vector<uint8_t> bc1_chain(uint32_t side)
{
    std::vector<uint8_t> out;
    for (uint32_t s = side;; s /= 2)
    {
        const cmptest::Image level = cmpbench::make_natural(s, 3);
        const std::vector<uint8_t> blocks =
            cmptest::convert(cmptest::swapped_for_compressor(level), s, s, 3, CMP_FORMAT_RGB_888, CMP_FORMAT_BC1);
        out.insert(out.end(), blocks.begin(), blocks.end());
        if (s == 1)
        {
            break;
        }
    }
    return out;
}

} // namespace lzham_bench
