// Engine sound files: the record order, saving compressed and plain, loading
// back, and the two failures with their lines.
#include <string>

#include "content_test_support.h"
#include "jx/content/sound_effect_data.h"
#include "jx/reflect/type_ids.h"

using namespace jx;

namespace {

using jxtest::bytes_of;
using jxtest::string_bytes;
using jxtest::value_record;

class sound_effect_data : public jxtest::content_fixture {
protected:
    // Fills 1000 sample bytes from (i * 7) ^ (i >> 3), cut to 8 bits, so the bytes differ from
    // place to place; for i = 40 that is 280 ^ 5 = 285, stored as 29.
    static jxsoundeffect_data sample()
    {
        jxsoundeffect_data data;
        data.format = string8u("stereo16");
        data.frequency = 22050;
        for (int i = 0; i < 1000; ++i)
            data.data.Append(uint8((i * 7) ^ (i >> 3)));
        return data;
    }
};

TEST_F(sound_effect_data, plain_file_matches_a_file_written_by_hand)
{
    jxsoundeffect_data data;
    data.format = string8u("mono8");
    data.frequency = 11025;
    for (uint8 b : {128, 0, 255})
        data.data.Append(b);
    ASSERT_TRUE(jxsoundeffect_data::Save(path("s.tsb"), data, false));
    // The plain file must equal a header naming jxsoundeffect_data, then the format, frequency and
    // data records in that order. Frequency is stored as a float32, and the sample bytes are built
    // with an explicit length of 3 because the middle one is zero.
    EXPECT_EQ(read("s.tsb"), jxtest::binary_file("jxsoundeffect_data",
        value_record(jxtype_id::kString8u, "format", string_bytes("mono8")) +
        value_record(jxtype_id::kFloat32, "frequency", bytes_of(11025.0f)) +
        value_record(jxtype_id::kUInt8, "data", std::string("\x80\x00\xff", 3))));

    // The readable dump shows the same three records in the same order; each list_uint8 value is
    // followed by a space, the last one included.
    EXPECT_EQ(text_of(data),
        "<[file][][]\n"
        "    <[jxsoundeffect_data][][]\n"
        "        <[string8u][format][mono8]>\n"
        "        <[float32][frequency][11025]>\n"
        "        <[list_uint8][data][128 0 255 ]>\n"
        "    >\n"
        ">\n");
}

TEST_F(sound_effect_data, saved_sounds_load_back_in_both_forms)
{
    const jxsoundeffect_data data = sample();
    // The same sound is saved twice: the third argument picks the compressed form (true) or the
    // plain one (false).
    ASSERT_TRUE(jxsoundeffect_data::Save(path("packed.tsb"), data, true));
    ASSERT_TRUE(jxsoundeffect_data::Save(path("plain.tsb"), data, false));
    // A compressed file begins with the 8 bytes that bytes_of writes for kFileCompressed.
    EXPECT_EQ(read("packed.tsb").substr(0, 8), bytes_of(jxtype_id::kFileCompressed));

    for (const char* name : {"packed.tsb", "plain.tsb"}) {
        SCOPED_TRACE(name);
        jxsoundeffect_data back;
        ASSERT_TRUE(jxsoundeffect_data::Load(path(name), back));
        EXPECT_EQ(back.format, data.format);
        EXPECT_EQ(back.frequency, data.frequency);
        // The counts are asserted equal first so the byte comparison below never reads past the
        // shorter list; comparing as strings prints the differing bytes on failure.
        ASSERT_EQ(back.data.count, data.data.count);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.data.items), back.data.count),
                  std::string(reinterpret_cast<const char*>(data.data.items), data.data.count));
    }
    // Neither round trip may log an error.
    EXPECT_EQ(log().find("ERROR"), std::string::npos) << log();
}

TEST_F(sound_effect_data, a_missing_file_is_not_found_and_leaves_the_data)
{
    jxsoundeffect_data data = sample();
    // A failed load returns false and leaves the target's format and its 1000 samples as they
    // were.
    EXPECT_FALSE(jxsoundeffect_data::Load(path("missing.tsb"), data));
    EXPECT_EQ(data.format, string8u("stereo16"));
    EXPECT_EQ(data.data.count, 1000u);
    // The expected line has two spaces after "ERROR:" and contains the full path as UTF-8.
    const std::string want =
        "ERROR:  (sound file '" + std::string(path("missing.tsb").ToUtf8().AsStringView()) + "' not found)\n";
    EXPECT_NE(log().find(want), std::string::npos) << log();
}

TEST_F(sound_effect_data, an_empty_file_fails_in_the_property_reader)
{
    // The file exists but holds nothing, so the failure comes from jx2file::LoadFile and not from
    // the not-found check; only the first of the two log lines may appear.
    write("empty.tsb", "");
    jxsoundeffect_data data;
    EXPECT_FALSE(jxsoundeffect_data::Load(path("empty.tsb"), data));
    EXPECT_NE(log().find("(jx2file::LoadFile failed. error loading file '"), std::string::npos) << log();
    EXPECT_EQ(log().find("not found"), std::string::npos) << log();
}

TEST_F(sound_effect_data, damaged_files_are_refused)
{
    const jxsoundeffect_data data = sample();
    ASSERT_TRUE(jxsoundeffect_data::Save(path("packed.tsb"), data, true));
    const std::string packed = read("packed.tsb");
    // Copies are cut at 12 bytes (just past the first 8), at half the size, and one byte short of
    // the end; every truncated copy must fail to load.
    for (size_t n : {size_t(12), packed.size() / 2, packed.size() - 1}) {
        SCOPED_TRACE(n);
        write("cut.tsb", packed.substr(0, n));
        jxsoundeffect_data back;
        EXPECT_FALSE(jxsoundeffect_data::Load(path("cut.tsb"), back));
    }
    // A bit flipped inside the packed stream (the file's last bytes can be
    // the record's zero padding, which no reader looks at).
    std::string flipped = packed;
    // XOR with 0x40 flips exactly one bit of the middle byte.
    flipped[flipped.size() / 2] ^= 0x40;
    write("flipped.tsb", flipped);
    jxsoundeffect_data back;
    EXPECT_FALSE(jxsoundeffect_data::Load(path("flipped.tsb"), back));
}

TEST_F(sound_effect_data, a_sound_without_samples_is_not_saved)
{
    jxsoundeffect_data data;
    data.format = string8u("mono16");
    data.frequency = 44100;
    // With an empty sample list, Save returns false without creating the file and logs the line
    // checked below.
    EXPECT_FALSE(jxsoundeffect_data::Save(path("none.tsb"), data, true));
    EXPECT_FALSE(exists("none.tsb"));
    const std::string want = "ERROR:  (unable to save sound '" +
                             std::string(path("none.tsb").ToUtf8().AsStringView()) +
                             "', no memory block exists)\n";
    EXPECT_NE(log().find(want), std::string::npos) << log();
}

TEST_F(sound_effect_data, a_file_that_cannot_be_written_fails)
{
    // The folder does not exist, so the file cannot be created and Save returns false.
    EXPECT_FALSE(jxsoundeffect_data::Save(path("no/such/folder/s.tsb"), sample(), true));
}

}  // namespace
