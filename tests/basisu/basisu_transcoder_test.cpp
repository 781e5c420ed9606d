// Tests of the ETC1S .basis transcoder: the shared reference vectors (every
// case, level and output format, byte for byte), the information calls, and
// refusal of bad, truncated and corrupted files.
#include "jx/basisu/basisu_transcoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "jx/basisu/basisu_bits.h"
#include "jx/basisu/basisu_blocks.h"
#include "test_data.h"

namespace {

using basist::basisu_status;
using basist::basisu_transcoder;
using basist::transcoder_texture_format;
using bytes = std::vector<uint8_t>;

const std::string kDataDir = jxtest_data_path("basis/");

bytes read_file(const std::string& path) { return jxtest_read_file(path); }

// Strips only spaces, not tabs, from both ends; an empty or all-space string gives "" because b is
// npos. Example: " ab " gives b = 1, e = 2, substr(1, 2) = "ab".
std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    const size_t e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Splits on sep and trims every field. getline yields no empty field after a final separator, so
// "a|b|" gives {"a", "b"}, and an empty string gives no parts at all.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, sep))
        parts.push_back(trim(part));
    return parts;
}

// One mip level's expected width, height and block count as a manifest row lists them.
struct level_case {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t blocks = 0;
};

// One manifest row: the case name (also the stem of its reference files), the expected image size,
// the exact .basis file size, whether it has alpha, and its levels in order.
struct manifest_case {
    std::string name;
    uint32_t width = 0;
    uint32_t height = 0;
    size_t basis_bytes = 0;
    bool alpha = false;
    std::vector<level_case> levels;
};

// Rows of MANIFEST.txt after the "case | ..." legend.
std::vector<manifest_case> read_manifest() {
    std::ifstream in = jxtest_open(kDataDir + "MANIFEST.txt");
    std::vector<manifest_case> cases;
    std::string line;
    bool in_table = false;
    while (std::getline(in, line)) {
        // rfind with position 0 is a prefix test: lines before the legend are ignored, and the
        // legend itself is never parsed as a row.
        if (line.rfind("case |", 0) == 0) {
            in_table = true;
            continue;
        }
        // Blank lines inside the table are skipped, and a line with fewer than 8 fields is dropped
        // without any failure.
        if (!in_table || trim(line).empty())
            continue;
        const std::vector<std::string> f = split(line, '|');
        if (f.size() < 8)
            continue;
        manifest_case c;
        c.name = f[0];
        // Field 2 is "WxH"; if it does not match, width and height stay 0 and the later
        // comparisons fail. Field 3 goes through stoul, which throws on a non-number. Fields 1 and
        // 7 are not read.
        std::sscanf(f[2].c_str(), "%ux%u", &c.width, &c.height);
        c.basis_bytes = std::stoul(f[3]);
        c.alpha = f[4] == "1";
        // Field 6 is a comma-separated level list; a level written "5x3 2blk" gives width 5,
        // height 3, blocks 2, and a missing part stays 0.
        for (const std::string& l : split(f[6], ',')) {
            level_case lc;
            std::sscanf(l.c_str(), "%ux%u %ublk", &lc.width, &lc.height, &lc.blocks);
            c.levels.push_back(lc);
        }
        // The level count in field 5 must equal the parsed list length; the row is kept either
        // way, so one bad row does not hide the others.
        EXPECT_EQ(c.levels.size(), std::stoul(f[5])) << c.name;
        cases.push_back(c);
    }
    // An empty result means the legend line was never found or no row had enough fields.
    EXPECT_FALSE(cases.empty()) << "no cases listed in " << kDataDir << "MANIFEST.txt";
    return cases;
}

// Pairs an output format with the extension of its reference file, named
// <case>.L<level>.<extension>.
struct format_case {
    transcoder_texture_format fmt;
    const char* extension;
};
//  format                                    reference file extension
const format_case kFormats[] = {
    {transcoder_texture_format::cTFRGBA32,    "rgba"},
    {transcoder_texture_format::cTFETC1_RGB,  "etc1"},
    {transcoder_texture_format::cTFBC1_RGB,   "bc1"},
    {transcoder_texture_format::cTFBC3_RGBA,  "bc3"},
    {transcoder_texture_format::cTFETC2_RGBA, "etc2"},
};

// Output size in bytes of one level in a format.
size_t level_bytes(transcoder_texture_format fmt, uint32_t width, uint32_t height, uint32_t blocks) {
    // unit is bytes per pixel for uncompressed formats and bytes per block otherwise. Example: a
    // 5x3 level with 2 blocks gives 5 * 3 * 4 = 60 bytes as RGBA32 and 2 * 8 = 16 bytes as BC1.
    const uint32_t unit = basist::basis_get_bytes_per_block_or_pixel(fmt);
    return basist::basis_transcoder_format_is_uncompressed(fmt) ? size_t(width) * height * unit
                                                                : size_t(blocks) * unit;
}

// Runs the loader's whole call sequence on a file: header, file and image
// information, start, and every level in every format. Returns whether all
// of it succeeded; never reads outside the file (the sanitizer checks that).
bool transcode_everything(const bytes& file) {
    // A fresh transcoder for every file, so nothing from an earlier file carries over.
    basisu_transcoder t;
    const uint32_t size = uint32_t(file.size());
    basist::basisu_file_info fi;
    basist::basisu_image_info ii;
    // The calls run in the order the transcoder needs: header, information, then start. The ||
    // chain stops at the first failure.
    if (!t.validate_header(file.data(), size) || !t.get_file_info(file.data(), size, fi) ||
        !t.get_image_info(file.data(), size, ii, 0) || !t.start_transcoding(file.data(), size))
        return false;
    bool all = true;
    for (uint32_t level = 0; level < ii.m_total_levels; ++level) {
        uint32_t w = 0, h = 0, blocks = 0;
        if (!t.get_image_level_desc(file.data(), size, 0, level, w, h, blocks))
            return false;
        // Data that is corrupted but has valid CRCs could declare a huge level. Capping at 65536
        // blocks keeps the out allocation below bounded, and such a level counts as failure.
        if (blocks > (1u << 16))
            return false;
        for (const format_case& f : kFormats) {
            const bool pixels = basist::basis_transcoder_format_is_uncompressed(f.fmt);
            bytes out(level_bytes(f.fmt, w, h, blocks));
            // The capacity is pixels for uncompressed formats and blocks otherwise, matching how
            // out was sized. The call comes before "&& all", so every format is still tried after
            // an earlier one fails.
            all = t.transcode_image_level(file.data(), size, 0, level, out.data(),
                                          pixels ? w * h : blocks, f.fmt) && all;
        }
    }
    return all;
}

// Little-endian writes with no bounds check: the caller must have at + 2 (put16) or at + 4 (put32)
// within the vector.
void put16(bytes& file, size_t at, uint32_t v) {
    file[at] = uint8_t(v);
    file[at + 1] = uint8_t(v >> 8);
}
void put32(bytes& file, size_t at, uint32_t v) {
    put16(file, at, v);
    put16(file, at + 2, v >> 16);
}

// Makes both CRCs agree with the (edited) header and data again.
void fix_crcs(bytes& file) {
    // Header bytes 8..11 hold the little-endian data size. The data begins at byte 77.
    const uint32_t data_size = uint32_t(file[8]) | (uint32_t(file[9]) << 8) |
                               (uint32_t(file[10]) << 16) | (uint32_t(file[11]) << 24);
    // The 64-bit sum keeps a size near 0xFFFFFFFF from wrapping. When the declared data runs past
    // the end of the file, the data CRC at bytes 12..13 is left as it is.
    if (77 + uint64_t(data_size) <= file.size())
        put16(file, 12, basist::basis_crc16(file.data() + 77, data_size));
    // The header CRC at bytes 6..7 covers bytes 8..76 (69 bytes). Bytes 12..13 lie in that range,
    // so the data CRC must be written first, or the header CRC would go stale.
    put16(file, 6, basist::basis_crc16(file.data() + 8, 69));
}

TEST(basisu_transcoder, matches_every_reference_case_byte_for_byte) {
    const std::vector<manifest_case> cases = read_manifest();
    // The manifest must list exactly nine cases, so a dropped row cannot shrink the test
    // unnoticed.
    ASSERT_EQ(cases.size(), 9u);
    for (const manifest_case& c : cases) {
        SCOPED_TRACE(c.name);
        const bytes file = read_file(kDataDir + c.name + ".basis");
        // The file must have the exact size the manifest records.
        ASSERT_EQ(file.size(), c.basis_bytes);
        const uint32_t size = uint32_t(file.size());

        basisu_transcoder t;
        ASSERT_TRUE(t.validate_header(file.data(), size));
        ASSERT_TRUE(t.validate_file_checksums(file.data(), size, true));
        basist::basisu_file_info fi;
        ASSERT_TRUE(t.get_file_info(file.data(), size, fi));
        EXPECT_TRUE(fi.m_etc1s);
        EXPECT_EQ(fi.m_total_images, 1u);
        EXPECT_EQ(fi.m_has_alpha_slices, c.alpha);
        // Each level has one colour slice, plus one alpha slice when alpha is present. Example: 3
        // levels with alpha give 6 slices.
        EXPECT_EQ(fi.m_total_slices, c.levels.size() * (c.alpha ? 2 : 1));

        basist::basisu_image_info ii;
        ASSERT_TRUE(t.get_image_info(file.data(), size, ii, 0));
        EXPECT_EQ(ii.m_orig_width, c.width);
        EXPECT_EQ(ii.m_orig_height, c.height);
        EXPECT_EQ(ii.m_alpha_flag, c.alpha);
        ASSERT_EQ(ii.m_total_levels, c.levels.size());

        ASSERT_TRUE(t.start_transcoding(file.data(), size));
        for (uint32_t level = 0; level < c.levels.size(); ++level) {
            SCOPED_TRACE("level " + std::to_string(level));
            uint32_t w = 0, h = 0, blocks = 0;
            ASSERT_TRUE(t.get_image_level_desc(file.data(), size, 0, level, w, h, blocks));
            EXPECT_EQ(w, c.levels[level].width);
            EXPECT_EQ(h, c.levels[level].height);
            EXPECT_EQ(blocks, c.levels[level].blocks);
            // Every level is transcoded into all five formats and compared with its reference
            // file.
            for (const format_case& f : kFormats) {
                SCOPED_TRACE(f.extension);
                const bytes want = read_file(kDataDir + c.name + ".L" + std::to_string(level) + "." +
                                             f.extension);
                bytes got(level_bytes(f.fmt, w, h, blocks));
                // Equal sizes also check level_bytes against the reference output.
                ASSERT_EQ(got.size(), want.size());
                const bool pixels = basist::basis_transcoder_format_is_uncompressed(f.fmt);
                ASSERT_TRUE(t.transcode_image_level(file.data(), size, 0, level, got.data(),
                                                    pixels ? w * h : blocks, f.fmt))
                    << basist::basisu_status_text(t.get_last_status());
                EXPECT_TRUE(got == want);
            }
        }
    }
}

// The numeric codes pin the enum values. Code 4 has no row and must report 0 bytes per unit.
TEST(basisu_transcoder, reports_format_sizes_with_library_codes) {
    struct row {
        transcoder_texture_format fmt;
        uint32_t code;
        uint32_t bytes;
        bool uncompressed;
    };
    const row kRows[] = {
        // format                                   code  bytes  pixels
        {transcoder_texture_format::cTFETC1_RGB,    0,    8,     false},
        {transcoder_texture_format::cTFETC2_RGBA,   1,    16,    false},
        {transcoder_texture_format::cTFBC1_RGB,     2,    8,     false},
        {transcoder_texture_format::cTFBC3_RGBA,    3,    16,    false},
        {transcoder_texture_format::cTFRGBA32,      13,   4,     true},
    };
    for (const row& r : kRows) {
        EXPECT_EQ(uint32_t(r.fmt), r.code);
        EXPECT_EQ(basist::basis_get_bytes_per_block_or_pixel(r.fmt), r.bytes);
        EXPECT_EQ(basist::basis_transcoder_format_is_uncompressed(r.fmt), r.uncompressed);
    }
    EXPECT_EQ(basist::basis_get_bytes_per_block_or_pixel(transcoder_texture_format(4)), 0u);
}

TEST(basisu_transcoder, crc16_matches_check_value) {
    const char* text = "123456789";
    // The nine-digit string is the usual check input for a CRC; 0xD64E is the value this CRC must
    // give for it.
    EXPECT_EQ(basist::basis_crc16(reinterpret_cast<const uint8_t*>(text), 9), 0xD64E);
}

// Header edits on a copy of a valid file, with the call that must fail and
// its status. CRCs are fixed up after the edit unless the case is about them.
TEST(basisu_transcoder, refuses_bad_headers_with_a_status) {
    // Which call in the sequence is the first one the edit must make fail.
    enum class step { header, file_info, start };
    struct edit {
        const char* what;
        size_t at;
        uint32_t width;  // bytes written: 1, 2 or 4
        uint32_t value;
        bool fix_crc;
        step fails_at;
        basisu_status status;
    };
    // at and width name header bytes, and value is written little-endian into them. fix_crc false
    // keeps the CRC wrong when the case is about a CRC. "data byte, no fix" changes byte 200, past
    // the 77-byte header, so only the data CRC checked at start can catch it.
    const edit kEdits[] = {
        // what                  at  width value       fix    fails at          status
        {"signature",            0,  2,    0x4274,     true,  step::header,     basisu_status::bad_signature},
        {"version 0x10",         2,  2,    0x10,       true,  step::header,     basisu_status::bad_version},
        {"header size",          4,  2,    78,         true,  step::header,     basisu_status::bad_header_size},
        {"data size too big",    8,  4,    0x7FFFFFFF, false, step::header,     basisu_status::bad_data_size},
        {"no slices",            14, 2,    0,          true,  step::header,     basisu_status::bad_counts},
        {"no images",            17, 2,    0,          true,  step::header,     basisu_status::bad_counts},
        {"more images",          17, 2,    99,         true,  step::header,     basisu_status::bad_counts},
        {"ETC1S flag cleared",   21, 1,    0x04,       true,  step::header,     basisu_status::bad_flags},
        {"odd alpha slices",     14, 2,    13,         true,  step::header,     basisu_status::bad_flags},
        {"unknown data kind",    20, 1,    2,          true,  step::header,     basisu_status::bad_flags},
        {"slice table outside",  65, 4,    6700,       true,  step::header,     basisu_status::bad_slice_table},
        {"slice table far",      65, 4,    0xFFFFFFF0, true,  step::header,     basisu_status::bad_slice_table},
        {"header crc",           6,  2,    0x1234,     false, step::file_info,  basisu_status::bad_header_crc},
        {"texture type",         23, 1,    9,          true,  step::file_info,  basisu_status::bad_texture_type},
        {"video",                23, 1,    3,          true,  step::start,      basisu_status::video_unsupported},
        {"external codebook",    21, 1,    0x0D,       true,  step::start,      basisu_status::external_codebook_unsupported},
        {"data byte, no fix",    200, 1,   0x5A,       false, step::start,      basisu_status::bad_data_crc},
        {"no endpoints",         39, 2,    0,          true,  step::start,      basisu_status::bad_endpoint_codebook},
        {"endpoints outside",    41, 4,    6790,       true,  step::start,      basisu_status::bad_endpoint_codebook},
        {"selectors outside",    54, 2,    0xFFFF,     true,  step::start,      basisu_status::bad_selector_codebook},
        {"no tables",            61, 4,    0,          true,  step::start,      basisu_status::bad_slice_tables},
        {"tables wrap around",   57, 4,    0xFFFFFFFF, true,  step::start,      basisu_status::bad_slice_tables},
    };
    // The size is pinned because several edit values, such as 6700 and 6790, are positions meant
    // to lie at fixed places relative to this file's end.
    const bytes original = read_file(kDataDir + "noise100x60am.basis");
    ASSERT_EQ(original.size(), 6792u);
    for (const edit& e : kEdits) {
        SCOPED_TRACE(e.what);
        bytes file = original;
        // Writes the low width bytes of value, least significant first.
        for (uint32_t i = 0; i < e.width; ++i)
            file[e.at + i] = uint8_t(e.value >> (8 * i));
        if (e.fix_crc)
            fix_crcs(file);
        const uint32_t size = uint32_t(file.size());
        basisu_transcoder t;
        basist::basisu_file_info fi;
        bool ok = t.validate_header(file.data(), size);
        // After a header failure, the same object must also refuse the file information and the
        // start.
        if (e.fails_at == step::header) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(t.get_last_status(), e.status);
            EXPECT_FALSE(t.get_file_info(file.data(), size, fi));
            EXPECT_FALSE(t.start_transcoding(file.data(), size));
            continue;
        }
        ASSERT_TRUE(ok);
        ok = t.get_file_info(file.data(), size, fi);
        if (e.fails_at == step::file_info) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(t.get_last_status(), e.status);
            continue;
        }
        ASSERT_TRUE(ok);
        // A failed start must also leave the transcoder not ready.
        EXPECT_FALSE(t.start_transcoding(file.data(), size));
        EXPECT_EQ(t.get_last_status(), e.status);
        EXPECT_FALSE(t.get_ready_to_transcode());
    }
}

TEST(basisu_transcoder, refuses_uastc_files_at_start) {
    bytes file = read_file(kDataDir + "grad64.basis");
    file[20] = 1;     // UASTC 4x4
    file[21] &= 0xFE; // ETC1S flag off
    // With both CRCs fixed, only the data-kind check remains: the information calls still succeed,
    // and only start refuses the file.
    fix_crcs(file);
    basisu_transcoder t;
    const uint32_t size = uint32_t(file.size());
    basist::basisu_file_info fi;
    basist::basisu_image_info ii;
    ASSERT_TRUE(t.validate_header(file.data(), size));
    ASSERT_TRUE(t.get_file_info(file.data(), size, fi));
    EXPECT_FALSE(fi.m_etc1s);
    ASSERT_TRUE(t.get_image_info(file.data(), size, ii, 0));
    EXPECT_EQ(ii.m_orig_width, 64u);
    EXPECT_FALSE(t.start_transcoding(file.data(), size));
    EXPECT_EQ(t.get_last_status(), basisu_status::uastc_unsupported);
    EXPECT_STREQ(basist::basisu_status_text(t.get_last_status()), "UASTC .basis files are not supported");
}

TEST(basisu_transcoder, refuses_misuse_of_transcode_level) {
    const bytes file = read_file(kDataDir + "odd5x3a.basis");
    const uint32_t size = uint32_t(file.size());
    basisu_transcoder t;
    // Filled with 0xCD so any write shows. Transcoding before start_transcoding must fail with
    // not_started.
    bytes out(64, 0xCD);
    EXPECT_FALSE(t.transcode_image_level(file.data(), size, 0, 0, out.data(), 2,
                                         transcoder_texture_format::cTFBC1_RGB));
    EXPECT_EQ(t.get_last_status(), basisu_status::not_started);
    ASSERT_TRUE(t.start_transcoding(file.data(), size));

    struct call {
        const char* what;
        uint32_t level;
        uint32_t buffer;  // blocks or pixels
        transcoder_texture_format fmt;
        uint32_t flags;
        uint32_t pitch;
        basisu_status status;
    };
    // Level 0 of odd5x3a is 5x3, which needs 2 BC1 blocks or 15 RGBA pixels. Pitch 4 is below the
    // width of 5. With pitch 6, three rows need more than the 15 pixels given. Only levels 0..2
    // exist, so level 3 is missing.
    const call kCalls[] = {
        // what                 level buffer fmt                                        flags pitch status
        {"one block short",     0,    1,     transcoder_texture_format::cTFBC1_RGB,   0,    0,    basisu_status::output_too_small},
        {"one pixel short",     0,    14,    transcoder_texture_format::cTFRGBA32,    0,    0,    basisu_status::output_too_small},
        {"pitch below width",   0,    16,    transcoder_texture_format::cTFRGBA32,    0,    4,    basisu_status::output_too_small},
        {"pitch needs more",    0,    15,    transcoder_texture_format::cTFRGBA32,    0,    6,    basisu_status::output_too_small},
        {"no such level",       3,    16,    transcoder_texture_format::cTFBC1_RGB,   0,    0,    basisu_status::level_not_found},
        {"BC4 not produced",    0,    16,    transcoder_texture_format(4),            0,    0,    basisu_status::unsupported_format},
        {"decode flags",        0,    16,    transcoder_texture_format::cTFBC1_RGB,   8,    0,    basisu_status::unsupported_decode_flags},
    };
    for (const call& c : kCalls) {
        SCOPED_TRACE(c.what);
        // The buffer is 16 bytes per unit whatever the format. It is larger than the count passed,
        // so each refusal must come from the count or the arguments, and the buffer must stay all
        // 0xCD.
        bytes buffer(size_t(c.buffer) * 16, 0xCD);
        EXPECT_FALSE(t.transcode_image_level(file.data(), size, 0, c.level, buffer.data(), c.buffer,
                                             c.fmt, c.flags, c.pitch));
        EXPECT_EQ(t.get_last_status(), c.status);
        EXPECT_EQ(buffer, bytes(buffer.size(), 0xCD));
    }
    // A null output must be refused even when the stated capacity is ample.
    EXPECT_FALSE(t.transcode_image_level(file.data(), size, 0, 0, nullptr, 100,
                                         transcoder_texture_format::cTFBC1_RGB));
}

TEST(basisu_transcoder, writes_rgba_rows_at_the_given_pitch) {
    const bytes file = read_file(kDataDir + "noise100x60a.basis");
    const bytes want = read_file(kDataDir + "noise100x60a.L0.rgba");
    const uint32_t size = uint32_t(file.size());
    basisu_transcoder t;
    ASSERT_TRUE(t.start_transcoding(file.data(), size));
    // Rows start every 103 pixels (412 bytes), while the reference packs 100-pixel rows at 400
    // bytes. Pixel 100 of each output row lies in the gap and must stay 0xCD.
    const uint32_t pitch = 103;
    bytes out(size_t(pitch) * 60 * 4, 0xCD);
    // The capacity is pitch * 60 = 6180 pixels, which is exactly the buffer.
    ASSERT_TRUE(t.transcode_image_level(file.data(), size, 0, 0, out.data(), pitch * 60,
                                        transcoder_texture_format::cTFRGBA32, 0, pitch));
    for (uint32_t y = 0; y < 60; ++y) {
        ASSERT_EQ(0, std::memcmp(out.data() + size_t(y) * pitch * 4, want.data() + size_t(y) * 400, 400)) << y;
        EXPECT_EQ(out[(size_t(y) * pitch + 100) * 4], 0xCD) << y;
    }
}

TEST(basisu_transcoder, refuses_every_truncated_prefix) {
    for (const char* name : {"px1", "odd5x3a"}) {
        SCOPED_TRACE(name);
        const bytes file = read_file(kDataDir + name + ".basis");
        ASSERT_TRUE(transcode_everything(file));
        // Bytes after the declared data are allowed, as the format does.
        bytes longer = file;
        longer.push_back(0);
        EXPECT_TRUE(transcode_everything(longer));
        for (size_t n = 0; n < file.size(); ++n) {
            SCOPED_TRACE(n);
            // Each prefix in its own exact-size allocation, as a file cut short.
            const bytes cut(file.begin(), file.begin() + long(n));
            EXPECT_FALSE(transcode_everything(cut));
            // The same prefix with the header made to agree with it: the data
            // sections run past the end and must be refused, not read.
            if (n > 77) {
                bytes consistent = cut;
                put32(consistent, 8, uint32_t(n - 77));
                fix_crcs(consistent);
                EXPECT_FALSE(transcode_everything(consistent));
            }
        }
    }
}

// Corruption past the checksums: every data byte of a small file, and random
// bytes of larger ones, changed with both CRCs fixed so the decoders see it.
// The result may be success or failure; the sanitizers check the reads.
TEST(basisu_transcoder, survives_corrupted_data_with_valid_checksums) {
    // A fixed seed makes the same bytes and bits flip on every run.
    std::mt19937 rng(12345);
    for (const char* name : {"odd5x3a", "grad64m", "noise100x60am", "flat96x32m", "grey48x40"}) {
        SCOPED_TRACE(name);
        const bytes original = read_file(kDataDir + name + ".basis");
        // Files under 400 bytes have every data byte inverted, one trial each: a 200-byte file
        // gives 123 trials. Larger files get 300 single-bit flips at random positions past the
        // header.
        const bool small = original.size() < 400;
        const size_t trials = small ? original.size() - 77 : 300;
        for (size_t i = 0; i < trials; ++i) {
            bytes file = original;
            const size_t at = small ? 77 + i : 77 + rng() % (original.size() - 77);
            file[at] ^= uint8_t(small ? 0xFF : (1u << (rng() % 8)));
            fix_crcs(file);
            // The result is ignored; the only requirement is that there are no bad reads or
            // crashes.
            transcode_everything(file);
        }
    }
}

TEST(basisu_transcoder, keeps_failed_start_from_leaving_old_tables) {
    const bytes good = read_file(kDataDir + "grad64.basis");
    bytes bad = good;
    // Flipping the data CRC makes the second start fail after the first one succeeded.
    bad[12] ^= 1;  // data CRC
    basisu_transcoder t;
    ASSERT_TRUE(t.start_transcoding(good.data(), uint32_t(good.size())));
    EXPECT_TRUE(t.get_ready_to_transcode());
    EXPECT_FALSE(t.start_transcoding(bad.data(), uint32_t(bad.size())));
    EXPECT_FALSE(t.get_ready_to_transcode());
    // grad64 level 0 is 64x64, which is 16 x 16 = 256 blocks of 8 bytes for BC1. The transcode
    // must still be refused even with the good file, because the failed start dropped the tables.
    bytes out(256 * 8);
    EXPECT_FALSE(t.transcode_image_level(good.data(), uint32_t(good.size()), 0, 0, out.data(), 256,
                                         transcoder_texture_format::cTFBC1_RGB));
}

// Worker threads load textures at once: the first use builds the shared
// tables exactly once while other threads wait, and separate transcoder
// objects do not disturb each other.
TEST(basisu_transcoder, transcodes_on_several_threads_at_once) {
    const bytes file = read_file(kDataDir + "noise100x60am.basis");
    const bytes want = read_file(kDataDir + "noise100x60am.L0.bc3");
    const uint32_t size = uint32_t(file.size());
    // A plain bool array, not vector<bool>, so each thread writes its own separate object. Joining
    // before the reads orders those writes.
    bool same[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // file, want and same are captured by reference; i is copied so each thread keeps its own
        // slot.
        threads.emplace_back([&, i] {
            basisu_transcoder t;
            bytes out(want.size());
            same[i] = t.start_transcoding(file.data(), size) &&
                      t.transcode_image_level(file.data(), size, 0, 0, out.data(), 375,
                                              transcoder_texture_format::cTFBC3_RGBA) &&
                      out == want;
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (bool s : same)
        EXPECT_TRUE(s);
}

// The BC4 table in the library is a transcription of the format notes' table.
TEST(basisu_tables, bc4_table_equals_the_shared_table) {
    std::ifstream in = jxtest_open(jxtest_data_path("formats/basis-etc1s-bc4-table.txt"));
    ASSERT_TRUE(in);
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // Each data line has five '|' fields: "t c", then "e0 e1 map" for r = 0..3. The sscanf
        // counts are checked, so a malformed line fails instead of comparing zeros.
        const std::vector<std::string> f = split(line, '|');
        ASSERT_EQ(f.size(), 5u) << line;
        int t = 0, c = 0;
        ASSERT_EQ(std::sscanf(f[0].c_str(), "%d %d", &t, &c), 2);
        for (int r = 0; r < 4; ++r) {
            unsigned e0 = 0, e1 = 0, map = 0;
            ASSERT_EQ(std::sscanf(f[1 + r].c_str(), "%u %u %u", &e0, &e1, &map), 3);
            const basist::bc4_fit& fit = basist::kETC1SToBC4[t][c][r];
            EXPECT_EQ(fit.e0, e0) << line;
            EXPECT_EQ(fit.e1, e1) << line;
            EXPECT_EQ(fit.map, map) << line;
        }
        ++rows;
    }
    // The file must hold exactly 256 data rows, so a short file cannot pass.
    EXPECT_EQ(rows, 256);
}

// The constant EAC table agrees with the search that generated it (a sample
// of rows; the whole search takes seconds).
TEST(basisu_tables, eac_table_follows_its_search) {
    // A sample of (t, c) pairs, including both ends of c's range.
    const int kRows[][2] = {{0, 0}, {0, 31}, {1, 7}, {3, 16}, {5, 30}, {7, 0}, {7, 19}};
    for (const auto& row : kRows) {
        const int t = row[0], c = row[1];
        int values[4];
        for (int k = 0; k < 4; ++k)
            values[k] = std::clamp(((c << 3) | (c >> 2)) + basist::kETC1SModifiers[t][k], 0, 255);
        for (int r = 0; r < 4; ++r) {
            SCOPED_TRACE(std::to_string(t) + " " + std::to_string(c) + " " + std::to_string(r));
            // The fit is searched again for range r and compared field by field with the stored
            // entry.
            const basist::eac_fit want =
                basist::search_eac_fit(values, basist::kAlphaRanges[r][0], basist::kAlphaRanges[r][1]);
            const basist::eac_fit& got = basist::kETC1SToEAC[t][c][r];
            EXPECT_EQ(got.base, want.base);
            EXPECT_EQ(got.table, want.table);
            EXPECT_EQ(got.multiplier, want.multiplier);
            EXPECT_EQ(got.map, want.map);
        }
    }
}

}  // namespace
