// The checked image of a WAV file: what is kept (chunks of odd length with
// their pad bytes too), extensible format chunks handed on in plain form,
// damaged files refused before the sound library sees them, and the words of
// formats that are not taken.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "sound/wav_image.h"
#include "wav_test_support.h"

using namespace jx;

namespace {

using wav_test::chunk;
using wav_test::extensible_format;
using wav_test::format_fields;
using wav_test::le16;
using wav_test::le32;
using wav_test::padded_chunk;
using wav_test::riff;

// Format fields of 16-bit mono at 8000 per second.
const std::string kFormat = wav_test::pcm_format(1, 16, 8000);

// Runs make_wav_image over a whole file and returns its code, 0 when the file is taken; the image
// and, when asked for, the format fields come back through the out parameters.
uint32_t image_of(const std::string& file, std::string& image, wav_format* fields = nullptr)
{
    // A block of its own, so that reads past the end show.
    jxlist<uint8> bytes;
    // The string's bytes are copied into a list sized to the file, so the buffer handed on ends
    // exactly where the file ends.
    bytes.AppendRange(reinterpret_cast<const uint8*>(file.data()), file.size());
    jxlist<uint8> out;
    wav_format format;
    // Only the pointer and the count go in, so the function sees nothing beyond the last byte of
    // the file.
    const uint32_t code = make_wav_image(bytes.items, bytes.count, out, format);
    // The caller's string is always overwritten with the output list, even when the file is
    // refused; the damaged-file test relies on this to see an empty image.
    image.assign(reinterpret_cast<const char*>(out.items), out.count);
    // The local format is copied out only on request, so callers that pass no pointer leave
    // nothing behind.
    if (fields != nullptr)
        *fields = format;
    return code;
}

// Every variant below must reduce to the same canonical image: RIFF, then the 16-byte format
// chunk, then the samples, with every other chunk, trailing byte and pad byte dropped.
TEST(wav_image, keeps_the_format_and_the_samples_only)
{
    // The image these files must all give, and the shortest form of the good file itself.
    const std::string canonical = riff(chunk("fmt ", kFormat) + chunk("data", "abcdef"));
    struct Case {
        const char* what;
        std::string file;
    };
    // The "riff length wrong" case claims 3 bytes, yet its image equals canonical, so the RIFF
    // length is taken from the chunks and not from the header. An 18-byte format chunk keeps only
    // its first 16 bytes.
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
    // Each file must be taken with code 0 and produce exactly the canonical bytes.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string image;
        EXPECT_EQ(image_of(c.file, image), 0u);
        EXPECT_EQ(image, canonical);
    }
}

// A LIST chunk of "abc" with no pad byte is still found to be followed by "data". This holds
// whatever the low byte of the data length is, and whatever id a chunk one byte further on would
// seem to have.
TEST(wav_image, a_pad_byte_left_out_is_taken_after_any_chunk_whatever_follows)
{
    // Samples whose length ends in a printable byte ('d', 'A'): after a
    // chunk without its pad byte, the rest of "data" and that byte read as
    // the id of a chunk one byte further on.
    const std::string extensible = extensible_format(1, 2, 16, 8000, 16);
    // With 100 (0x64, 'd') or 0x141 (low byte 0x41, 'A'), reading one byte on after the missing
    // pad byte gives "atad" or "ataA" as an id. With 6, that id ends in a control byte.
    for (const size_t samples : {size_t(6), size_t(100), size_t(0x141), size_t(0x2264)}) {
        const std::string pcm(samples, '\0');
        struct Case {
            const char* what;
            std::string file;
            std::string format;  // the image's format chunk
        };
        // Each case pairs a file with the format chunk its image must hold: the plain fields for
        // the extensible case, kFormat for the others.
        const Case kCases[] = {
            {"odd format chunk", riff(chunk("fmt ", kFormat + "x") + chunk("data", pcm)), kFormat},
            {"odd extensible format chunk", riff(chunk("fmt ", extensible + "x") + chunk("data", pcm)),
             format_fields(1, 2, 16, 8000)},
            {"odd chunk before the samples", riff(chunk("fmt ", kFormat) + chunk("LIST", "abc") + chunk("data", pcm)),
             kFormat},
            {"odd chunk of an unknown id", riff(chunk("fmt ", kFormat) + chunk("XYZW", "abc") + chunk("data", pcm)),
             kFormat},
            // "XMZA" one byte on would be a chunk longer than the file.
            {"odd chunk, then a chunk of an unknown id",
             riff(chunk("fmt ", kFormat) + chunk("LIST", "abc") + chunk("iXMZ", std::string(0x41, 'q')) +
                  padded_chunk("JUNK", "x") + chunk("data", pcm)),
             kFormat},
            {"odd format chunk with its pad byte", riff(padded_chunk("fmt ", kFormat + "x") + chunk("data", pcm)),
             kFormat},
            {"odd chunk with a pad byte that is no zero",
             riff(chunk("fmt ", kFormat) + chunk("LIST", "abc") + "d" + chunk("data", pcm)), kFormat},
        };
        // For all 4 lengths and all 7 files, the image must be exactly the format chunk followed
        // by the untouched samples.
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(samples) + " bytes of samples");
            std::string image;
            EXPECT_EQ(image_of(c.file, image), 0u);
            EXPECT_EQ(image, riff(chunk("fmt ", c.format) + chunk("data", pcm)));
        }
    }
}

// Wrong RIFF or WAVE words give kWavUnsupportedFileType. Any fault in the chunk structure gives
// kWavCorruptOrTruncated: no data chunk, data first, a format chunk under 16 bytes, lengths that
// run past the end or sit near the top of the 32-bit range, a cut header, or empty samples.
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
        // A non-empty start value, so the check below shows that refusal empties the image rather
        // than leaving it alone.
        std::string image = "not touched";
        EXPECT_EQ(image_of(c.file, image), c.code);
        EXPECT_EQ(image, "");
    }

    // Every cut-short prefix of a good file.
    const std::string good = riff(chunk("fmt ", kFormat) + chunk("data", "abcdef"));
    // Only a non-zero code is required, since short prefixes fail the RIFF check while longer ones
    // fail as truncated.
    for (size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        std::string image;
        EXPECT_NE(image_of(good.substr(0, n), image), 0u);
    }
}

// An extensible header with sub-format 1 or 7 is rewritten as the plain format chunk of the same
// tag, channels, bits and rate.
TEST(wav_image, extensible_pcm_and_mu_law_are_handed_on_in_plain_form)
{
    // The library decodes these sub-formats only in their plain form: the
    // image holds the plain format chunk, as a plain file's image would.
    struct Case {
        const char* what;
        std::string extensible;
        std::string plain;
    };
    const Case kCases[] = {
        {"16-bit stereo PCM", extensible_format(1, 2, 16, 44100, 16), format_fields(1, 2, 16, 44100)},
        {"8-bit mono PCM", extensible_format(1, 1, 8, 8000, 8), format_fields(1, 1, 8, 8000)},
        {"mu-law", extensible_format(7, 2, 8, 8000, 8), format_fields(7, 2, 8, 8000)},
        // What the plain form does not take stays for the library to refuse.
        {"24-bit PCM", extensible_format(1, 2, 24, 8000, 24), format_fields(1, 2, 24, 8000)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string image;
        wav_format fields;
        // ASSERT stops the case here, because the comparisons below need the fields filled in.
        ASSERT_EQ(image_of(riff(chunk("fmt ", c.extensible) + chunk("data", "abcdef")), image, &fields), 0u);
        EXPECT_EQ(image, riff(chunk("fmt ", c.plain) + chunk("data", "abcdef")));
        std::string plain_image;
        wav_format plain_fields;
        // The plain file of the same fields serves as the reference for what the rewritten image
        // must match.
        ASSERT_EQ(image_of(riff(chunk("fmt ", c.plain) + chunk("data", "abcdef")), plain_image, &plain_fields), 0u);
        EXPECT_EQ(fields.tag, plain_fields.tag);
        // Equal reasons mean the 24-bit case is refused later for the same words as its plain
        // form, here and not in the image step.
        EXPECT_EQ(wav_unsupported_reason(fields), wav_unsupported_reason(plain_fields));
    }
}

// Files with formats that are not supported are still taken, code 0; wav_unsupported_reason then
// puts the fault in words, and returns "" for a format it supports.
TEST(wav_image, formats_not_taken_are_named_in_words)
{
    // The fields as make_wav_image reads them from a format chunk.
    struct Case {
        const char* what;
        std::string format;
        const char* reason;  // "" when taken
    };
    // Several faults join with "and", as in 0 channels and 0 samples per second. A format tag that
    // is not taken is named alone, even when the rate is also 0. The unknown-family case has a
    // 22-byte extension with a zero sub-format id.
    const Case kCases[] = {
        {"16-bit stereo PCM", format_fields(1, 2, 16, 8000), ""},
        {"8-bit mu-law", format_fields(7, 1, 8, 8000), ""},
        {"no samples per second", format_fields(1, 1, 16, 0), "0 samples per second not supported"},
        {"no channels, no samples per second", format_fields(1, 0, 8, 0),
         "0 channels and 0 samples per second not supported"},
        {"24 bits at no rate", format_fields(1, 2, 24, 0), "24 bits per sample and 0 samples per second not supported"},
        {"float at no rate", format_fields(3, 1, 32, 0), "format tag 3 (IEEE float) not supported"},
        {"extensible PCM at no rate", extensible_format(1, 2, 16, 0, 16), "0 samples per second not supported"},
        {"extensible float", extensible_format(3, 2, 32, 8000, 32),
         "format tag 65534 (extensible) with sub-format 3 (IEEE float) not supported"},
        {"extensible sub-format without a name", extensible_format(9, 1, 16, 8000, 16),
         "format tag 65534 (extensible) with sub-format 9 not supported"},
        {"extensible PCM with fewer valid bits", extensible_format(1, 1, 16, 8000, 12),
         "format tag 65534 (extensible) with 12 valid bits of 16 not supported"},
        {"extensible PCM with no valid bits", extensible_format(1, 1, 16, 8000, 0),
         "format tag 65534 (extensible) with 0 valid bits of 16 not supported"},
        {"extensible of an unknown family",
         format_fields(0xFFFE, 2, 16, 8000) + le16(22) + le16(16) + le32(3) + std::string(16, '\0'),
         "format tag 65534 (extensible) with an unknown sub-format not supported"},
        {"extensible without its extension", format_fields(0xFFFE, 2, 16, 8000),
         "format tag 65534 (extensible) without a sub-format not supported"},
        {"extensible with a short extension", format_fields(0xFFFE, 2, 16, 8000) + le16(0),
         "format tag 65534 (extensible) without a sub-format not supported"},
        {"extension size below 22", extensible_format(1, 2, 16, 8000, 16).replace(16, 2, le16(21)),
         "format tag 65534 (extensible) without a sub-format not supported"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string image;
        wav_format fields;
        // The image must be built even for formats the reason refuses, so that check stays apart
        // from the parsing.
        ASSERT_EQ(image_of(riff(chunk("fmt ", c.format) + chunk("data", "abcdef")), image, &fields), 0u);
        EXPECT_EQ(wav_unsupported_reason(fields), c.reason);
    }
}

// Checks that the full extensible file is taken first, so every failure in the loop comes from
// cutting it short and from nothing else.
TEST(wav_image, every_cut_short_extensible_file_is_refused)
{
    const std::string good = riff(chunk("fmt ", extensible_format(1, 2, 16, 8000, 16)) + chunk("data", "abcdef"));
    std::string image;
    ASSERT_EQ(image_of(good, image), 0u);
    for (size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_NE(image_of(good.substr(0, n), image), 0u);
    }
}

}  // namespace
