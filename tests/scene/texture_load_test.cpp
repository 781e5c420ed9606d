// texture_load_test.cpp: resolving texture names to files, loading images,
// ttx and .basis files into cached textures, ttx save and load round trips,
// the .basis test vectors, damaged files, and many threads loading the same
// and different files at once.
#include "jx/scene/texture_load.h"
#include "scene_test_fixtures.h"

#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "jx/foundation/file_system.h"
#include "jx/scene/texture_cache.h"
#include "test_data.h"

using namespace jx;

using namespace scene_test;

namespace {

// Tests for the texture loader. They cover resolving a requested name to an existing file by
// extension, and decoding PNG, TGA and BMP images into one-level cached textures. They also cover
// sharing one cache entry per path, empty handles for missing or broken files, ttx save and load
// (plain and compressed, size checks, widening of old RGB files, cut files), .basis decoding
// against reference level files, and cache lookups from several threads. Each test first opens a
// scoped_log_folder, then writes its files by bare name and reads logged messages through Text().
// The texture cache is shared by all tests, so the tests compare cache counts before and after
// instead of checking absolute values.
void write_file(const std::string& name, const bytes& data) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

bytes read_file(const std::string& name) { return jxtest_read_file(name); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Converts between the std byte vector used for expectations and the jxlist the loader reads and
// writes.
bytes list_bytes(const jxlist<uint8>& l) { return bytes(l.begin(), l.end()); }

jxlist<uint8> to_list(const bytes& b) {
    jxlist<uint8> l;
    l.AppendRange(b.data(), b.size());
    return l;
}

std::string basis_dir() { return jxtest_data_path("basis/"); }

jxtexture load(const std::string& name, bool reload = false) {
    // Every cached load goes through these fixed arguments. The image test below expects
    // anisotropy 16 and mipmapflag 1 on each result.
    return jxtexture_load(make_path(name), 0, 0, 0, 1.0f, 1, reload, true, 16.0f, false);
}

jxtexture create_while_waiting() {
    // Makes a small 2D texture through the cache. A second thread calls it to show that the cache
    // is not blocked while another texture is being filled.
    return jxtexture_create_2d(string8("while_waiting"), 2, 1, 1, nullptr, true, 0, 0, 0, 0.0f, true);
}

// The pixel rows are the test pattern with 3 bytes per pixel and no alpha.
bytes png_rgb(uint32_t w, uint32_t h) {
    png_spec s;
    s.width = w;
    s.height = h;
    s.colour_type = PNG_COLOR_TYPE_RGB;
    s.rows = pattern8(w, h, 3);
    return make_png(s);
}

// Writes a ttx file of a value made in memory, through the saver.
bool save_value(jxtexturevalue&& value, const std::string& name) {
    // The saver takes a cached handle, so the value is registered first.
    jxtexture t = jxtexture_register(std::move(value));
    return jxtexture_save(t, make_path(name), false);
}

jxtexturevalue make_value(uint32 type, int32 w, int32 h, int32 levels, const bytes& data) {
    jxtexturevalue v;
    jxlist<uint8> d = to_list(data);
    // The value gets depth 1 and exactly the given level count, whether or not the data is large
    // enough; the loader tests rely on that.
    v.SetData(type, 0, w, h, 1, d, levels);
    return v;
}

TEST(texture_load, resolves_names_to_texture_files) {
    scoped_log_folder folder;
    write_file("both.ttx", {1});
    write_file("both.png", {1});
    write_file("only.tga", {1});
    write_file("jpeg.jpg", {1});
    write_file("empty.ttx", {});
    write_file("empty.bmp", {1});
    struct Case { const char* in; bool ok; const char* found; };
    // The rows show the resolution rules. A ttx file wins even when a png is asked for. Another
    // extension is tried when the asked one is missing (only.png finds only.tga). A jpg is never a
    // candidate. An empty file is skipped (empty.ttx gives way to empty.bmp). On failure, found is
    // set to the requested path.
    const Case kCases[] = {
        //  in              ok     found
        {   "both.png",     true,  "both.ttx"  },
        {   "both.xyz",     true,  "both.ttx"  },
        {   "only.png",     true,  "only.tga"  },
        {   "jpeg.png",     false, "jpeg.png"  },  // jpg is never tried
        {   "jpeg.jpg",     false, "jpeg.jpg"  },
        {   "empty.png",    true,  "empty.bmp" },  // a 0-byte file does not count
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.in);
        jxpath found = make_path("unchanged");
        // Resolving and the existence check must agree on every case.
        EXPECT_EQ(jxtexture_resolve_file(make_path(c.in), found), c.ok);
        EXPECT_EQ(found, make_path(c.found));
        EXPECT_EQ(jxtexture_file_exists(make_path(c.in)), c.ok);
    }
    // Fewer than 5 units never resolve and leave found alone.
    write_file("a.tt", {1});
    jxpath found = make_path("unchanged");
    // "a.tt" is four units long, so it is refused before any file is tried, even though that file
    // exists.
    EXPECT_FALSE(jxtexture_resolve_file(make_path("a.tt"), found));
    EXPECT_EQ(found, make_path("unchanged"));
}

TEST(texture_load, loads_images_as_one_level) {
    scoped_log_folder folder;
    write_file("rgb.png", png_rgb(5, 3));
    png_spec grey;
    grey.width = 4;
    grey.height = 2;
    grey.colour_type = PNG_COLOR_TYPE_GRAY;
    grey.rows = pattern8(4, 2, 1);
    write_file("grey.png", make_png(grey));
    png_spec ga = grey;
    ga.colour_type = PNG_COLOR_TYPE_GRAY_ALPHA;
    ga.rows = pattern8(4, 2, 2);
    write_file("ga.png", make_png(ga));
    png_spec deep = grey;
    deep.depth = 16;
    deep.rows = bytes(4 * 2 * 2, 0xFF);
    write_file("deep.png", make_png(deep));
    write_file("rgba.tga", make_tga_raw(2, 3, 2, 32, pattern8(3, 2, 4)));

    struct Case { const char* name; uint32 type; int32 w, h; uint64 bytes; };
    // The byte counts are width * height * bytes per pixel. RGB and RGBA give type 2 with 4 bytes
    // (5 * 3 * 4 = 60, 3 * 2 * 4 = 24), grey gives 1 byte (8) and grey with alpha gives 2 bytes
    // (16).
    const Case kCases[] = {
        //  name         type  w  h  bytes
        {   "rgb.png",   2,    5, 3, 60 },
        {   "grey.png",  0,    4, 2, 8  },
        {   "ga.png",    1,    4, 2, 16 },
        {   "deep.png",  0,    4, 2, 8  },   // 16-bit samples become 8-bit
        {   "rgba.tga",  2,    3, 2, 24 },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        jxtexture t = load(c.name);
        ASSERT_FALSE(t.IsEmpty());
        EXPECT_EQ(t.GetTypeCode(), c.type);
        EXPECT_EQ(t.GetWidth(), c.w);
        EXPECT_EQ(t.GetHeight(), c.h);
        EXPECT_EQ(t.GetData().Count(), c.bytes);
        EXPECT_EQ(t.GetMipmapCount(), 0);
        EXPECT_EQ(t->depth, 1);
        EXPECT_EQ(t->usercode, 0u);
        EXPECT_EQ(t->anisotropy, 16.0f);
        EXPECT_EQ(t->mipmapflag, 1);
    }
    // RGB pixels gain an opaque alpha; rows come top first.
    jxtexture t = load("rgb.png");
    const bytes picture = pattern8(5, 3, 3);
    // The 15 pixels of the 5x3 picture are checked: first and third channels copied, fourth set to
    // 255.
    for (uint32 p = 0; p < 15; ++p) {
        EXPECT_EQ(t.GetData()[p * 4 + 0], picture[p * 3 + 0]);
        EXPECT_EQ(t.GetData()[p * 4 + 2], picture[p * 3 + 2]);
        EXPECT_EQ(t.GetData()[p * 4 + 3], 255);
    }
    // Every 16-bit sample here is 0xFFFF, and each must come out as the single byte 255.
    bytes deep_data = list_bytes(load("deep.png").GetData());
    EXPECT_EQ(deep_data, bytes(8, 255));
}

TEST(texture_load, bmp_alpha_comes_from_its_companion) {
    scoped_log_folder folder;
    // Picture and mask hold the same pattern, but the companion "<name>_trans.bmp" stores it
    // reversed. Alpha that equals the reversed bytes can only have come from the companion, not
    // from the picture.
    const bytes picture = pattern8(4, 3, 3);
    const bytes mask = pattern8(4, 3, 3);
    write_file("with.bmp", make_bmp(4, 3, 24, picture));
    write_file("with_trans.bmp", make_bmp(4, 3, 24, bytes(mask.rbegin(), mask.rend())));
    write_file("without.bmp", make_bmp(4, 3, 24, picture));
    write_file("odd.bmp", make_bmp(4, 3, 24, picture));
    write_file("odd_trans.bmp", make_bmp(2, 2, 24, pattern8(2, 2, 3)));
    write_file("rgba.bmp", make_bmp(4, 3, 32, pattern8(4, 3, 4)));

    const bytes reversed(mask.rbegin(), mask.rend());
    jxtexture with = load("with.bmp");
    ASSERT_FALSE(with.IsEmpty());
    ASSERT_EQ(with.GetData().Count(), 48u);
    for (uint32 p = 0; p < 12; ++p) {
        EXPECT_EQ(with.GetData()[p * 4 + 1], picture[p * 3 + 1]);
        // Pixel p's alpha must be the first stored channel of pixel p in the companion image.
        EXPECT_EQ(with.GetData()[p * 4 + 3], reversed[p * 3]) << p;
    }
    // without.bmp has no companion, and odd.bmp's companion is 2x2 instead of 4x3. Both must load
    // with every alpha at 255.
    for (const char* name : {"without.bmp", "odd.bmp"}) {
        jxtexture t = load(name);
        ASSERT_FALSE(t.IsEmpty()) << name;
        for (uint32 p = 0; p < 12; ++p)
            EXPECT_EQ(t.GetData()[p * 4 + 3], 255) << name;
    }
    // A 32-bit BMP keeps its own four bytes per pixel unchanged.
    jxtexture rgba = load("rgba.bmp");
    ASSERT_FALSE(rgba.IsEmpty());
    EXPECT_EQ(list_bytes(rgba.GetData()), pattern8(4, 3, 4));
}

TEST(texture_load, cache_shares_one_texture_per_path_unless_reloaded) {
    scoped_log_folder folder;
    write_file("shared.png", png_rgb(2, 2));
    const jxpath file = make_path("shared.png");
    jxtexture a = load("shared.png");
    jxtexture b = load("shared.png");
    // shared.tga does not exist and resolves to shared.png, so all three handles share one entry
    // and the count is 3.
    jxtexture c = load("shared.tga");  // resolves to shared.png
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(a.UseCount(), 3);
    EXPECT_EQ(jxtexture_cache::CountPath(file), 1u);
    // A reload makes a fresh entry for the same path while the old one is still held.
    jxtexture d = load("shared.png", true);
    EXPECT_NE(d, a);
    EXPECT_GE(jxtexture_cache::CountPath(file), 2u);
    a.Reset();
    c.Reset();
    b.Reset();
    d.Reset();
    // Once the last handle to each entry is reset, no entry for the path remains.
    EXPECT_EQ(jxtexture_cache::CountPath(file), 0u);
}

TEST(texture_load, missing_and_broken_files_give_empty_handles) {
    scoped_log_folder folder;
    write_file("broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    // The count before and after shows that failed loads leave nothing in the cache.
    const uint64 before = jxtexture_cache::Count();
    EXPECT_TRUE(load("nothing.png").IsEmpty());
    EXPECT_TRUE(load("broken.png").IsEmpty());
    // An empty path also gives an empty handle.
    EXPECT_TRUE(jxtexture_load_default(jxpath()).IsEmpty());
    EXPECT_EQ(jxtexture_cache::Count(), before);
    const std::string log = folder.Text();
    EXPECT_TRUE(contains(log, "failed to load texture 'nothing.png'\n")) << log;
    // The broken file's message carries a "(-1)" suffix, while the missing file's message has
    // none.
    EXPECT_TRUE(contains(log, "failed to load texture 'broken.png' (-1)\n")) << log;
}

TEST(texture_load, ttx_round_trip) {
    scoped_log_folder folder;
    // As the test's comment states, DXT1 uses 8 bytes per 4x4 block, with sizes rounded up to
    // whole blocks. 16x4 is 4 blocks (32 bytes), 8x2 is 2 blocks (16) and 4x1 is 1 block (8), 56
    // bytes in all.
    bytes blocks(8 * 4 + 8 * 2 + 8);  // 16x4 DXT1, levels 16x4, 8x2, 4x1
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = uint8_t(i * 7 + 1);
    ASSERT_TRUE(save_value(make_value(10, 16, 4, 3, blocks), "round.ttx"));
    // Asking for round.png finds round.ttx, and the texture records the resolved ttx path.
    jxtexture t = jxtexture_load_default(make_path("round.png"));
    ASSERT_FALSE(t.IsEmpty()) << folder.Text();
    EXPECT_EQ(t.GetTypeCode(), 10u);
    EXPECT_EQ(t->type_name, jxstring_view("type_rgb_s3tc_dxt1"));
    EXPECT_EQ(t.GetWidth(), 16);
    EXPECT_EQ(t.GetHeight(), 4);
    EXPECT_EQ(t.GetMipmapCount(), 3);
    EXPECT_EQ(t->usercode, 1u);
    EXPECT_EQ(t.GetClampS(), 1u);
    EXPECT_EQ(list_bytes(t.GetData()), blocks);
    EXPECT_EQ(t->path, make_path("round.ttx"));
}

TEST(texture_load, compressed_ttx_round_trip) {
    scoped_log_folder folder;
    bytes chain = pattern8(8, 8, 4);
    // The 64x64 type 2 full chain has 7 levels, 64 down to 1. The pattern fills the first 256
    // bytes and the rest repeats 0x42, which gives the compressed save something to shrink.
    chain.resize(jxtexture_data_size(64, 64, 2, true), 0x42);
    for (bool compressed : {true, false}) {
        SCOPED_TRACE(compressed);
        jxtexture t = jxtexture_register(make_value(2, 64, 64, 7, chain));
        const std::string name = compressed ? "packed.ttx" : "plain.ttx";
        ASSERT_TRUE(jxtexture_save(t, make_path(name), compressed)) << folder.Text();
        jxtexturevalue v;
        ASSERT_TRUE(jxtexture_load_ttx(make_path(name), v)) << folder.Text();
        EXPECT_EQ(v.type, 2u);
        EXPECT_EQ(v.width, 64);
        EXPECT_EQ(v.nummipmap, 7);
        EXPECT_EQ(list_bytes(v.data), chain);
    }
    // The compressed file is the smaller one for this repetitive data.
    EXPECT_LT(read_file("packed.ttx").size(), read_file("plain.ttx").size());
}

TEST(texture_load, refuses_ttx_files_with_too_little_data) {
    scoped_log_folder folder;
    struct Case { const char* name; uint32 type; int32 w, h, levels; size_t bytes; bool ok; };
    // These sizes assume 16 bytes per 4x4 block for type 12: 8x8 needs 64, and four levels need 64
    // + 16 + 16 + 16 = 112. Type 2 at 2x2 needs 2 * 2 * 4 = 16, and 0 levels is checked as a
    // single level.
    const Case kCases[] = {
        //  name          type  w   h   levels bytes  ok
        {   "a.ttx",      12,   8,  8,  1,     64,    true  },
        {   "b.ttx",      12,   8,  8,  1,     63,    false },
        {   "c.ttx",      12,   8,  8,  4,     111,   false },   // 4 levels need 112
        {   "d.ttx",      12,   8,  8,  4,     112,   true  },   // 8x8, 4x4, 2x2, 1x1
        {   "e.ttx",      2,    2,  2,  0,     16,    true  },
        {   "f.ttx",      2,    2,  2,  0,     15,    false },
        {   "g.ttx",      2,    0,  2,  0,     16,    false },   // no width
        {   "h.ttx",      2,    70000, 70000, 99, 16, false },   // absurd sizes
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The saver writes each case whatever its size, so only the loader decides whether the
        // file is acceptable.
        ASSERT_TRUE(save_value(make_value(c.type, c.w, c.h, c.levels, bytes(c.bytes, 9)), c.name));
        jxtexturevalue v;
        EXPECT_EQ(jxtexture_load_ttx(make_path(c.name), v), c.ok);
        // A log line naming the file appears exactly when the load fails.
        EXPECT_EQ(contains(folder.Text(), std::string("(failed to load texture '") + c.name + "')"), !c.ok);
    }
}

TEST(texture_load, old_rgb_ttx_files_load_as_rgba) {
    scoped_log_folder folder;
    // The type_rgb name marks 3-byte pixels. On load the 12 bytes widen to 16 with alpha 255, so
    // byte 3 is 255 and byte 4 is the pattern's byte 3.
    jxtexturevalue v = make_value(2, 2, 2, 0, pattern8(2, 2, 3));
    v.type_name = string8u("type_rgb");
    ASSERT_TRUE(save_value(std::move(v), "old.ttx"));
    jxtexturevalue loaded;
    ASSERT_TRUE(jxtexture_load_ttx(make_path("old.ttx"), loaded)) << folder.Text();
    EXPECT_EQ(loaded.type, 2u);
    ASSERT_EQ(loaded.data.Count(), 16u);
    EXPECT_EQ(loaded.data[3], 255);
    EXPECT_EQ(loaded.data[4], pattern8(2, 2, 3)[3]);
    // Three bytes short of the 2x2 picture: refused once widened.
    jxtexturevalue cut = make_value(2, 2, 2, 0, bytes(9, 1));
    cut.type_name = string8u("type_rgb");
    ASSERT_TRUE(save_value(std::move(cut), "cut_rgb.ttx"));
    EXPECT_FALSE(jxtexture_load_ttx(make_path("cut_rgb.ttx"), loaded));
}

TEST(texture_load, cut_and_damaged_ttx_files_fail_cleanly) {
    scoped_log_folder folder;
    ASSERT_TRUE(save_value(make_value(2, 2, 2, 0, bytes(16, 3)), "good.ttx"));
    const bytes good = read_file("good.ttx");
    ASSERT_GT(good.size(), 32u);
    // Every prefix shorter than the whole file is refused, from 0 bytes up, and so is a file with
    // one byte too many. The reader needs the exact length.
    for (size_t n = 0; n < good.size(); ++n) {
        jxlist<uint8> prefix = to_list(bytes(good.begin(), good.begin() + n));
        jxtexturevalue v;
        EXPECT_FALSE(jxtexture_read_ttx(make_path("cut.ttx"), std::move(prefix), v)) << n;
    }
    bytes longer = good;
    longer.push_back(0);
    jxtexturevalue v1;
    EXPECT_FALSE(jxtexture_read_ttx(make_path("long.ttx"), to_list(longer), v1));
}

TEST(texture_load, save_without_data_fails) {
    scoped_log_folder folder;
    jxtexture t = jxtexture_register(jxtexturevalue());
    // A value with no data logs a message and writes no file. An empty handle is refused as well.
    EXPECT_FALSE(jxtexture_save(t, make_path("none.ttx"), false));
    EXPECT_TRUE(contains(folder.Text(), "(unable to save texture 'none.ttx', no memory block exists)\n"));
    EXPECT_FALSE(jxsysfile::Exists(make_path("none.ttx")));
    EXPECT_FALSE(jxtexture_save(jxtexture(), make_path("none.ttx"), true));
}

// The .basis test vectors: one shared case per row of MANIFEST.txt.
struct basis_case {
    const char* name;
    uint32 width, height, levels;
    bool alpha;
};
// Each row gives a vector's size, its level count and whether it has alpha. The reference files
// are named from these fields.
const basis_case kBasisCases[] = {
    //  name               w    h    levels alpha
    {   "grad64",          64,  64,  1,     false },
    {   "grad64m",         64,  64,  7,     false },
    {   "noise100x60a",    100, 60,  1,     true  },
    {   "noise100x60am",   100, 60,  7,     true  },
    {   "px1",             1,   1,   1,     false },
    {   "odd5x3a",         5,   3,   3,     true  },
    {   "smooth256x128a",  256, 128, 9,     true  },
    {   "grey48x40",       48,  40,  1,     false },
    {   "flat96x32m",      96,  32,  7,     false },
};

// The reference levels of a case for one output kind, joined, at most
// max_levels of them.
bytes reference_levels(const basis_case& c, const char* kind, uint32 max_levels) {
    bytes all;
    // Reads name.L<level>.<kind>, for example grad64m.L0.bc1, for min(levels, max_levels) levels.
    // A missing file reads as empty and fails the check.
    for (uint32 l = 0; l < c.levels && l < max_levels; ++l) {
        const bytes level = read_file(basis_dir() + c.name + ".L" + std::to_string(l) + "." + kind);
        EXPECT_FALSE(level.empty()) << c.name << " level " << l << " " << kind;
        all.insert(all.end(), level.begin(), level.end());
    }
    return all;
}

TEST(texture_load, basis_files_match_the_reference_outputs) {
    scoped_log_folder folder;
    for (const basis_case& c : kBasisCases) {
        SCOPED_TRACE(c.name);
        const std::string file = basis_dir() + c.name + ".basis";
        // The loader: BC3 with alpha, BC1 without, every level of the file.
        jxtexturevalue value;
        ASSERT_TRUE(jxtexture_load_basis(make_path(file), value)) << folder.Text();
        // The loader picks type 12 when the file has alpha and 10 when it does not, and keeps
        // every level the file holds.
        EXPECT_EQ(value.type, c.alpha ? 12u : 10u);
        EXPECT_EQ(uint32(value.width), c.width);
        EXPECT_EQ(uint32(value.height), c.height);
        EXPECT_EQ(uint32(value.nummipmap), c.levels);
        EXPECT_EQ(list_bytes(value.data), reference_levels(c, c.alpha ? "bc3" : "bc1", 99));

        // The transcoder for every wanted type: the output holds the type's
        // full chain, the file's levels first and zeros where it has none.
        const jxlist<uint8> source = to_list(read_file(file));
        struct Want { uint32 type; uint32 want_type; const char* kind; };
        // Each row gives the requested type, the type expected back, and the reference kind to
        // compare with. Type 27 comes back as 12 or 10 depending on alpha.
        const Want kWants[] = {
            {2, 2, "rgba"}, {21, 21, "etc1"}, {22, 22, "etc2"}, {12, 12, "bc3"},
            {10, 10, "bc1"}, {27, c.alpha ? 12u : 10u, c.alpha ? "bc3" : "bc1"},
        };
        for (const Want& w : kWants) {
            SCOPED_TRACE(w.type);
            jxlist<uint8> out;
            uint32 width = 0, height = 0, type = w.type;
            ASSERT_TRUE(jxtexture_transcode_basis(string8u("t"), source, out, width, height, type));
            EXPECT_EQ(type, w.want_type);
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
            // The output holds the requested type's full chain even when the file has fewer
            // levels. For grad64, one level of 64x64 is padded with zeros up to the seven-level
            // size.
            const uint32 chain = uint32(jxtexture_mip_count(int32(c.width), int32(c.height), type));
            bytes want = reference_levels(c, w.kind, chain);
            ASSERT_EQ(out.Count(), jxtexture_data_size(c.width, c.height, type, true));
            want.resize(out.Count(), 0);
            EXPECT_TRUE(list_bytes(out) == want);
        }
    }
}

TEST(texture_load, basis_texture_files_transcode_on_load) {
    scoped_log_folder folder;
    const bytes basis = read_file(basis_dir() + "noise100x60am.basis");
    // Wraps the .basis bytes in a ttx whose type name is type_basisu. The stored width and height
    // must match the .basis image.
    auto basis_value = [&](int32 w, int32 h) {
        jxtexturevalue v;
        v.width = w;
        v.height = h;
        v.depth = 1;
        v.nummipmap = 7;
        v.type_name = string8u("type_basisu");
        v.data = to_list(basis);
        return v;
    };
    ASSERT_TRUE(save_value(basis_value(100, 60), "bu.ttx"));
    ASSERT_TRUE(save_value(basis_value(101, 60), "wrong.ttx"));

    jxtexturevalue v;
    ASSERT_TRUE(jxtexture_load_ttx(make_path("bu.ttx"), v)) << folder.Text();
    // Loading transcodes the payload to type 12 and gives it the dxt5 type name; its data matches
    // the noise100x60am bc3 references.
    EXPECT_EQ(v.type, 12u);
    EXPECT_EQ(v.type_name, jxstring_view("type_rgba_s3tc_dxt5"));
    EXPECT_EQ(v.nummipmap, 7);
    EXPECT_EQ(list_bytes(v.data), reference_levels(kBasisCases[3], "bc3", 99));

    jxtexturevalue w;
    // The stored width of 101 does not match the decoded 100x60, so the load is refused with the
    // message below.
    EXPECT_FALSE(jxtexture_load_ttx(make_path("wrong.ttx"), w));
    EXPECT_TRUE(contains(folder.Text(),
                         "(wrong decoded image size:  expected=101x60  actual=100x60  file='wrong.ttx')\n"))
        << folder.Text();

    // A .basis file found by name loads through the cache.
    write_file("bu_file.basis", basis);
    // bu_file.png resolves to bu_file.basis and is transcoded through the cache.
    jxtexture t = load("bu_file.png");
    ASSERT_FALSE(t.IsEmpty());
    EXPECT_EQ(t.GetTypeCode(), 12u);
    EXPECT_EQ(t.GetMipmapCount(), 7);
}

TEST(texture_load, damaged_basis_files_fail_with_a_message) {
    scoped_log_folder folder;
    const bytes basis = read_file(basis_dir() + "odd5x3a.basis");
    ASSERT_FALSE(basis.empty());
    // Every cut-short prefix, each in its own allocation.
    for (size_t n = 0; n < basis.size(); ++n) {
        jxlist<uint8> prefix = to_list(bytes(basis.begin(), basis.begin() + n));
        jxtexturevalue v;
        EXPECT_FALSE(jxtexture_read_basis(make_path("cut.basis"), prefix, v)) << n;
        jxlist<uint8> out;
        uint32 w = 0, h = 0, type = 27;
        EXPECT_FALSE(jxtexture_transcode_basis(string8u("cut"), prefix, out, w, h, type)) << n;
    }
    bytes magic = basis;
    // Flipping the first byte breaks the header check.
    magic[0] ^= 0xFF;
    jxtexturevalue v;
    EXPECT_FALSE(jxtexture_read_basis(make_path("magic.basis"), to_list(magic), v));
    EXPECT_TRUE(contains(folder.Text(), "(invalid header for bu file 'magic.basis')\n")) << folder.Text();
    write_file("empty.basis", {});
    EXPECT_FALSE(jxtexture_load_basis(make_path("empty.basis"), v));
    EXPECT_TRUE(contains(folder.Text(), "(unable to load bu file 'empty.basis')\n"));
    // A damaged payload (its checksum no longer matches) stops the start.
    bytes payload = basis;
    // A flipped bit three bytes from the end passes the header check but fails later. The reader
    // logs a message that starts with the prefix checked below.
    payload[payload.size() - 3] ^= 0x10;
    EXPECT_FALSE(jxtexture_read_basis(make_path("payload.basis"), to_list(payload), v));
    EXPECT_TRUE(contains(folder.Text(), "(unable to transcode bu file 'payload.basis': ")) << folder.Text();
    {
        jxlist<uint8> out;
        uint32 w = 0, h = 0, type = 27;
        EXPECT_FALSE(jxtexture_transcode_basis(string8u("payload"), to_list(payload), out, w, h, type));
        EXPECT_TRUE(contains(folder.Text(),
                             "image decoding error:  name='payload'  size=5x3  levels=3  alpha=1  memdfd=0\n"))
            << folder.Text();
    }
    // Wanted type 11 has no transcoder format.
    jxlist<uint8> out;
    uint32 w = 0, h = 0, type = 11;
    EXPECT_FALSE(jxtexture_transcode_basis(string8u("dxt3"), to_list(basis), out, w, h, type));
}

// A finder that meets a texture still being filled waits on the texture's
// mutex only: the cache stays usable meanwhile. The test plays the loader by
// holding the mutex of a loaded texture.
TEST(texture_load, finder_waits_for_a_fill_without_the_cache_mutex) {
    scoped_log_folder folder;
    write_file("slow.png", png_rgb(3, 3));
    for (bool fill_fails : {false, true}) {
        SCOPED_TRACE(fill_fails);
        jxtexture first = load("slow.png");
        ASSERT_FALSE(first.IsEmpty());
        // Holding the texture's mutex makes the finder behave as if the texture were still being
        // filled.
        first->mutex.lock();
        jxtexture got;
        std::thread finder([&got] { got = load("slow.png"); });
        // The finder has taken its reference once the count reaches 2, and it then blocks on the
        // mutex.
        while (first.UseCount() < 2)
            std::this_thread::yield();  // the finder holds a reference and waits
        // Would never return if the finder kept the cache mutex while waiting.
        // (Another thread uses the cache: the one playing the loader holds a
        // texture mutex and so must not take the cache mutex.)
        uint64 entries = 0;
        std::thread user([&entries] {
            entries = jxtexture_cache::CountPath(make_path("slow.png"));
            EXPECT_FALSE(create_while_waiting().IsEmpty());
        });
        user.join();
        EXPECT_GE(entries, 1u);
        // fill_failed is set before unlocking, so the waiting finder sees the outcome.
        first->fill_failed = fill_fails;
        first->mutex.unlock();
        finder.join();
        ASSERT_FALSE(got.IsEmpty());
        // A failed fill is never handed out: the finder loads the file anew.
        EXPECT_EQ(got == first, !fill_fails);
        EXPECT_FALSE(got->fill_failed);
        // 3x3 pixels at 4 bytes each make 36 bytes.
        EXPECT_EQ(got.GetData().Count(), 36u);
    }
    // first and got are released at the end of each pass, so no entry for the path is left.
    EXPECT_EQ(jxtexture_cache::CountPath(make_path("slow.png")), 0u);
}

// Threads load a few shared files and files of their own, over and over,
// while releasing what they hold; a broken file is asked for too. Every
// thread asking for one file while it is alive gets the same texture, a
// failed fill is never handed out, and the cache ends as it began.
TEST(texture_load, threads_load_share_and_release) {
    scoped_log_folder folder;
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    for (int i = 0; i < 3; ++i)
        write_file("shared" + std::to_string(i) + ".png", png_rgb(8 + i, 4));
    for (int t = 0; t < kThreads; ++t)
        write_file("own" + std::to_string(t) + ".tga", make_tga_raw(2, 2, 2, 24, pattern8(2, 2, 3)));
    write_file("bad.png", {0x89, 'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0});
    write_file("basis.basis", read_file(basis_dir() + "grad64m.basis"));
    const uint64 before = jxtexture_cache::Count();

    jxtexture keep = load("shared0.png");  // one file stays alive throughout
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong, &keep] {
            std::vector<jxtexture> held;
            for (int i = 0; i < kRounds; ++i) {
                // pick cycles through 0 to 5, shifted by thread, so over 40 rounds every thread
                // asks for every file several times and the threads are out of step with each
                // other.
                const int pick = (i + t) % 6;
                const std::string name = pick < 3   ? "shared" + std::to_string(pick) + ".png"
                                         : pick == 3 ? "own" + std::to_string(t) + ".tga"
                                         : pick == 4 ? "bad.png"
                                                     : "basis.basis";
                jxtexture tex = load(name);
                // The broken file must fail every time it is asked for, in every thread.
                if (pick == 4) {
                    if (!tex.IsEmpty())
                        ++wrong;
                    continue;
                }
                if (tex.IsEmpty() || tex.GetData().IsEmpty()) {
                    ++wrong;
                    continue;
                }
                // shared0 is kept alive by keep, so every load of it must return that same
                // texture.
                if (pick == 0 && !(tex == keep))
                    ++wrong;
                if (pick < 3 && tex.GetWidth() != 8 + pick)
                    ++wrong;
                // Holding at most three textures, kept from even rounds, makes releases happen at
                // varying times while other threads are still loading.
                if (i % 2 == 0)
                    held.push_back(tex);
                if (held.size() > 3)
                    held.erase(held.begin());
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    keep.Reset();
    // Once keep is released, the cache holds exactly as many entries as before the test.
    EXPECT_EQ(jxtexture_cache::Count(), before);
}

}  // namespace
