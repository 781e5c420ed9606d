// texture_encoder_stream_test.cpp: encodings begun while an image's rows
// come in, fed as a decoder feeds them (the test thread writes the rows and
// tells them, the workers encode the bands meanwhile): the same file bytes
// as the encoding of the whole image for every format, budget and way the
// rows arrive; many images at once; streams that cannot begin, stop early
// or finish on another image.
#include "jx/scene/texture_encoder_stream.h"
#include "scene_test_fixtures.h"
#include "texture_encoder_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jx/foundation/path.h"
#include "test_data.h"
#include "jx/scene/texture_encoder.h"
#include "jx/foundation/work_threads.h"

using namespace jx;

using encoder_test::natural_image;
using scene_test::bytes;
using scene_test::make_path;
using scene_test::scoped_log_folder;

namespace {

// An encoding's settings, as compress_texture_image takes them.
struct settings {
    uint32 a = 1;
    uint8 interpolation = 1;
    uint8 mipmaps = 1;
    uint8 compress_file = 0;
};

// The file the whole-image encoding writes.
bytes whole_image_file(const jximage& source, const std::string& name, const settings& s)
{
    uint32 errors = 0;
    EXPECT_EQ(compress_texture_image(source, make_path(name), s.a, 0, s.interpolation, s.mipmaps, s.compress_file,
                                     &errors, false),
              1);
    EXPECT_EQ(errors, 0u);
    return jxtest_read_file(name);
}

// Decodes source into a fresh image as a reader would, step rows at a time
// (0: every row only at the end) from the top or from the bottom, telling
// the stream after each step, then finishes. The image's storage is made
// before the stream begins on it.
int32 streamed(const jximage& source, const std::string& name, const settings& s, uint32 step, bool from_bottom,
               uint32* errors, bool* begun = nullptr)
{
    jximage loading(source.width, source.height, source.components, source.bits, source.name);
    jxtexture_encoder_stream stream;
    const bool began = stream.Begin(loading, s.a, s.interpolation, s.mipmaps);
    if (begun != nullptr)
        *begun = began;
    const uint32 h = loading.height;
    const uint64 row_bytes = loading.ByteCount() / h;
    for (uint32 done = 0; done < h;) {
        const uint32 rows = step == 0 ? h : std::min(step, h - done);
        const uint32 y = from_bottom ? h - done - rows : done;
        std::memcpy(loading.pixels.Data() + y * row_bytes, source.pixels.Data() + y * row_bytes, rows * row_bytes);
        done += rows;
        if (step == 0)
            break;
        if (from_bottom)
            stream.Rows(h - done, h);
        else
            stream.Rows(0, done);
    }
    return stream.Finish(loading, make_path(name), s.a, 0, s.interpolation, s.mipmaps, s.compress_file, errors,
                         false);
}

TEST(texture_encoder_stream, writes_the_bytes_of_the_whole_image_encoding)
{
    // Sides that are no powers of two: partial edge blocks, and resized rows
    // that cross the edges of the source's bands.
    struct Case { const char* file; uint32 a; uint32 components; uint8 mipmaps; uint8 pack; };
    const Case kCases[] = {
        // file          a  comps  mipmaps  pack
        { "bc1.ttx",     1, 3,     1,       1 },
        { "bc3.ttx",     1, 4,     1,       0 },
        { "bc4.ttc",     8, 1,     1,       1 },
        { "bc5.ttx",     3, 2,     1,       0 },   // two-channel normal maps
        { "etc2.ttc",    9, 3,     1,       0 },
        { "etc2a.ttx",   5, 4,     1,       1 },
        { "raw.ttx",     0, 3,     1,       0 },   // expanded to RGBA
        { "raw1.ttx",    0, 1,     1,       0 },
        { "one.ttx",     1, 3,     0,       0 },   // level 0 alone
    };
    scoped_log_folder folder;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        const jximage source = natural_image(330, 270, c.components, 3);
        const settings s{c.a, 1, c.mipmaps, c.pack};
        const bytes want = whole_image_file(source, std::string("whole_") + c.file, s);
        ASSERT_FALSE(want.empty());
        for (uint32 cores : {1u, 4u})
            for (uint32 step : {0u, 1u, 7u, 64u, 100u})
                for (bool from_bottom : {false, true}) {
                    SCOPED_TRACE(testing::Message() << cores << " cores, rows in steps of " << step
                                                    << (from_bottom ? " from the bottom" : " from the top"));
                    const jxsysthread_scoped_core_budget budget(cores);
                    const std::string name = std::string("streamed_") + c.file;
                    std::filesystem::remove(name);
                    uint32 errors = 0;
                    bool begun = false;
                    ASSERT_EQ(streamed(source, name, s, step, from_bottom, &errors, &begun), 1);
                    EXPECT_TRUE(begun);
                    EXPECT_EQ(errors, 0u);
                    EXPECT_TRUE(jxtest_read_file(name) == want) << "the files differ";
                }
    }
    EXPECT_EQ(folder.Text().find("ERROR"), std::string::npos) << folder.Text();
}

TEST(texture_encoder_stream, images_of_a_folder_stream_at_once_on_shared_cores)
{
    // Images converted as a parallel loop, each fed and encoded while the
    // others are: every file as the whole-image encoding writes it, on any
    // budget, and none waits for ever.
    constexpr uint32 kImages = 6;
    scoped_log_folder folder;
    std::vector<jximage> sources;
    std::vector<bytes> want;
    const settings s{1, 1, 1, 0};
    for (uint32 i = 0; i < kImages; ++i) {
        sources.push_back(natural_image(256 + 32 * i, 256, 3 + i % 2, i + 1));
        want.push_back(whole_image_file(sources[i], "whole" + std::to_string(i) + ".ttx", s));
    }
    for (uint32 cores : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(testing::Message() << cores << " cores");
        const jxsysthread_scoped_core_budget budget(cores);
        std::vector<int32> results(kImages, 0);
        jxsysthread_workers::ForEach(kImages, 0, [&](uint64 i) {
            uint32 errors = 0;
            results[i] = streamed(sources[i], "streamed" + std::to_string(i) + ".ttx", s, 16, i % 2 == 1, &errors);
        });
        for (uint32 i = 0; i < kImages; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(results[i], 1);
            EXPECT_TRUE(jxtest_read_file("streamed" + std::to_string(i) + ".ttx") == want[i]) << "the files differ";
        }
    }
}

TEST(texture_encoder_stream, suits_large_8bit_images_of_block_and_raw_formats)
{
    struct Case { const char* what; uint32 width, height, components, bits, a; bool suits; };
    const Case kCases[] = {
        // what                       width  height comps bits a  suits
        { "BC1",                      256,   256,   3,    8,   1, true  },
        { "BC1 ttc, wide",            4096,  16,    3,    8,   8, true  },
        { "BC5",                      512,   512,   2,    8,   3, true  },
        { "ETC2 RGBA",                300,   300,   4,    8,   5, true  },
        { "raw grey",                 300,   300,   1,    8,   0, true  },
        { "small",                    255,   256,   3,    8,   1, false },
        { "16-bit",                   512,   512,   3,    16,  1, false },
        { "float",                    512,   512,   4,    32,  1, false },
        { "Basis Universal",          512,   512,   4,    8,   2, false },
        { "Basis Universal ttc",      512,   512,   4,    8,   7, false },
        { "ETC2 of grey, made raw",   512,   512,   1,    8,   9, false },
        { "BC of two components",     512,   512,   2,    8,   1, false },
        { "BC5 of three components",  512,   512,   3,    8,   3, false },
        { "five components",          512,   512,   5,    8,   0, false },
        { "no such format",           512,   512,   3,    8,   4, false },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(jxtexture_encoder_stream::Suits(c.width, c.height, c.components, c.bits, c.a), c.suits);
    }
    // A stream begins only on what suits it, and an image whose storage is
    // allocated.
    jxtexture_encoder_stream stream;
    EXPECT_FALSE(stream.Begin(jximage(512, 512, 3, 16, string8("wide")), 1, 1, 1));
    EXPECT_FALSE(stream.Begin(jximage(), 1, 1, 1));
    EXPECT_FALSE(stream.Begun());
}

TEST(texture_encoder_stream, a_stream_not_begun_or_finished_on_another_image_encodes_it_whole)
{
    scoped_log_folder folder;
    const jximage source = natural_image(300, 260, 3, 9);
    const settings s{8, 1, 1, 1};
    const bytes want = whole_image_file(source, "whole.ttc", s);
    {
        // No core free for a thread outside every loop: not begun, and the
        // whole image is encoded when it is in.
        const jxsysthread_scoped_core_budget budget(2);
        jximage loading(source.width, source.height, 3, 8, source.name);
        jxtexture_encoder_stream stream;
        {
            const jxsysthread_core_claim all(2);
            EXPECT_FALSE(stream.Begin(loading, s.a, s.interpolation, s.mipmaps));
        }
        EXPECT_FALSE(stream.Begun());
        std::memcpy(loading.pixels.Data(), source.pixels.Data(), source.ByteCount());
        stream.Rows(0, source.height);
        uint32 errors = 0;
        ASSERT_EQ(stream.Finish(loading, make_path("not_begun.ttc"), s.a, 0, s.interpolation, s.mipmaps,
                                s.compress_file, &errors, false),
                  1);
        EXPECT_TRUE(jxtest_read_file("not_begun.ttc") == want);
    }
    struct Case { const char* what; settings finish; };
    const Case kCases[] = {
        // what                   finish settings
        { "the same settings",    s            },
        { "another selector",     {1, 1, 1, 1} },
        { "another filter",       {8, 0, 1, 1} },
        { "no mipmaps",           {8, 1, 0, 1} },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const jxsysthread_scoped_core_budget budget(4);
        // Begun on one image's storage, finished on a copy of it.
        jximage loading(source.width, source.height, 3, 8, source.name);
        jxtexture_encoder_stream stream;
        ASSERT_TRUE(stream.Begin(loading, s.a, s.interpolation, s.mipmaps));
        std::memcpy(loading.pixels.Data(), source.pixels.Data(), source.ByteCount());
        stream.Rows(0, source.height);
        const std::string extension = c.finish.a == 8 ? ".ttc" : ".ttx";
        const bytes expected = whole_image_file(source, "other" + extension, c.finish);
        ASSERT_FALSE(expected.empty());
        uint32 errors = 0;
        const jximage copy = loading;
        ASSERT_EQ(stream.Finish(copy, make_path("finished" + extension), c.finish.a, 0, c.finish.interpolation,
                                c.finish.mipmaps, c.finish.compress_file, &errors, false),
                  1);
        EXPECT_FALSE(stream.Begun());
        EXPECT_TRUE(jxtest_read_file("finished" + extension) == expected);
        std::filesystem::remove("finished" + extension);
    }
}

TEST(texture_encoder_stream, a_stopped_stream_writes_nothing_and_leaves_no_work_behind)
{
    // A decode that fails halfway: the bands already released may have run,
    // nothing runs once Stop (or the destructor) has returned, and no file
    // is written; the image's storage can go at once.
    scoped_log_folder folder;
    const jximage source = natural_image(320, 320, 4, 2);
    for (uint32 cores : {1u, 4u})
        for (bool destroyed : {false, true}) {
            SCOPED_TRACE(testing::Message() << cores << " cores" << (destroyed ? ", destroyed" : ", stopped"));
            const jxsysthread_scoped_core_budget budget(cores);
            {
                jximage loading(source.width, source.height, 4, 8, source.name);
                jxtexture_encoder_stream stream;
                ASSERT_TRUE(stream.Begin(loading, 1, 1, 1));
                std::memcpy(loading.pixels.Data(), source.pixels.Data(), source.ByteCount() / 2);
                stream.Rows(0, source.height / 2);
                if (!destroyed) {
                    stream.Stop();
                    EXPECT_FALSE(stream.Begun());
                    loading.Clear();  // as a failed load frees the pixels
                }
            }
        }
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Folder()))
        if (entry.path().extension() == ".ttx" || entry.path().extension() == ".ttc")
            written.push_back(entry.path().filename().string());
    EXPECT_TRUE(written.empty()) << written.front();
}

}  // namespace
