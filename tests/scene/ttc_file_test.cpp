// ttc_file_test.cpp: the ttc header layout, its reader's checks, and whole
// ttc files written plain and packed.
#include "jx/scene/ttc_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "jx/reflect/compress_buffer.h"
#include "jx/foundation/path.h"
#include "scene_test_fixtures.h"

using namespace jx;

namespace {

using scene_test::bytes;

// Reads the four bytes at 'at' as one little-endian value, low byte first.
uint32 le32(const bytes& b, size_t at)
{
    return uint32(b[at]) | uint32(b[at + 1]) << 8 | uint32(b[at + 2]) << 16 | uint32(b[at + 3]) << 24;
}

// The whole file as bytes; a file that cannot be opened gives an empty result, since the failed
// stream's iterator equals the end iterator.
bytes read_file(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

// Every field gets a different value, so a value written at the wrong offset shows up in the
// offset table below.
jxttc_header sample_header()
{
    jxttc_header h;
    h.user_value = 0xA1B2C3D4;
    h.stored_size = 7;
    h.payload_size = 9;
    h.width = 640;
    h.height = 480;
    h.levels = 10;
    h.tag = kTtcTagBc;
    return h;
}

TEST(ttc_header, lays_every_field_little_endian_at_its_offset)
{
    uint8 raw[kTtcHeaderSize];
    // The buffer is prefilled with 0xEE, so the check of bytes 36 onward proves the encoder zeroes
    // the rest of the header.
    std::memset(raw, 0xEE, sizeof raw);
    ttc_header_encode(sample_header(), raw);
    const bytes b(raw, raw + kTtcHeaderSize);
    struct Case { size_t offset; uint32 value; };
    const Case kCases[] = {
        // offset  value
        {  0,  12346 },        // magic
        {  4,  256 },          // header size
        {  8,  0xA1B2C3D4 },   // caller's value
        { 12,  7 },            // stored payload size
        { 16,  9 },            // payload size
        { 20,  640 },          // width
        { 24,  480 },          // height
        { 28,  10 },           // levels
        { 32,  0x12345672 },   // tag
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(le32(b, c.offset), c.value);
    }
    EXPECT_EQ(b[0], 0x3A);  // 12346 = 0x303A, low byte first
    for (size_t i = 36; i < kTtcHeaderSize; ++i)
        ASSERT_EQ(b[i], 0) << i;
    EXPECT_EQ(kTtcTagBase + (7 - 6), kTtcTagBasis);
    EXPECT_EQ(kTtcTagBase + (9 - 6), kTtcTagEtc2);
}

// The decoder accepts only a buffer of exactly the header plus stored_size bytes, 256 + 7 here.
// Every shorter prefix fails, as do a file one byte longer, a changed magic and a changed header
// size.
TEST(ttc_header, reads_back_and_refuses_inconsistent_files)
{
    jxttc_header h = sample_header();
    bytes file(kTtcHeaderSize + 7, 0x55);
    ttc_header_encode(h, file.data());
    jxttc_header back;
    ASSERT_TRUE(ttc_header_decode(file.data(), file.size(), back));
    EXPECT_EQ(back.levels, 10u);
    EXPECT_EQ(back.tag, kTtcTagBc);
    EXPECT_EQ(back.user_value, 0xA1B2C3D4u);

    // Every cut-short prefix, in its own allocation.
    for (size_t n = 0; n < file.size(); ++n) {
        // Each prefix is its own vector, so a read past n leaves its allocation; n of 0 passes a
        // null pointer.
        std::vector<uint8> prefix(file.begin(), file.begin() + n);
        EXPECT_FALSE(ttc_header_decode(n ? prefix.data() : nullptr, n, back)) << n;
    }
    bytes longer = file;
    longer.push_back(0);
    EXPECT_FALSE(ttc_header_decode(longer.data(), longer.size(), back));
    bytes bad_magic = file;
    bad_magic[0] ^= 1;
    EXPECT_FALSE(ttc_header_decode(bad_magic.data(), bad_magic.size(), back));
    bytes bad_size = file;
    // 256 is 0x100, so byte 5 holds its 1; clearing it makes the header size 0.
    bad_size[5] = 0;  // 256 = 0x100
    EXPECT_FALSE(ttc_header_decode(bad_size.data(), bad_size.size(), back));
}

// The payload repeats (i/7)%13, runs of seven equal bytes, so it packs well. Writing fills both
// size fields: the sample's 7 and 9 become 5000 in the plain file, while the caller's value at
// offset 8 stays.
TEST(write_ttc_file, stores_plain_and_packed_payloads)
{
    scene_test::scoped_log_folder folder;
    jxlist<uint8> payload;
    for (int i = 0; i < 5000; ++i)
        payload.Append(uint8((i / 7) % 13));
    const bytes expected(payload.begin(), payload.end());

    uint8 header[kTtcHeaderSize];
    jxttc_header fields = sample_header();
    ttc_header_encode(fields, header);
    ASSERT_TRUE(write_ttc_file(jxpath(jxstring_view("plain.ttc")), header, payload, false));
    const bytes plain = read_file("plain.ttc");
    ASSERT_EQ(plain.size(), kTtcHeaderSize + expected.size());
    EXPECT_EQ(le32(plain, 12), 5000u);
    EXPECT_EQ(le32(plain, 16), 5000u);
    EXPECT_EQ(le32(plain, 8), 0xA1B2C3D4u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), plain.begin() + kTtcHeaderSize));

    // The header is encoded again so the packed write starts from the same fields as the plain
    // one.
    ttc_header_encode(fields, header);
    ASSERT_TRUE(write_ttc_file(jxpath(jxstring_view("packed.ttc")), header, payload, true));
    const bytes packed = read_file("packed.ttc");
    jxttc_header back;
    ASSERT_TRUE(ttc_header_decode(packed.data(), packed.size(), back));
    EXPECT_EQ(back.payload_size, 5000u);
    // Packed, the stored size is below 5000, while payload_size still holds the unpacked 5000 that
    // uncompressing must give back.
    EXPECT_LT(back.stored_size, 5000u);
    // The packed payload is the front end's LZHAM buffer.
    EXPECT_EQ(le32(packed, kTtcHeaderSize + 4), kLzhamHeaderMagic);
    jxlist<uint8> stored, unpacked;
    stored.AppendRange(packed.data() + kTtcHeaderSize, back.stored_size);
    ASSERT_TRUE(jxuncompress_buffer(stored, unpacked, 0, 0));
    EXPECT_EQ(bytes(unpacked.begin(), unpacked.end()), expected);
}

// A path under a missing folder fails in both modes, and neither write creates the folder.
TEST(write_ttc_file, reports_a_failed_write)
{
    scene_test::scoped_log_folder folder;
    jxlist<uint8> payload;
    payload.Append(1);
    uint8 header[kTtcHeaderSize];
    ttc_header_encode(sample_header(), header);
    EXPECT_FALSE(write_ttc_file(jxpath(jxstring_view("no_such_folder/x.ttc")), header, payload, false));
    EXPECT_FALSE(write_ttc_file(jxpath(jxstring_view("no_such_folder/x.ttc")), header, payload, true));
    EXPECT_FALSE(std::filesystem::exists("no_such_folder"));
}

}  // namespace
