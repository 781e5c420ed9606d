// image_load_test.cpp: jximage_load over files written to a temporary
// folder: reader choice by extension and by probing, names, row order, the
// log lines of missing, unknown and broken files, and what a row listener is
// told while files decode, whole or cut short.
#include "jx/scene/image_load.h"
#include "jx/platform/platform_file.h"
#include "scene_test_fixtures.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace jx;

using namespace scene_test;

namespace {

// Writes the bytes in binary mode, truncating any earlier file of that name. The stream closes on
// return, so the whole file is on disk before a load reads it. An empty `data` leaves an empty
// file, which `empty.png` relies on. A failed open is not checked; a missing folder just leaves no
// file.
void write_file(const std::string& name, const bytes& data) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Builds an 8-bit, three-sample RGB TIFF of w×h pixels holding `pattern8` data (w*h*3 bytes). It
// is used wherever a plain strip TIFF is enough.
bytes tiff_rgb(uint32_t w, uint32_t h) {
    tiff_spec s;
    s.width = w;
    s.height = h;
    s.samples = 3;
    s.photometric = 2;  // RGB
    s.data = pattern8(w, h, 3);
    return make_tiff(s);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each case checks the loaded size, its components and its name. The extension decides the reader
// in any letter case (`B.PNG`, `e2.TIFF`, `h.Bmp`). A dot in a folder name (`dir.v2`) is not taken
// for an extension.
TEST(image_load, picks_the_reader_by_extension) {
    scoped_log_folder folder;
    const bytes picture = pattern8(4, 2, 3);
    struct Case { std::string name; bytes file; uint32_t components; };
    // Components follow the source: 1 for the grey JPEG, 4 for the 32-bit TGA, 3 for every RGB
    // file.
    const Case kCases[] = {
        {"a.png", make_png({4, 2, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, picture}), 3},
        {"B.PNG", make_png({4, 2, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, picture}), 3},
        {"c.jpg", make_jpeg(4, 2, 3, picture), 3},
        {"d.jpeg", make_jpeg(4, 2, 1, pattern8(4, 2, 1)), 1},
        {"e.tif", tiff_rgb(4, 2), 3},
        {"e2.TIFF", tiff_rgb(4, 2), 3},
        {"f.tga", make_tga_raw(2, 4, 2, 32, pattern8(4, 2, 4)), 4},
        {"g.bmp", make_bmp(4, 2, 24, picture), 3},
        {"dir.v2/h.Bmp", make_bmp(4, 2, 24, picture), 3},
    };
    // The folder must exist before `write_file`, or `dir.v2/h.Bmp` is never written and that case
    // fails to load.
    std::filesystem::create_directory("dir.v2");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        write_file(c.name, c.file);
        const jximage image = jximage_load(make_path(c.name), true, false);
        ASSERT_TRUE(image.IsValid());
        EXPECT_EQ(image.width, 4u);
        EXPECT_EQ(image.height, 2u);
        EXPECT_EQ(image.components, c.components);
        // The name kept is the path exactly as given, folder and extension included.
        EXPECT_EQ(image.name, string8(c.name.c_str()));
    }
    // Row order: flip puts the top row first.
    const jximage top = jximage_load(make_path("g.bmp"), true, false);
    // The second argument is the flip flag. With it false, the bottom picture row comes first in
    // memory.
    const jximage bottom = jximage_load(make_path("g.bmp"), false, false);
    // `picture` is 4×2×3 = 24 bytes in rows of 12. The flipped load matches it byte for byte.
    EXPECT_EQ(std::memcmp(top.pixels.Data(), picture.data(), picture.size()), 0);
    // The unflipped load's first 12 bytes equal the picture's second row, bytes 12..23.
    EXPECT_EQ(std::memcmp(bottom.pixels.Data(), picture.data() + 12, 12), 0);
    // The log holds lines from every load above, so no success may log an error.
    EXPECT_EQ(folder.Text().find("ERROR"), std::string::npos) << folder.Text();
}

// An empty file is logged as "not found", like a missing one. Unknown extensions fail with "unable
// to load" even when the content is a valid TIFF (`x.webp`): the reader is never chosen by
// sniffing the bytes.
TEST(image_load, reports_missing_empty_and_unknown_files) {
    scoped_log_folder folder;
    write_file("empty.png", {});
    write_file("x.gif", bytes(10, 1));
    write_file("x.webp", tiff_rgb(2, 2));
    EXPECT_FALSE(jximage_load(make_path("empty.png"), true, false).IsValid());
    EXPECT_FALSE(jximage_load(make_path("missing.png"), true, false).IsValid());
    EXPECT_FALSE(jximage_load(make_path("x.gif"), true, false).IsValid());
    EXPECT_FALSE(jximage_load(make_path("x.webp"), true, false).IsValid());
    const std::string log = folder.Text();
    EXPECT_TRUE(contains(log, "ERROR:  (image 'empty.png' not found)\n")) << log;
    EXPECT_TRUE(contains(log, "ERROR:  (image 'missing.png' not found)\n")) << log;
    EXPECT_TRUE(contains(log, "ERROR:  (unable to load image 'x.gif')\n")) << log;
    EXPECT_TRUE(contains(log, "ERROR:  (unable to load image 'x.webp')\n")) << log;
}

TEST(image_load, probes_extensions_for_a_bare_path) {
    scoped_log_folder folder;
    write_file("probe.bmp", make_bmp(2, 2, 24, pattern8(2, 2, 3)));
    // A path without an extension makes the loader try extensions in turn.
    const jximage image = jximage_load(make_path("probe"), true, false);
    ASSERT_TRUE(image.IsValid());
    // The name stays the bare path; the probed extension is not added to it.
    EXPECT_EQ(image.name, string8("probe"));

    // ".png" comes before ".bmp"; ".gif" before ".bmp" stops the search.
    write_file("first.png", make_png({1, 1, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, {7}}));
    write_file("first.bmp", make_bmp(2, 2, 24, pattern8(2, 2, 3)));
    // `first.png` is grey with 1 component. Getting 1 rather than the BMP's 3 shows `.png` was
    // tried first.
    EXPECT_EQ(jximage_load(make_path("first"), true, false).components, 1u);
    write_file("both.gif", bytes(10, 1));
    write_file("both.bmp", make_bmp(2, 2, 24, pattern8(2, 2, 3)));
    // `both.gif` is found before `both.bmp` and cannot be read. The search stops there, so the
    // load fails even though a good BMP exists.
    EXPECT_FALSE(jximage_load(make_path("both"), true, false).IsValid());
    EXPECT_TRUE(contains(folder.Text(), "ERROR:  (unable to load image 'both')\n")) << folder.Text();

    // ".tiff" comes last: found alone, never before another image.
    write_file("only.tiff", tiff_rgb(2, 2));
    // A lone `.tiff` is found, giving the TIFF's 3 components.
    EXPECT_EQ(jximage_load(make_path("only"), true, false).components, 3u);
    write_file("last.tiff", tiff_rgb(2, 2));
    write_file("last.bmp", make_bmp(2, 2, 32, pattern8(2, 2, 4)));
    // The 32-bit BMP gives 4 components, beating the 3-component TIFF, so `.bmp` is probed before
    // `.tiff`.
    EXPECT_EQ(jximage_load(make_path("last"), true, false).components, 4u);
}

// Each file is damaged a different way: a PNG cut in half, a JPEG missing its last 30 bytes, a
// 5-byte TGA and 60 bytes of 'B' named as a BMP.
TEST(image_load, broken_files_fail_with_the_reader_message) {
    scoped_log_folder folder;
    bytes png = make_png({4, 4, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, pattern8(4, 4, 3)});
    png.resize(png.size() / 2);
    write_file("half.png", png);
    bytes jpeg = make_jpeg(16, 16, 3, pattern8(16, 16, 3));
    jpeg.resize(jpeg.size() - 30);
    write_file("cut.jpg", jpeg);
    write_file("junk.tga", bytes(5, 0));
    write_file("wrong.bmp", bytes(60, 'B'));

    // The image starts out valid at 2×2. A failed `LoadPNG` returns -4 and must leave it invalid,
    // not holding the old pixels.
    jximage image(2, 2, 3, 8, string8("old"));
    EXPECT_EQ(image.LoadPNG(make_path("half.png"), true, false), -4);
    EXPECT_FALSE(image.IsValid());
    for (const char* name : {"half.png", "cut.jpg", "junk.tga", "wrong.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(jximage_load(make_path(name), true, false).IsValid());
        // The log grows through the loop, so each name is looked for by itself.
        EXPECT_TRUE(contains(folder.Text(), std::string("ERROR:  (unable to load image '") + name + "')\n"));
    }
    const std::string log = folder.Text();
    // The wording differs by reader: PNG, JPEG and BMP messages are in parentheses, while the TGA
    // message is not. Only the PNG and JPEG prefixes are fixed here, since their library's text
    // follows.
    EXPECT_TRUE(contains(log, "ERROR:  (loading png 'half.png'= ")) << log;
    EXPECT_TRUE(contains(log, "ERROR:  (loading jpg 'cut.jpg'= ")) << log;
    EXPECT_TRUE(contains(log, "ERROR:  (loading bmp 'wrong.bmp'= not a bmp)\n")) << log;
    EXPECT_TRUE(contains(log, "ERROR:  loading tga 'junk.tga'= header cut short: need 18 bytes, have 5\n"))
        << log;

    // A reader on a file that cannot be read.
    jximage none;
    // The open-failure codes differ by reader: -2 for PNG and BMP, -1 for TGA, TIFF and JPEG.
    EXPECT_EQ(none.LoadPNG(make_path("nothing.png"), true, false), -2);
    EXPECT_EQ(none.LoadTGA(make_path("nothing.tga"), true, false), -1);
    EXPECT_EQ(none.LoadBMP(make_path("nothing.bmp"), true, false), -2);
    EXPECT_EQ(none.LoadTIFF(make_path("nothing.tif"), true, false), -1);
    EXPECT_EQ(none.LoadJPEG(make_path("nothing.jpg"), true, false), -1);
    const std::string after = folder.Text();
    EXPECT_TRUE(contains(after, "ERROR:  (loading png 'nothing.png'= open failed: No such file or directory)\n"))
        << after;
    EXPECT_TRUE(contains(after, "ERROR:  loading tga 'nothing.tga'= open failed: No such file or directory\n"))
        << after;
    EXPECT_TRUE(
        contains(after, "ERROR:  (loading bmp 'nothing.bmp'= unable to open file: No such file or directory)\n"))
        << after;
    // The TIFF line uses " failed:" with no "=" and has no closing parenthesis.
    EXPECT_TRUE(contains(after, "ERROR:  (loading tif 'nothing.tif' failed: No such file or directory\n")) << after;
    // A JPEG open failure is logged only when the third argument, verbose, is true.
    EXPECT_FALSE(contains(after, "jpeg open failed")) << after;  // only when verbose
    none.LoadJPEG(make_path("nothing.jpg"), true, true);
    EXPECT_TRUE(contains(folder.Text(), "ERROR:  jpeg open failed: No such file or directory\n")) << folder.Text();
}

// A disk that fails in the middle of an image: every reader says that the
// read failed, and why, never that the file could not be opened.
TEST(image_load, a_read_that_fails_midway_is_a_read_failure_with_its_reason) {
    // The image is 64×64 so that half its file falls inside the pixel data rather than in a
    // header.
    scoped_log_folder folder;
    const bytes picture = pattern8(64, 64, 3);
    // `load` is a pointer to a `jximage` reader member. Each reader is called directly through it
    // and then again through `jximage_load`.
    struct Case { const char* name; bytes file; int8 (jximage::*load)(const jxpath&, bool, bool); const char* line; };
    const Case kCases[] = {
        {"eio.png", make_png({64, 64, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, picture}), &jximage::LoadPNG,
         "ERROR:  (loading png 'eio.png'= read failed: Input/output error)\n"},
        {"eio.jpg", make_jpeg(64, 64, 3, picture), &jximage::LoadJPEG,
         "ERROR:  (loading jpg 'eio.jpg'= read failed: Input/output error)\n"},
        {"eio.tif", tiff_rgb(64, 64), &jximage::LoadTIFF,
         "ERROR:  (loading tif 'eio.tif' read failed: Input/output error)\n"},
        {"eio.tga", make_tga_raw(2, 64, 64, 24, picture), &jximage::LoadTGA,
         "ERROR:  loading tga 'eio.tga'= read failed: Input/output error\n"},
        {"eio.bmp", make_bmp(64, 64, 24, picture), &jximage::LoadBMP,
         "ERROR:  (loading bmp 'eio.bmp'= read failed: Input/output error)\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        write_file(c.name, c.file);
        // The refusal is keyed by file name, with `EIO` and half the file's size. It is scoped to
        // this iteration, so the next case's file reads normally.
        const jxplatform::scoped_read_refusal refusal(c.name, EIO, c.file.size() / 2);
        jximage image;
        // The call goes through the member pointer. Any negative code counts, since the codes
        // differ by reader.
        EXPECT_LT((image.*c.load)(make_path(c.name), true, false), 0);
        EXPECT_FALSE(image.IsValid());
        EXPECT_FALSE(jximage_load(make_path(c.name), true, false).IsValid());
        const std::string log = folder.Text();
        EXPECT_TRUE(contains(log, c.line)) << log;
        // No line in the cumulative log may contain "open", which also covers every earlier case.
        // None of the file names contain it.
        EXPECT_FALSE(contains(log, "open")) << log;
    }
}

// What a row listener is told: each range of rows, a copy of every row's
// samples made when it was first told, and anything told out of order.
struct row_record final : jximage_row_listener {
    // The image given to `Begin`. It is cleared by `Abandon`, so any later `Rows` call is a fault.
    const jximage* image = nullptr;
    int begins = 0;
    int abandons = 0;
    // The told rows are the half-open range [first, end) in memory row order. `end == 0` means
    // nothing has been told yet.
    uint32_t first = 0, end = 0;  // the rows told so far
    int calls = 0;
    bool from_bottom = false;
    // `Rows` sets this and `from_bottom` on the first call only. The test uses them to classify
    // the reader.
    bool whole_at_once = false;  // the first call told every row
    bytes copied;  // every row, as first told (the image's size)
    std::vector<std::string> faults;

    // `Begin` must come with the pixel buffer already sized to `ByteCount()`. Rows are copied from
    // it as they are told.
    void Begin(const jximage& loading) override {
        ++begins;
        image = &loading;
        first = end = 0;
        // `copied` is zeroed to the image's size so each told row lands at its own offset.
        copied.assign(loading.pixels.Count(), 0);
        if (!loading.IsValid() || loading.pixels.Count() != loading.ByteCount()) {
            faults.push_back("begun on an image without its pixels");
        }
    }
    // Accepts only a range that keeps [first, end) in one piece, growing from row 0 down or from
    // the last row up. For height 40, (0,16),(0,32),(0,40) grows down, and (24,40),(8,40),(0,40)
    // grows up. A repeat of an earlier range is also allowed.
    void Rows(uint32_t from, uint32_t to) override {
        // The range must start at 0, the told range must also start at 0, and the new range must
        // reach at least as far as before.
        const bool grows_down = from == 0 && first == 0 && to >= end;
        // The range must end at the last row, no earlier range may have ended elsewhere, and it
        // must reach at least as high as `first`.
        const bool grows_up = to != 0 && image != nullptr && to == image->height && (end == 0 || end == to) &&
                              (end == 0 || from <= first);
        // Besides order, any call after `Abandon`, any empty or reversed range, and any range past
        // the height is recorded as a fault and ignored.
        if (image == nullptr || abandons != 0 || from >= to || to > image->height || !(grows_down || grows_up)) {
            faults.push_back("rows " + std::to_string(from) + ".." + std::to_string(to) + " told out of order");
            return;
        }
        if (calls == 0) {
            // A first range not starting at 0 means rows are told from the bottom. A first range
            // of 0..height means everything was told in one call.
            from_bottom = from != 0;
            whole_at_once = from == 0 && to == image->height;
        }
        ++calls;
        // `row_bytes` is the bytes per row. For 24×40 RGB at 8 bits this is 2880 / 40 = 72.
        const uint64_t row_bytes = image->ByteCount() / image->height;
        for (uint32_t y = from; y < to; ++y) {
            // Rows told before keep their first copy. A row whose pixels changed afterwards
            // therefore shows up in the test's final `memcmp`.
            if (end != 0 && y >= first && y < end) {
                continue;  // told before
            }
            std::memcpy(copied.data() + y * row_bytes, image->pixels.Data() + y * row_bytes, row_bytes);
        }
        // On the first call `first` takes `from`. Later calls only widen the range.
        first = end == 0 ? from : std::min(first, from);
        end = std::max(end, to);
    }
    void Abandon() override {
        ++abandons;
        image = nullptr;
    }
    // True when every row 0..height has been told.
    bool Whole(uint32_t height) const { return first == 0 && end == height; }
};

// Each case checks one `Begin`, no `Abandon`, no fault, every row told, the expected order, and
// told rows matching the final pixels.
TEST(image_load, a_row_listener_is_told_each_row_once_it_is_final) {
    // PNG, JPEG and TIFF strips and tiles tell their rows as they decode
    // them, from the image's top with flip and from its bottom without (a
    // TIFF stored bottom row first the other way round); the others
    // (interlaced, a TIFF whose rows lie on their side, premultiplied
    // alpha divided out afterwards) all at the end. Either way a row told
    // holds what the loaded image ends up with.
    scoped_log_folder folder;
    // 24×40 does not divide by the 16-pixel tile size used below, so the right and bottom tiles
    // are partial.
    constexpr uint32_t kW = 24, kH = 40;
    const bytes rgb = pattern8(kW, kH, 3);
    tiff_spec tiled;
    tiled.width = kW;
    tiled.height = kH;
    tiled.samples = 3;
    tiled.photometric = 2;  // RGB
    tiled.tile = 16;
    tiled.data = rgb;
    tiff_spec grey_white;
    grey_white.width = kW;
    grey_white.height = kH;
    grey_white.photometric = 0;  // min-is-white: turned round row by row
    grey_white.data = pattern8(kW, kH, 1);
    tiff_spec upside_down = tiled;
    upside_down.orientation = 4;  // row 0 at the bottom
    tiff_spec on_side = tiled;
    // The stored TIFF is 40 wide and 24 high. With orientation 6 it loads as 24×40, like the other
    // cases, so `Whole(kH)` applies.
    on_side.width = kH;
    on_side.height = kW;
    on_side.orientation = 6;  // row 0 at the right
    // `tiff_stored_as` lays the `rgb` rows out as orientation 6 stores them.
    on_side.data = tiff_stored_as(rgb, kW, kH, 3, 6);
    tiff_spec premultiplied = tiled;
    premultiplied.samples = 4;
    premultiplied.extra_alpha = true;
    premultiplied.alpha_kind = 1;  // associated
    premultiplied.data = pattern8(kW, kH, 4);
    const bytes png = make_png({kW, kH, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, rgb});
    const bytes interlaced = make_png({kW, kH, PNG_COLOR_TYPE_RGB, 8, true, {}, {}, rgb});
    const bytes jpeg = make_jpeg(kW, kH, 3, rgb);
    enum class told { top_first, bottom_first, at_the_end };
    struct Case { std::string name; bytes file; bool flip; told order; };
    const Case kCases[] = {
        // name              file                        flip   told
        {"rows.png",         png,                        true,  told::top_first},
        {"bottom_up.png",    png,                        false, told::bottom_first},
        {"interlaced.png",   interlaced,                 true,  told::at_the_end},
        {"rows.jpg",         jpeg,                       true,  told::top_first},
        {"bottom_up.jpg",    jpeg,                       false, told::bottom_first},
        {"strips.tif",       tiff_rgb(kW, kH),           true,  told::top_first},
        {"bottom_up.tif",    tiff_rgb(kW, kH),           false, told::bottom_first},
        {"tiles.tif",        make_tiff(tiled),           true,  told::top_first},
        {"bottom_up_tiles.tif", make_tiff(tiled),        false, told::bottom_first},
        {"upside_down.tif",  make_tiff(upside_down),     true,  told::bottom_first},
        {"on_side.tif",      make_tiff(on_side),         true,  told::at_the_end},
        {"premultiplied.tif", make_tiff(premultiplied),  true,  told::at_the_end},
        {"white.tif",        make_tiff(grey_white),      true,  told::top_first},
        {"rows.bmp",         make_bmp(kW, kH, 24, rgb),  true,  told::at_the_end},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        write_file(c.name, c.file);
        row_record record;
        const jximage image = jximage_load(make_path(c.name), c.flip, false, &record);
        ASSERT_TRUE(image.IsValid());
        // `front()` is evaluated only when the expectation fails, that is, when `faults` is not
        // empty.
        EXPECT_TRUE(record.faults.empty()) << record.faults.front();
        EXPECT_EQ(record.begins, 1);
        EXPECT_EQ(record.abandons, 0);
        EXPECT_TRUE(record.Whole(kH));
        // Telling everything in one call counts as at-the-end. Readers expected as top_first or
        // bottom_first must therefore tell their rows over more than one call.
        const told order = record.whole_at_once ? told::at_the_end
                           : record.from_bottom ? told::bottom_first
                                                : told::top_first;
        EXPECT_EQ(order, c.order) << record.calls << " calls";
        // `copied` holds each row as first told. Equality means no row changed after it was told.
        ASSERT_EQ(record.copied.size(), image.pixels.Count());
        EXPECT_EQ(std::memcmp(record.copied.data(), image.pixels.Data(), record.copied.size()), 0)
            << "a row changed after it was told";
    }
}

// Each broken file fails, but only after some rows were told. The listener sees one `Begin`, then
// exactly one `Abandon`, and no rows after it.
TEST(image_load, a_load_cut_short_or_corrupt_abandons_its_listener) {
    // Rows already told stay told; the failure abandons the listener once,
    // before the pixels go, and the load fails as it does without one.
    scoped_log_folder folder;
    constexpr uint32_t kW = 64, kH = 128;
    // Noise, so that the image data fills several chunks of the file.
    bytes rgb(kW * kH * 3);
    uint32_t state = 7;
    for (uint8_t& sample : rgb) {
        // A linear congruential step from a fixed seed. The noise, and so each cut point, is the
        // same on every run. Each sample takes the state's top byte.
        state = state * 1664525u + 1013904223u;
        sample = uint8_t(state >> 24);
    }
    bytes png = make_png({kW, kH, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, rgb});
    // Keeps the first 60% of the PNG, cutting it partway through the image data.
    bytes half_png(png.begin(), png.begin() + png.size() * 6 / 10);
    bytes bad_crc = png;
    // Changing a byte inside a chunk makes that chunk's CRC disagree. The file length stays the
    // same.
    bad_crc[bad_crc.size() * 6 / 10] ^= 0x55;  // inside the image data
    bytes jpeg = make_jpeg(kW, kH, 3, rgb);
    bytes half_jpeg(jpeg.begin(), jpeg.begin() + jpeg.size() * 6 / 10);
    struct Case { std::string name; bytes file; bool flip; const char* message; };
    const Case kCases[] = {
        // name            file        flip   message
        {"half.png",       half_png,   true,  "ERROR:  (loading png 'half.png'= "},
        {"half_up.png",    half_png,   false, "ERROR:  (loading png 'half_up.png'= "},
        {"bad_crc.png",    bad_crc,    true,  "ERROR:  (loading png 'bad_crc.png'= "},
        {"half.jpg",       half_jpeg,  true,  "ERROR:  (loading jpg 'half.jpg'= "},
        {"half_up.jpg",    half_jpeg,  false, "ERROR:  (loading jpg 'half_up.jpg'= "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        write_file(c.name, c.file);
        row_record record;
        const jximage image = jximage_load(make_path(c.name), c.flip, false, &record);
        EXPECT_FALSE(image.IsValid());
        // A `Rows` call after `Abandon` would be a fault here.
        EXPECT_TRUE(record.faults.empty()) << record.faults.front();
        EXPECT_EQ(record.begins, 1);
        EXPECT_EQ(record.abandons, 1);
        // At least one range was told before the failure, and `Whole` is false. The failure is
        // therefore seen partway through, not before decoding starts.
        EXPECT_GT(record.calls, 0) << "no row was told before the failure";
        EXPECT_FALSE(record.Whole(kH));
        const std::string log = folder.Text();
        EXPECT_TRUE(contains(log, c.message)) << log;
        // With a listener, the load still logs the reader's message and "unable to load", as it
        // does without one.
        EXPECT_TRUE(contains(log, "ERROR:  (unable to load image '" + c.name + "')\n")) << log;
    }
}

// Each reader's verbose success line has its own layout.
TEST(image_load, verbose_lines) {
    scoped_log_folder folder;
    write_file("v.png", make_png({3, 2, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, pattern8(3, 2, 3)}));
    write_file("v.bmp", make_bmp(3, 2, 32, pattern8(3, 2, 4)));
    write_file("v.tga", make_tga_raw(2, 3, 2, 24, pattern8(3, 2, 3)));
    ASSERT_TRUE(jximage_load(make_path("v.png"), true, true).IsValid());
    ASSERT_TRUE(jximage_load(make_path("v.bmp"), false, true).IsValid());
    ASSERT_TRUE(jximage_load(make_path("v.tga"), true, true).IsValid());
    const std::string log = folder.Text();
    EXPECT_TRUE(contains(log, "loading png 'v.png' = (3x2x3x8) ok\n")) << log;
    // The 32-bit BMP reports 4 components, matching the earlier probing test.
    EXPECT_TRUE(contains(log, "loading bmp 'v.bmp'=(32 bit) (3x2x4x8) ok\n")) << log;
    EXPECT_TRUE(contains(log, "loading tga='v.tga' (3x2x3)   (3 2 s=18)  (fv=1)\n")) << log;
}

}  // namespace
