// What each texture setting type writes for the sources that do not take its
// own blocks, inside whole assetmill runs: DDS chains, kept as their DXT
// blocks in a ttx texture (told at every verbose level) unless the type is
// "ttx_etc2"; grey images under the ETC2 types; and ttc files whose payload
// does not unpack.
#include <gtest/gtest.h>

#include <string>

#include "assetmill_run_state.h"
#include "texture_run_fixture.h"
#include "texture_test_support.h"
#include "jx/scene/s3tc_decode.h"
#include "jx/scene/texture_value.h"

using namespace jx;

namespace {

using jxtest::as_string;
using jxtest::bytes;
using jxtest::make_blocks;
using jxtest::make_dds;
using jxtest::make_ttc;
using jxtest::member;
using jxtest::regex;

using texture_types = jxtest::texture_run_fixture;

TEST_F(texture_types, dds_chains_keep_their_blocks_unless_the_type_is_ttx_etc2)
{
    struct Case {
        const char* type;
        const char* written;  // a ttx texture whatever its extension
        bool kept;
    };
    const Case kCases[] = {
        //  type          written                  kept
        {   "ttx_dxt",    "base/out/chain.ttx",    true  },
        {   "ttc_dxt",    "base/out/chain.ttc",    true  },
        {   "ttc_etc2",   "base/out/chain.ttc",    true  },
        {   "ttc_bu",     "base/out/chain.ttc",    true  },
        {   "ttx_etc2",   "base/out/chain.ttx",    false },
    };
    const bytes chain = make_blocks(32, 32, 16, 6);
    write("in/chain.dds", as_string(make_dds(32, 32, 6, "DXT5", chain)));
    for (const Case& c : kCases) {
        for (const char* verbose : {"0", "1"}) {
            SCOPED_TRACE(std::string(c.type) + " verbose " + verbose);
            std::filesystem::remove_all(path("base"));
            write_config("dds", {regex(".*") + member("string8u", "type", c.type)},
                         member("uint32", "verbose_mode", verbose));
            run();
            EXPECT_EQ(error_count.load(), 0u) << log();
            EXPECT_EQ(textures_copied.load(), 1u);
            const jxtest::ttx_contents out = ttx(c.written);
            ASSERT_TRUE(out.ok) << log();
            const std::string line = "(dds 'in/chain.dds' keeps its 6 levels of DXT5 blocks: written as they are "
                                     "into the ttx texture '" + std::string(c.written) + "')";
            if (c.kept) {
                EXPECT_EQ(out.type, uint32_t(kTextureTypeDXT5));
                EXPECT_EQ(out.levels, 6);
                // Alone at verbose 0; after the file's details at verbose 1.
                const std::string details = std::string(verbose) == "0" ? "  " : "cf=1  ";
                EXPECT_EQ(count_lines(details + line), 1) << log();
            } else {
                EXPECT_EQ(out.type, uint32_t(kTextureTypeETC2RGBA));
                EXPECT_EQ(count_lines("(dds 'in/chain.dds' keeps"), 0) << log();
            }
        }
    }
}

// DXT1 blocks in three-colour mode (first colour not above the second)
// make their index-3 texels transparent, as a viewer of the DDS shows them.
// The texture is the opaque DXT1 type all the same, kept or encoded anew:
// those texels come out black, and only their colour is kept.
TEST_F(texture_types, a_dxt1_dds_with_transparent_texels_becomes_opaque_dxt1_with_them_black)
{
    // One block repeated: colours 0x2400 and 0x47E0, texel k takes index
    // kIndices[k]; 9 of the 16 texels take index 3.
    const uint8_t kIndices[16] = {0, 3, 1, 3, 3, 3, 2, 3, 0, 1, 3, 3, 3, 0, 3, 1};
    bytes block = {0x00, 0x24, 0xE0, 0x47, 0, 0, 0, 0};
    for (int k = 0; k < 16; ++k)
        block[4 + k / 4] = uint8_t(block[4 + k / 4] | (kIndices[k] << (2 * (k % 4))));
    const auto blocks = [&](int count) {
        bytes out;
        for (int i = 0; i < count; ++i)
            out.insert(out.end(), block.begin(), block.end());
        return out;
    };
    write("in/chain.dds", as_string(make_dds(16, 16, 5, "DXT1", blocks(16 + 4 + 1 + 1 + 1))));
    write("in/single.dds", as_string(make_dds(16, 16, 1, "DXT1", blocks(16))));
    write_config("dds", {regex(".*")});
    run();
    EXPECT_EQ(error_count.load(), 0u) << log();
    for (const char* name : {"base/out/chain.ttx", "base/out/single.ttx"}) {
        SCOPED_TRACE(name);
        const jxtest::ttx_contents t = ttx(name);
        ASSERT_TRUE(t.ok) << log();
        EXPECT_EQ(t.type, 10u);  // DXT1 without alpha
        EXPECT_EQ(t.levels, 5);
        jxlist<uint8> data;
        data.AppendRange(t.data.data(), t.data.size());
        jxlist<uint8> pixels;
        pixels.Assign(16 * 16 * 4, 0);
        ASSERT_TRUE(jxs3tc_decode_dxt1(data, 16, 16, pixels));
        // The levels are turned upside down: texel (x, y) of the source block
        // is texel (x, 3 - y) of the written one.
        for (uint32 y = 0; y < 16; ++y) {
            for (uint32 x = 0; x < 16; ++x) {
                const uint8 index = kIndices[4 * (3 - y % 4) + x % 4];
                const uint8* p = pixels.items + 4 * (16 * y + x);
                const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
                EXPECT_EQ(black, index == 3) << x << "," << y;
            }
        }
    }
}

TEST_F(texture_types, grey_images_under_etc2_types_are_uncompressed_ttx_textures)
{
    write_tga("in/grey.tga", 8, 8, {90});
    for (const char* type : {"ttx_etc2", "ttc_etc2"}) {
        SCOPED_TRACE(type);
        std::filesystem::remove_all(path("base"));
        write_config("tga", {regex(".*") + member("string8u", "type", type)});
        run();
        EXPECT_EQ(error_count.load(), 0u) << log();
        const std::string written = std::string("base/out/grey.") + (type[2] == 'c' ? "ttc" : "ttx");
        const jxtest::ttx_contents out = ttx(written);
        ASSERT_TRUE(out.ok) << log();
        EXPECT_EQ(out.type, uint32_t(kTextureTypeR));
        EXPECT_EQ(out.data[0], 90);
    }
}

TEST_F(texture_types, a_ttc_payload_that_does_not_unpack_shows_the_unpacker_line_first)
{
    // Stored size and unpacked size differ, so the payload must unpack; it
    // is no zlib stream.
    bytes ttc = make_ttc(4, 4, bytes(64, 0x55));
    jxtest::put32(ttc, 16, 1000);
    write("in/broken.ttc", as_string(ttc));
    write_config("ttc", {regex(".*")});
    run();
    const std::vector<std::string> lines = log_lines();
    std::vector<std::string> errors;
    for (const std::string& line : lines) {
        if (line.starts_with("ERROR:"))
            errors.push_back(line);
    }
    ASSERT_EQ(errors.size(), 3u) << log();
    EXPECT_EQ(errors[0], "ERROR:  tinfl_decompress() failed with status -1!");
    EXPECT_TRUE(errors[1].starts_with("ERROR:  (ttc file 'in/broken.ttc' is invalid. errors=1)")) << errors[1];
    EXPECT_TRUE(errors[2].starts_with("ERROR:  (cannot convert image file 'in/broken.ttc'. errors=2)")) << errors[2];
    EXPECT_EQ(error_count.load(), 2u);
}

}  // namespace
