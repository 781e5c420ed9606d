// The checked image of a WAV file: what is kept (chunks of odd length with
// their pad bytes too), and damaged files refused before the sound library
// sees them.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "sound/wav_image.h"
#include "wav_test_support.h"

namespace {

using wav_test::chunk;
using wav_test::le32;
using wav_test::padded_chunk;
using wav_test::riff;

// Format fields of 16-bit mono at 8000 per second.
const std::string kFormat = wav_test::pcm_format(1, 16, 8000);

uint32_t image_of(const std::string& file, std::string& image)
{
    // A block of its own, so that reads past the end show.
    jxlist<uint8> bytes;
    bytes.AppendRange(reinterpret_cast<const uint8*>(file.data()), file.size());
    jxlist<uint8> out;
    wav_format format;
    const uint32_t code = make_wav_image(bytes.items, bytes.count, out, format);
    image.assign(reinterpret_cast<const char*>(out.items), out.count);
    return code;
}

TEST(wav_image, keeps_the_format_and_the_samples_only)
{
    const std::string canonical = riff(chunk("fmt ", kFormat) + chunk("data", "abcdef"));
    struct Case {
        const char* what;
        std::string file;
    };
    const Case kCases[] = {
        {"plain", canonical},
        {"chunks around", riff(chunk("LIST", "info") + chunk("fmt ", kFormat) + chunk("fact", "1234") +
                               chunk("data", "abcdef") + chunk("cue ", "zz"))},
        {"longer format chunk", riff(chunk("fmt ", kFormat + std::string("\x00\x00", 2)) + chunk("data", "abcdef"))},
        {"bytes after the data", canonical + "xyz"},
        {"riff length wrong", "RIFF" + le32(3) + canonical.substr(8)},
        // A chunk of odd length is followed by a pad byte.
        {"18-byte format, odd chunk and pad byte",
         riff(chunk("fmt ", kFormat + std::string(2, '\0')) + padded_chunk("LIST", "abc") + chunk("data", "abcdef"))},
        {"odd chunk and pad byte before the format",
         riff(padded_chunk("JUNK", "abc") + chunk("fmt ", kFormat) + chunk("data", "abcdef"))},
        {"odd format chunk and pad byte", riff(padded_chunk("fmt ", kFormat + "x") + chunk("data", "abcdef"))},
        {"pad byte that is no zero",
         riff(chunk("fmt ", kFormat) + chunk("LIST", "abc") + " " + chunk("data", "abcdef"))},
        {"pad byte left out", riff(chunk("LIST", "abc") + chunk("fmt ", kFormat) + chunk("data", "abcdef"))},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string image;
        EXPECT_EQ(image_of(c.file, image), 0u);
        EXPECT_EQ(image, canonical);
    }
}

TEST(wav_image, damaged_files_are_refused)
{
    struct Case {
        const char* what;
        std::string file;
        uint32_t code;
    };
    const Case kCases[] = {
        {"empty", "", kWavUnsupportedFileType},
        {"no riff", "RIFX" + le32(4) + "WAVE", kWavUnsupportedFileType},
        {"no wave", "RIFF" + le32(4) + "AVI ", kWavUnsupportedFileType},
        {"no chunks", riff(""), kWavCorruptOrTruncated},
        {"no data chunk", riff(chunk("fmt ", kFormat)), kWavCorruptOrTruncated},
        {"data before format", riff(chunk("data", "ab") + chunk("fmt ", kFormat)), kWavCorruptOrTruncated},
        {"short format chunk", riff(chunk("fmt ", kFormat.substr(0, 14)) + chunk("data", "ab")), kWavCorruptOrTruncated},
        {"data longer than the file", riff(chunk("fmt ", kFormat) + "data" + le32(100) + "ab"), kWavCorruptOrTruncated},
        {"huge data length", riff(chunk("fmt ", kFormat) + "data" + le32(0xfffffff0u) + "ab"), kWavCorruptOrTruncated},
        {"huge skipped chunk", riff("LIST" + le32(0x7fffffff) + chunk("fmt ", kFormat)), kWavCorruptOrTruncated},
        {"cut chunk header", riff(chunk("fmt ", kFormat) + "dat"), kWavCorruptOrTruncated},
        {"no samples", riff(chunk("fmt ", kFormat) + chunk("data", "")), kWavCorruptOrTruncated},
        {"odd chunk last", riff(chunk("fmt ", kFormat) + padded_chunk("LIST", "abc")), kWavCorruptOrTruncated},
        {"odd chunk last without pad", riff(chunk("fmt ", kFormat) + chunk("LIST", "abc")), kWavCorruptOrTruncated},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string image = "not touched";
        EXPECT_EQ(image_of(c.file, image), c.code);
        EXPECT_EQ(image, "");
    }

    // Every cut-short prefix of a good file.
    const std::string good = riff(chunk("fmt ", kFormat) + chunk("data", "abcdef"));
    for (size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        std::string image;
        EXPECT_NE(image_of(good.substr(0, n), image), 0u);
    }
}

}  // namespace
