// texture_load_fuzz.cpp: feeds arbitrary bytes to the texture file readers.
// The first byte picks the reader: even, a ttx texture file (a property file
// holding a jxtexturevalue, possibly with .basis data inside); odd, a .basis
// file read as the loader reads it, then transcoded to every wanted type.
// The rest of the input is the file. Log lines go to "jx.log" in a scratch
// folder made at start-up. scripts/fuzz seeds the corpus with the .basis files
// of tests/data/basis/ (one 0x01 byte in front); ttx files written by
// jxtexture_save make further good seeds.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "jx/basisu/basisu_transcoder.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"
#include "jx/scene/texture_load.h"
#include "jx/scene/texture_value.h"

using namespace jx;

namespace {

// Wanted types of jxtexture_transcode_basis: RGBA32, BC3, ETC1, ETC2 RGBA,
// automatic, BC1 for anything else.
const uint32 kWanted[] = {2, 12, 21, 22, 27, 0};

// Images above this many pixels only run the readers, not every transcode,
// to keep each input fast.
constexpr uint64 kMaxFuzzPixels = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("texture_load_fuzz-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    jxlist<uint8> file;
    file.AppendRange(data + 1, size - 1);
    const jxpath name(jxstring_view("fuzz.ttx"));
    if ((data[0] & 1) == 0) {
        jxtexturevalue value;
        jxtexture_read_ttx(name, std::move(file), value);
        return 0;
    }
    basist::basisu_transcoder transcoder;
    basist::basisu_image_info info;
    const bool small = file.Count() != 0 && transcoder.get_image_info(file.Data(), uint32(file.Count()), info, 0) &&
                       uint64(info.m_orig_width) * info.m_orig_height <= kMaxFuzzPixels;
    if (!small && (data[0] & 2) == 0)
        return 0;  // large images through the reader's size checks only now and then
    jxtexturevalue value;
    jxtexture_read_basis(name, file, value);
    if (!small)
        return 0;
    for (uint32 wanted : kWanted) {
        jxlist<uint8> out;
        uint32 width = 0, height = 0, type = wanted;
        jxtexture_transcode_basis(string8u("fuzz"), file, out, width, height, type);
    }
    return 0;
}
