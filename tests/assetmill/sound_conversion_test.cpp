// WAV sounds to engine sound files and engine sound files re-saved: whole
// runs over WAV files the tests write (8 and 16 bits, mono and stereo, odd
// chunks with pad bytes, extensible format chunks, samples that end inside a
// frame, formats refused with their reasons (0 samples per second too), and
// broken ones), a quiet standard error where the
// sound library starts, the sound library's one start, its failures and formats it
// does not know (through a library of the test's own), loads on several
// threads at once, and the saving shown for a re-saved file.
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "assetmill_test_support.h"
#include "jx/foundation/log.h"
#include "jx/platform/platform_process.h"
#include "resave/resave_converters.h"
#include "sound/sound_conversion.h"
#include "jx/content/sound_effect_data.h"
#include "test_process.h"
#include "wav_test_support.h"

using namespace jx;

namespace {

using jxtest::to_path;
using wav_test::chunk;
using wav_test::extensible_format;
using wav_test::format_fields;
using wav_test::le16;
using wav_test::le32;
using wav_test::padded_chunk;
using wav_test::pcm_format;
using wav_test::riff;
using wav_test::wav_file;

// Samples of a given byte count, not all alike.
std::string pcm_bytes(size_t n)
{
    std::string out;
    // Each byte is (i * 37 + 11) & 0xff, so the first bytes are 11, 48, 85, and i = 7 gives 270 &
    // 0xff = 14; the same n always gives the same bytes, so a test can rebuild the expected
    // samples from the byte count alone.
    for (size_t i = 0; i < n; ++i)
        out += char((i * 37 + 11) & 0xff);
    return out;
}

std::string samples_of(const jxsoundeffect_data& data)
{
    // Copies the loaded sound's sample bytes into a string so they can be compared with pcm_bytes
    // through EXPECT_EQ and printed on a mismatch.
    return std::string(reinterpret_cast<const char*>(data.data.items), data.data.count);
}

// Tests write their inputs under in/ and read converted files from base/out/; write_config fills
// cfg.jxc with jxtest::in_out_config for the given file types, and run_with("cfg.jxc") then runs
// the tool on it.
class sound_conversion : public jxtest::run_fixture {
protected:
    void write_config(const std::string& file_types) { write("cfg.jxc", jxtest::in_out_config(file_types)); }
};

// ---------------------------------------------------------------------------
// Whole runs with freealut

TEST_F(sound_conversion, wav_files_become_sound_files_in_their_format)
{
    // Each sound is written twice: with the plain format chunk, and ("x_")
    // with the extensible one of the same PCM samples; both give the same
    // sound file.
    struct Case {
        const char* name;
        int channels;
        int bits;
        int rate;
        size_t bytes;
        const char* format;
    };
    // Each byte count is a whole number of frames for its format (7 of 1 byte, 20 of 2, 16 of 2,
    // 64 of 4), so nothing is dropped and the output must hold exactly pcm_bytes(bytes).
    const Case kCases[] = {
        {"m8", 1, 8, 8000, 7, "mono8"},
        {"m16", 1, 16, 11025, 20, "mono16"},
        {"s8", 2, 8, 22050, 16, "stereo8"},
        {"s16", 2, 16, 44100, 64, "stereo16"},
    };
    for (const Case& c : kCases) {
        write(std::string("in/") + c.name + ".wav", wav_file(c.channels, c.bits, c.rate, pcm_bytes(c.bytes)));
        // Sub-format 1 with valid bits equal to the container bits; the data goes through
        // padded_chunk, so the 7-byte m8 samples are followed by a pad byte that must not end up
        // in the sound.
        const std::string format = extensible_format(1, c.channels, c.bits, c.rate, c.bits);
        write(std::string("in/x_") + c.name + ".wav",
              riff(chunk("fmt ", format) + padded_chunk("data", pcm_bytes(c.bytes))));
    }
    write_config("wav");
    run_with("cfg.jxc");

    EXPECT_EQ(error_count.load(), 0u) << log();
    // Four cases, each written as a plain and an extensible file, give 8 sounds; the run is
    // expected to count each of them as a copied file too.
    EXPECT_EQ(sounds_converted.load(), 8u);
    EXPECT_EQ(files_copied.load(), 8u);
    for (const Case& c : kCases) {
        for (const std::string& name : {std::string(c.name), std::string("x_") + c.name}) {
            SCOPED_TRACE(name);
            // For m16 this is "  sound 'in/m16.wav':  format='mono16'  size=20
            // frequency=11025.00"; the rate is printed with two decimals.
            const std::string line = "  sound 'in/" + name + ".wav':  format='" + c.format + "'  size=" +
                                     std::to_string(c.bytes) + "  frequency=" + std::to_string(c.rate) + ".00";
            EXPECT_EQ(count_lines(line), 1) << log();
            jxsoundeffect_data data;
            ASSERT_TRUE(jxsoundeffect_data::Load(to_path(path("base/out/" + name + ".tsb")), data));
            EXPECT_EQ(data.format, string8u(c.format));
            EXPECT_EQ(data.frequency, float32(c.rate));
            EXPECT_EQ(samples_of(data), pcm_bytes(c.bytes));
        }
    }
    EXPECT_EQ(count_lines("  8 sounds converted"), 1) << log();

    // A second run finds them up to date.
    assetmill_reset_run_state();
    // Counters are reset first so that only this second run is counted; no sound is converted
    // because the outputs from the first run are taken as up to date.
    run_with("cfg.jxc");
    EXPECT_EQ(sounds_converted.load(), 0u) << log();
    EXPECT_EQ(error_count.load(), 0u) << log();
}

TEST_F(sound_conversion, odd_sized_chunks_and_their_pad_bytes_are_read)
{
    // Chunks of odd length, each followed by its pad byte, as audio editors
    // write them.
    struct Case {
        const char* name;
        std::string file;
        size_t bytes;
        const char* format;
    };
    const std::string mono16 = pcm_format(1, 16, 8000);
    const Case kCases[] = {
        {"list_after_format",
         riff(chunk("fmt ", mono16 + std::string(2, '\0')) + padded_chunk("LIST", "abc") + chunk("data", pcm_bytes(10))),
         10, "mono16"},
        {"junk_before_format", riff(padded_chunk("JUNK", "abc") + chunk("fmt ", mono16) + chunk("data", pcm_bytes(10))),
         10, "mono16"},
        {"odd_samples",
         riff(chunk("fmt ", pcm_format(1, 8, 8000)) + padded_chunk("data", pcm_bytes(7)) + padded_chunk("LIST", "abc")),
         7, "mono8"},
    };
    for (const Case& c : kCases)
        write(std::string("in/") + c.name + ".wav", c.file);
    write_config("wav");
    run_with("cfg.jxc");

    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_EQ(sounds_converted.load(), 3u) << log();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        jxsoundeffect_data data;
        ASSERT_TRUE(jxsoundeffect_data::Load(to_path(path(std::string("base/out/") + c.name + ".tsb")), data));
        EXPECT_EQ(data.format, string8u(c.format));
        // Every case is written at 8000 samples per second.
        EXPECT_EQ(data.frequency, 8000.0f);
        EXPECT_EQ(samples_of(data), pcm_bytes(c.bytes));
    }
}

TEST_F(sound_conversion, broken_wav_files_are_refused_with_the_library_code)
{
    const std::string good = wav_file(1, 16, 8000, pcm_bytes(10));
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case kCases[] = {
        {"cut", good.substr(0, 30)},
        {"empty", ""},
        {"not_riff", "this is no sound file at all"},
        {"bits24", wav_file(1, 24, 8000, pcm_bytes(12))},
        {"quad", wav_file(4, 8, 8000, pcm_bytes(8))},
        {"no_samples", wav_file(1, 16, 8000, "")},
    };
    // Each case runs on its own: counters are reset and in/ is cleared, so only this case's file
    // and z_after.wav are present in the run.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        assetmill_reset_run_state();
        std::filesystem::remove_all(folder() / "in");
        write(std::string("in/") + c.name + ".wav", c.bytes);
        write("in/z_after.wav", good);  // never reached: the failure ends the loop
        write_config("wav");
        run_with("cfg.jxc");
        // Two counted errors per broken file: the failed load line, then the cannot-convert line,
        // which therefore reports errors=2.
        EXPECT_EQ(error_count.load(), 2u) << log();
        EXPECT_EQ(count_lines(std::string("ERROR:  (failed to load sound 'in/") + c.name + ".wav'. errorcode=5"), 1)
            << log();
        EXPECT_EQ(count_lines(std::string("ERROR:  (cannot convert wav file 'in/") + c.name + ".wav'. errors=2)"), 1)
            << log();
        // A failed load is never reported with code zero.
        EXPECT_EQ(count_lines("errorcode=0"), 0) << log();
        EXPECT_EQ(sounds_converted.load(), 0u);
        EXPECT_FALSE(exists(std::string("base/out/") + c.name + ".tsb"));
        EXPECT_FALSE(exists("base/out/z_after.tsb"));
    }
}

TEST_F(sound_conversion, refused_formats_say_what_is_not_supported)
{
    // The library's code stays; the words name the format tag, the bits per
    // sample or the channel count it does not decode.
    struct Case {
        const char* name;
        std::string format;
        const char* reason;
    };
    // Fields in order: tag 0xFFFE, 2 channels, 16 bits, 8000 per second, then an extension size of
    // 22, 16 valid bits and a channel mask, followed by the 16-byte identifier; for this
    // identifier the expected reason is the unknown sub-format one.
    std::string extensible = format_fields(0xFFFE, 2, 16, 8000) + le16(22) + le16(16) + le32(3);
    extensible += std::string(16, '\0');  // the sub-format's identifier
    // Several faults are named together in one reason ("24 bits per sample and 6 channels"), and
    // the extensible cases report the sub-format or valid-bit count that the converter refuses.
    const Case kCases[] = {
        {"bits24", format_fields(1, 2, 24, 8000), "24 bits per sample not supported"},
        {"bits32", format_fields(1, 1, 32, 8000), "32 bits per sample not supported"},
        {"float", format_fields(3, 1, 32, 8000), "format tag 3 (IEEE float) not supported"},
        {"extensible", extensible, "format tag 65534 (extensible) with an unknown sub-format not supported"},
        {"extensible_float", extensible_format(3, 2, 32, 8000, 32),
         "format tag 65534 (extensible) with sub-format 3 (IEEE float) not supported"},
        {"extensible_20_of_24", extensible_format(1, 2, 24, 8000, 20),
         "format tag 65534 (extensible) with 20 valid bits of 24 not supported"},
        {"extensible_bits24", extensible_format(1, 2, 24, 8000, 24), "24 bits per sample not supported"},
        {"rate0", format_fields(1, 2, 16, 0), "0 samples per second not supported"},
        {"extensible_rate0", extensible_format(1, 2, 16, 0, 16), "0 samples per second not supported"},
        {"none0", format_fields(1, 0, 16, 0), "0 channels and 0 samples per second not supported"},
        {"six", format_fields(1, 6, 16, 8000), "6 channels not supported"},
        {"six24", format_fields(1, 6, 24, 8000), "24 bits per sample and 6 channels not supported"},
        {"alaw", format_fields(6, 1, 8, 8000), "format tag 6 (A-law) not supported"},
        {"mulaw16", format_fields(7, 1, 16, 8000), "16 bits per sample of mu-law not supported"},
        {"tag9", format_fields(9, 1, 16, 8000), "format tag 9 not supported"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        assetmill_reset_run_state();
        std::filesystem::remove_all(folder() / "in");
        // The 48 data bytes are whole frames for every format here, so only the format chunk
        // decides the refusal.
        write(std::string("in/") + c.name + ".wav", riff(chunk("fmt ", c.format) + chunk("data", pcm_bytes(48))));
        write_config("wav");
        run_with("cfg.jxc");
        // All refused formats share errorcode 528; only the words in parentheses differ from case
        // to case.
        EXPECT_EQ(count_lines(std::string("ERROR:  (failed to load sound 'in/") + c.name + ".wav'. errorcode=528 (" +
                              c.reason + "). errors=1)"),
                  1)
            << log();
        // The load line is one counted error and the run adds a second, as for broken files.
        EXPECT_EQ(error_count.load(), 2u) << log();
        EXPECT_FALSE(exists(std::string("base/out/") + c.name + ".tsb"));
    }
}

TEST_F(sound_conversion, samples_that_end_inside_a_frame_keep_their_whole_frames)
{
    struct Case {
        const char* name;
        std::string file;
        const char* format;
        size_t kept;
        int frame;
        int dropped;
    };
    // Kept bytes are the data rounded down to whole frames: 1999 bytes of 2-byte frames keep 1998
    // and drop 1, 3998 of 4-byte frames keep 3996 and drop 2, and 7 of 2-byte stereo8 frames keep
    // 6. For mu-law, 5 bytes decode to 10, of which 2 whole 4-byte frames (8 bytes) stay and 2 are
    // dropped. mono8 drops nothing.
    const Case kCases[] = {
        {"mono16", wav_file(1, 16, 8000, pcm_bytes(1999)), "mono16", 1998, 2, 1},
        {"stereo16", wav_file(2, 16, 8000, pcm_bytes(3998)), "stereo16", 3996, 4, 2},
        {"stereo8", wav_file(2, 8, 8000, pcm_bytes(7)), "stereo8", 6, 2, 1},
        // mu-law is decoded into 16-bit samples: 5 stereo bytes give 10.
        {"mulaw", riff(chunk("fmt ", format_fields(7, 2, 8, 8000)) + padded_chunk("data", pcm_bytes(5))),
         "stereo16", 8, 4, 2},
        {"x_mulaw", riff(chunk("fmt ", extensible_format(7, 2, 8, 8000, 8)) + padded_chunk("data", pcm_bytes(5))),
         "stereo16", 8, 4, 2},  // the same in an extensible format chunk
        {"mono8", wav_file(1, 8, 8000, pcm_bytes(7)), "mono8", 7, 1, 0},
    };
    for (const Case& c : kCases)
        write(std::string("in/") + c.name + ".wav", c.file);
    write_config("wav");
    run_with("cfg.jxc");

    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_EQ(sounds_converted.load(), 6u);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string input = std::string("in/") + c.name + ".wav";
        const std::string dropped_line = "  (sound '" + input + "': data ends inside a frame of " +
                                         std::to_string(c.frame) + " bytes, last " + std::to_string(c.dropped) +
                                         " bytes dropped)";
        // The dropped-bytes line appears only when something was dropped, so the mono8 case must
        // not log one.
        EXPECT_EQ(count_lines(dropped_line), c.dropped == 0 ? 0 : 1) << log();
        EXPECT_EQ(count_lines("  sound '" + input + "':  format='" + c.format + "'  size=" + std::to_string(c.kept)),
                  1)
            << log();
        jxsoundeffect_data data;
        ASSERT_TRUE(jxsoundeffect_data::Load(to_path(path(std::string("base/out/") + c.name + ".tsb")), data));
        EXPECT_EQ(data.data.count, c.kept);
        // Decoded mu-law samples differ from the input bytes, so they are only compared with each
        // other below.
        if (std::string(c.name).find("mulaw") == std::string::npos) {
            EXPECT_EQ(samples_of(data), pcm_bytes(c.kept));
        }
    }
    // The extensible mu-law file decodes as the plain one does.
    jxsoundeffect_data plain;
    jxsoundeffect_data wrapped;
    ASSERT_TRUE(jxsoundeffect_data::Load(to_path(path("base/out/mulaw.tsb")), plain));
    ASSERT_TRUE(jxsoundeffect_data::Load(to_path(path("base/out/x_mulaw.tsb")), wrapped));
    EXPECT_EQ(samples_of(wrapped), samples_of(plain));
}

TEST_F(sound_conversion, samples_without_one_whole_frame_are_refused)
{
    // 1 byte of mono16 is less than one 2-byte frame: the drop line is logged, then the load fails
    // with code 529; the run stops there, so z.wav is never converted.
    write("in/a.wav", wav_file(1, 16, 8000, pcm_bytes(1)));
    write("in/z.wav", wav_file(1, 8, 8000, pcm_bytes(4)));  // never reached
    write_config("wav");
    run_with("cfg.jxc");
    EXPECT_EQ(count_lines("  (sound 'in/a.wav': data ends inside a frame of 2 bytes, last 1 bytes dropped)"), 1)
        << log();
    EXPECT_EQ(count_lines("ERROR:  (failed to load sound 'in/a.wav'. errorcode=529 (no whole frame of samples). "
                          "errors=1)"),
              1)
        << log();
    // Two counted errors, as for the other failed loads in a run.
    EXPECT_EQ(error_count.load(), 2u);
    EXPECT_EQ(sounds_converted.load(), 0u);
    EXPECT_FALSE(exists("base/out/a.tsb"));
    EXPECT_FALSE(exists("base/out/z.tsb"));
}

TEST_F(sound_conversion, loads_on_several_threads_report_their_own_results)
{
    start_log();
    const int kThreads = 8;
    const int kRounds = 6;
    for (int t = 0; t < kThreads; ++t) {
        // Even t gives a mono 8-bit file and odd t a stereo 16-bit one, each with its own rate and
        // length; t = 3 gives 2 channels, 16 bits, 8003 per second and 43 bytes. The bad files
        // start with "RIFF" followed by bytes that are no chunks.
        write("in/good" + std::to_string(t) + ".wav", wav_file(1 + t % 2, 8 << (t % 2), 8000 + t, pcm_bytes(40 + t)));
        write("in/bad" + std::to_string(t) + ".wav", "RIFF" + pcm_bytes(20 + t));
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Every thread converts its own pair of files 6 times by calling convert_wav directly; wrong
    // counts a good file that fails or a bad file that succeeds.
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string n = std::to_string(t);
            for (int r = 0; r < kRounds; ++r) {
                if (!convert_wav(to_path(path("in/good" + n + ".wav")), to_path(path("good" + n + ".tsb"))))
                    ++wrong;
                if (convert_wav(to_path(path("in/bad" + n + ".wav")), to_path(path("bad" + n + ".tsb"))))
                    ++wrong;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(sounds_converted.load(), uint32(kThreads * kRounds));
    // Called directly, each bad load counts exactly one error, so 8 threads times 6 rounds give 48
    // errors, matching the 48 good conversions.
    EXPECT_EQ(error_count.load(), uint32(kThreads * kRounds));
    EXPECT_EQ(count_lines("errorcode=0"), 0) << log();
    for (int t = 0; t < kThreads; ++t) {
        jxsoundeffect_data data;
        ASSERT_TRUE(jxsoundeffect_data::Load(to_path(path("good" + std::to_string(t) + ".tsb")), data));
        const size_t frame = t % 2 == 0 ? 1 : 4;  // mono8 or stereo16: whole frames only
        // Odd t gives stereo16 with 4-byte frames: t = 3 has 43 bytes and keeps 43 / 4 * 4 = 40;
        // even t keeps every byte, as mono8 frames are 1 byte.
        EXPECT_EQ(samples_of(data), pcm_bytes((40 + t) / frame * frame));
        EXPECT_EQ(data.frequency, float32(8000 + t));
    }
}

// A sound whose output name a folder takes is not converted: a counted
// error, no sound counted, and the files after it are still converted.
TEST_F(sound_conversion, a_sound_whose_output_name_a_folder_takes_is_a_counted_error)
{
    write("in/a.wav", wav_file(1, 8, 8000, pcm_bytes(8)));
    write("in/b.wav", wav_file(1, 8, 8000, pcm_bytes(8)));
    // A folder already stands where a.tsb would be written, so a.wav cannot be converted while
    // b.wav still is.
    make_folder("base/out/a.tsb");  // a folder in the way
    write_config("wav");
    // The run's return value is expected to be 1 here, the one counted error.
    EXPECT_EQ(run_with("cfg.jxc"), 1u);
    EXPECT_EQ(count_lines("ERROR:  (file 'in/a.wav' skipped: its output 'base/out/a.tsb' is a folder. errors=1)"), 1)
        << log();
    EXPECT_EQ(sounds_converted.load(), 1u) << log();
    EXPECT_EQ(files_copied.load(), 1u);
    EXPECT_TRUE(exists("base/out/b.tsb"));
}

// ---------------------------------------------------------------------------
// Standard error

// The library starts once per process, so the conversion runs in a copy of
// this test program: its environment names the folder of the WAV file, and
// its standard error goes to a file there.
constexpr char kChildFolder[] = "JX_QUIET_SOUND_FOLDER";

// Runs this program with only the named test, the environment variable
// kChildFolder set to folder, standard output discarded and standard error
// written to error_file. The exit status, or -1 when it did not run to its
// end.
int run_this_test_alone(const std::string& test, const std::string& folder, const std::string& error_file)
{
    std::string program;
    // The program's own path is needed to start it again; when it cannot be found, -1 is returned,
    // the same as for a run that did not finish.
    if (!jxplatform::executable_path(program))
        return -1;
    jxtest::program_run run;
    run.err_file = error_file;
    // The child sees the variable and takes the converting branch of the test instead of starting
    // another copy.
    run.environment = {std::string(kChildFolder) + "=" + folder};
    return jxtest::run_program(program, {"--gtest_filter=" + test}, run);
}

TEST_F(sound_conversion, converting_a_wav_file_writes_nothing_on_standard_error)
{
    // Set only in the copy started below: there the library starts for the first time in that
    // process, so anything it prints while starting lands in the captured standard error. A failed
    // EXPECT makes the copy's exit status nonzero.
    if (const char* folder = std::getenv(kChildFolder)) {
        // The copy: the library's first start in this process, then a load.
        const std::string base = std::string(folder) + "/";
        EXPECT_TRUE(convert_wav(to_path(base + "in/a.wav"), to_path(base + "a.tsb")));
        return;
    }
    write("in/a.wav", wav_file(2, 16, 22050, pcm_bytes(64)));
    // The full "suite.test" name, so the --gtest_filter in the copy selects only this test.
    const std::string test = std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) + "." +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The copy gets this test's folder, so it reads in/a.wav from here and writes a.tsb back here;
    // a nonzero status prints whatever the copy wrote on standard error.
    ASSERT_EQ(run_this_test_alone(test, folder().string(), path("stderr.txt")), 0) << read("stderr.txt");
    EXPECT_EQ(read("stderr.txt"), "");
    jxsoundeffect_data data;
    ASSERT_TRUE(jxsoundeffect_data::Load(to_path(path("a.tsb")), data));
    EXPECT_EQ(samples_of(data), pcm_bytes(64));
}

// ---------------------------------------------------------------------------
// The converter over a sound library of the test's own

std::atomic<int> g_starts{0};

// Counts each start attempt so the tests can check how often the converter tries to start the
// library.
bool start_fails()
{
    ++g_starts;
    return false;
}

bool start_works()
{
    ++g_starts;
    return true;
}

// A load that reports failure: loaded stays unset and only the error code is filled in.
pcm_sound load_fails(const jxpath&)
{
    pcm_sound sound;
    sound.error = 0x203;
    return sound;
}

pcm_sound load_quad(const jxpath&)
{
    pcm_sound sound;
    sound.loaded = true;
    sound.format = 0x1205;  // four channels: a format the conversion has no name for
    sound.frequency = 8000;
    sound.samples.AppendRange(reinterpret_cast<const uint8*>("abcd"), 4);
    return sound;
}

// A one-sample mono8 sound that is always returned, whatever path is passed, so no file is needed
// on disk.
pcm_sound load_mono8(const jxpath&)
{
    pcm_sound sound;
    sound.loaded = true;
    sound.format = kSoundFormatMono8;
    sound.frequency = 100;
    sound.samples.Append(uint8(128));
    return sound;
}

pcm_sound load_without_rate(const jxpath&)
{
    // The same one-sample sound with its rate set to zero; the next loader sets a negative rate
    // instead.
    pcm_sound sound = load_mono8(jxpath());
    sound.frequency = 0;
    return sound;
}

pcm_sound load_negative_rate(const jxpath&)
{
    pcm_sound sound = load_mono8(jxpath());
    sound.frequency = -8000;
    return sound;
}

TEST_F(sound_conversion, a_sound_that_cannot_be_played_is_refused_whatever_library_gave_it)
{
    struct Case {
        pcm_sound (*load)(const jxpath&);
        const char* reason;
    };
    const Case kCases[] = {
        {&load_without_rate, "0 samples per second not supported"},
        {&load_negative_rate, "-8000 samples per second not supported"},
    };
    // The library starts and loads without error, so the refusal must come from the converter's
    // own check of the rate.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.reason);
        assetmill_reset_run_state();
        start_log();
        const sound_library library{&start_works, c.load};
        wav_converter converter(library);
        EXPECT_FALSE(converter.Convert(to_path(path("r.wav")), to_path(path("r.tsb"))));
        EXPECT_EQ(count_lines("ERROR:  (failed to load sound '" + path("r.wav") + "'. errorcode=528 (" + c.reason +
                              "). errors=1)"),
                  1)
            << log();
        // Called directly, not in a run, so only the load line is counted and nothing is written
        // to r.tsb.
        EXPECT_EQ(error_count.load(), 1u);
        EXPECT_EQ(sounds_converted.load(), 0u);
        EXPECT_EQ(files_copied.load(), 0u);
        EXPECT_FALSE(exists("r.tsb"));
    }
}

TEST_F(sound_conversion, a_library_that_cannot_start_fails_every_sound)
{
    start_log();
    g_starts = 0;
    const sound_library library{&start_fails, &load_fails};
    wav_converter converter(library);
    // The first failed start is logged as an error line, yet the error counter is expected to stay
    // at zero.
    EXPECT_FALSE(converter.Convert(to_path(path("a.wav")), to_path(path("a.tsb"))));
    EXPECT_EQ(error_count.load(), 0u);
    EXPECT_EQ(count_lines("ERROR:  alutinitwocontext failed"), 1) << log();

    // A second conversion with the same converter does not start the library again, does not
    // repeat the start message, and fails its load as one counted error with code 515.
    EXPECT_FALSE(converter.Convert(to_path(path("b.wav")), to_path(path("b.tsb"))));
    EXPECT_EQ(g_starts.load(), 1);  // never tried again
    EXPECT_EQ(count_lines("ERROR:  alutinitwocontext failed"), 1) << log();
    EXPECT_EQ(count_lines("(failed to load sound '" + path("b.wav") + "'. errorcode=515. errors=1)"), 1) << log();
    EXPECT_EQ(error_count.load(), 1u);
}

TEST_F(sound_conversion, a_format_without_a_name_is_unknown_and_counted)
{
    start_log();
    const sound_library library{&start_works, &load_quad};
    wav_converter converter(library);
    // load_quad gives a format with no name: the sound line still shows format='unknown' with its
    // size and rate, then a counted error, and no file is written.
    EXPECT_FALSE(converter.Convert(to_path(path("q.wav")), to_path(path("q.tsb"))));
    EXPECT_EQ(count_lines("  sound '" + path("q.wav") + "':  format='unknown'  size=4  frequency=8000.00"), 1)
        << log();
    EXPECT_EQ(count_lines("ERROR:  (unknown sound format. errors=1)"), 1) << log();
    EXPECT_EQ(error_count.load(), 1u);
    EXPECT_EQ(sounds_converted.load(), 0u);
    EXPECT_FALSE(exists("q.tsb"));

    struct Case {
        int32 format;
        const char* name;
    };
    // Only 0x1100 to 0x1103 have names; 0x1104, 0 and 0x10ff, just outside that range, fall back
    // to "unknown".
    const Case kCases[] = {
        {0x1100, "mono8"}, {0x1101, "mono16"}, {0x1102, "stereo8"}, {0x1103, "stereo16"},
        {0x1104, "unknown"}, {0, "unknown"}, {0x10ff, "unknown"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(std::string(sound_format_name(c.format).data, sound_format_name(c.format).length), c.name) << c.format;
}

TEST_F(sound_conversion, the_library_starts_once_when_threads_begin_together)
{
    start_log();
    g_starts = 0;
    // All 8 threads share one converter; load_mono8 ignores the path, so x.wav need not exist, and
    // each thread writes its own output.
    const sound_library library{&start_works, &load_mono8};
    wav_converter converter(library);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            converter.Convert(to_path(path("x.wav")), to_path(path(std::string("x") + std::to_string(t) + ".tsb")));
        });
    for (std::thread& t : threads)
        t.join();
    // However the threads interleave, the start function runs once and every conversion still
    // succeeds.
    EXPECT_EQ(g_starts.load(), 1);
    EXPECT_EQ(sounds_converted.load(), 8u);
    EXPECT_EQ(files_copied.load(), 8u);
}

// ---------------------------------------------------------------------------
// Re-saved sound files

TEST_F(sound_conversion, sound_files_are_re_saved_compressed)
{
    // 4000 bytes that repeat 0 to 15, saved with false as Save's third argument; the re-saved
    // output is expected to be smaller than this input.
    jxsoundeffect_data data;
    data.format = string8u("mono16");
    data.frequency = 22050;
    for (int i = 0; i < 4000; ++i)
        data.data.Append(uint8(i % 16));
    make_folder("in");
    ASSERT_TRUE(jxsoundeffect_data::Save(to_path(path("in/s.tsb")), data, false));
    write_config("tsb");
    run_with("cfg.jxc");
    EXPECT_EQ(error_count.load(), 0u) << log();
    // A re-saved file counts as a converted sound but not as a copied file, unlike the WAV runs.
    EXPECT_EQ(sounds_converted.load(), 1u);
    EXPECT_EQ(files_copied.load(), 0u);
    EXPECT_EQ(count_lines("  sound file 'base/out/s.tsb':  format=mono16  freq=22050.00  compressed="), 1) << log();

    jxsoundeffect_data back;
    ASSERT_TRUE(jxsoundeffect_data::Load(to_path(path("base/out/s.tsb")), back));
    EXPECT_EQ(samples_of(back), samples_of(data));
    EXPECT_LT(read("base/out/s.tsb").size(), read("in/s.tsb").size());
}

// Its two counted lines, and nothing counted without a line.
TEST_F(sound_conversion, a_sound_file_that_cannot_be_loaded_counts_its_two_lines)
{
    // Text that is not a sound file; the run fails on it and stops, so z.tsb is never mentioned in
    // the log.
    write("in/bad.tsb", "not a property file");
    write("in/z.tsb", "never reached");
    write_config("tsb");
    // Both readings of bad.tsb are refused, v1 and then v2, each with its own counted line
    // (errors=1, then errors=2), and the run returns that count.
    EXPECT_EQ(run_with("cfg.jxc"), 2u) << log();
    EXPECT_EQ(count_lines("errors="), 2) << log();
    EXPECT_EQ(count_lines("ERROR:  (sound file v1 'in/bad.tsb' is invalid. errors=1)"), 1) << log();
    EXPECT_EQ(count_lines("ERROR:  (sound file v2 'in/bad.tsb' is invalid. errors=2)"), 1) << log();
    EXPECT_EQ(count_lines("'in/z.tsb'"), 0) << log();
    EXPECT_EQ(sounds_converted.load(), 0u);
}

// A sound whose file cannot be saved is a counted error and not converted,
// whether it comes from a WAV file or is re-saved.
TEST_F(sound_conversion, a_sound_file_that_cannot_be_saved_is_a_counted_error)
{
    jxsoundeffect_data data;
    data.format = string8u("mono8");
    data.frequency = 8000;
    data.data.Append(uint8(1));
    make_folder("in");
    ASSERT_TRUE(jxsoundeffect_data::Save(to_path(path("in/s.tsb")), data, true));
    write("in/w.wav", wav_file(1, 8, 8000, pcm_bytes(8)));
    struct Case {
        const char* input;
        bool (*convert)(const jxpath&, const jxpath&);
    };
    // Both converters take the same input and output paths, so one loop checks the failed save of
    // a re-saved file and of a WAV file.
    const Case kCases[] = {{"in/s.tsb", resave_sound}, {"in/w.wav", convert_wav}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.input);
        assetmill_reset_run_state();
        // Called directly, into a folder that is not there (in a run the job
        // adds its own counted line for a WAV file).
        start_log();
        // The folder missing/ does not exist, so saving fails with the system's "No such file or
        // directory" text in one counted error line.
        EXPECT_FALSE(c.convert(to_path(path(c.input)), to_path(path("missing/s.tsb"))));
        EXPECT_EQ(error_count.load(), 1u) << log();
        EXPECT_EQ(count_lines("ERROR:  (sound file save '" + path("missing/s.tsb") +
                              "' failed: No such file or directory. errors=1)"),
                  1)
            << log();
        EXPECT_EQ(sounds_converted.load(), 0u);
        EXPECT_EQ(files_copied.load(), 0u);
    }
}

TEST_F(sound_conversion, saving_percent_compares_the_file_sizes)
{
    struct Case {
        size_t input;
        size_t output;
        double want;
    };
    // The cases fit (input - output) / input * 100: 100 to 50 saves 50, 100 to 150 saves -50, and
    // an empty input gives 0 instead of a division by zero.
    const Case kCases[] = {
        {100, 50, 50},
        {100, 150, -50},
        {200, 200, 0},
        {0, 10, 0},  // nothing to compare with
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.input);
        write("in.bin", std::string(c.input, 'i'));
        write("out.bin", std::string(c.output, 'o'));
        EXPECT_EQ(file_saving_percent(to_path(path("in.bin")), to_path(path("out.bin"))), c.want);
    }
    // An input file that does not exist also gives 0.
    EXPECT_EQ(file_saving_percent(to_path(path("missing.bin")), to_path(path("out.bin"))), 0);
}

}  // namespace
