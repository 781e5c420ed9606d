#include "tilecut_writer.h"

#include "jx/scene/texture_encoder.h"

namespace jx {

namespace {

constexpr uint32 kHeaderWord = 0;          // no ttc header: tiles are ttx files
constexpr uint8 kInterpolationLanczos = 1; // the encoder's index: 1 is Lanczos

}  // namespace

bool tilecut_write_tile(const jximage& tile, const jxpath& name, bool compressed, uint32* errors)
{
    const uint32 format = compressed ? kFormatBc : kFormatRaw;
    return compress_texture_image(tile, name, format, kHeaderWord, kInterpolationLanczos,
                                  /*mipmaps=*/1, /*compress_file=*/1, errors, /*verbose=*/false) == 1;
}

}  // namespace jx
