// Decoding the reference streams, corrupt and truncated input, buffered mode.
#include <gtest/gtest.h>

#include "jx/lzham/lzham.h"
#include "lzham_test_util.h"

using namespace lzham_test;

// Checks the LZHAM decoder against reference streams read from shared_dir(), which the manifest
// describes with sizes, dictionary sizes and CRCs, and against altered copies of them. The tests
// drive lzham_lib_decompress three ways: one call with the whole stream, unbuffered input in
// chunks, and buffered mode, where output arrives through a small reusable buffer. Each state made
// by lzham_lib_decompress_init is reused through lzham_lib_decompress_reinit between streams and
// is released with lzham_lib_decompress_deinit. A successful decode must reproduce the input
// exactly, and every altered, truncated or badly configured case must end with a non-success
// status.
TEST(lzham_decode, decodes_every_reference_stream_exactly)
{
    const std::vector<ManifestEntry> manifest = read_manifest();
    ASSERT_GE(manifest.size(), 40u);
    for (const ManifestEntry& e : manifest)
    {
        SCOPED_TRACE(e.stream);
        Bytes stream, input, out;
        ASSERT_TRUE(read_file(shared_dir() + e.stream, stream));
        ASSERT_TRUE(read_file(shared_dir() + e.input, input));
        ASSERT_EQ(stream.size(), e.stream_size);
        size_t produced = 0;
        EXPECT_EQ(decode(stream, e.input_size, e.dict_log2, out, &produced), LZHAM_DECOMP_STATUS_SUCCESS);
        EXPECT_EQ(produced, e.input_size);
        EXPECT_EQ(crc32(out.data(), out.size()), e.crc);
        EXPECT_TRUE(out == input);
    }
}

namespace
{

// A failed read is recorded as a non-fatal expectation and returns an empty vector, so the calling
// test keeps running.
Bytes shared_stream(const std::string& name)
{
    Bytes b;
    EXPECT_TRUE(read_file(shared_dir() + name, b)) << name;
    return b;
}

Bytes shared_input(const std::string& name)
{
    Bytes b;
    EXPECT_TRUE(read_file(shared_dir() + name, b)) << name;
    return b;
}

// Buffered decoding with input chunks of in_chunk bytes and an output room of out_room.
lzham_decompress_status_t decode_buffered(const Bytes& stream, uint32_t dict_log2, size_t in_chunk, size_t out_room, Bytes& out)
{
    // Only the zlib-stream flag is set, so the state runs in buffered mode and writes through room
    // in pieces.
    const lzham_decompress_params p = decomp_params(dict_log2, LZHAM_DECOMP_FLAG_READ_ZLIB_STREAM);
    lzham_decompress_state_ptr s = lzham_lib_decompress_init(&p);
    out.clear();
    Bytes room(out_room);
    size_t pos = 0;
    lzham_decompress_status_t st = LZHAM_DECOMP_STATUS_NOT_FINISHED;
    // The call cap stops a decoder that never reaches a final status; if it is hit, st keeps the
    // last status it returned.
    for (int calls = 0; calls < 10000000; ++calls)
    {
        // n goes in as the offered length and comes back as the bytes consumed. Once pos reaches
        // the end, n is 0 and the finish flag stays set.
        size_t n = std::min(in_chunk, stream.size() - pos);
        size_t o = room.size();
        st = lzham_lib_decompress(s, stream.data() + pos, &n, room.data(), &o, pos + n == stream.size());
        pos += n;
        // o comes back as the bytes written this call. room is overwritten on every call, so its
        // bytes are copied out first.
        out.insert(out.end(), room.begin(), room.begin() + o);
        // Statuses from SUCCESS upward end the stream, either in success or in a failure code.
        // Lower values ask for more input or more output room.
        if (st >= LZHAM_DECOMP_STATUS_SUCCESS)
        {
            break;
        }
    }
    lzham_lib_decompress_deinit(s);
    return st;
}

} // namespace

// Two hand-built streams: the first encodes no bytes, and the second encodes the single byte 0x51.
// produced starts at 99 so the test shows that decode overwrites it with 0.
TEST(lzham_decode, hand_decoded_tiny_streams)
{
    const Bytes empty = {0x6E, 0x8F, 0xC0, 0x00, 0x00, 0x00, 0x01};
    const Bytes q = {0x6E, 0x13, 0x80, 0x00, 0x00, 0x00, 0x00, 0x51, 0xC0, 0x00, 0x52, 0x00, 0x52};
    Bytes out;
    size_t produced = 99;
    EXPECT_EQ(decode(empty, 0, 21, out, &produced), LZHAM_DECOMP_STATUS_SUCCESS);
    EXPECT_EQ(produced, 0u);
    EXPECT_EQ(decode(q, 1, 21, out, &produced), LZHAM_DECOMP_STATUS_SUCCESS);
    EXPECT_EQ(produced, 1u);
    EXPECT_EQ(out[0], 0x51);
    // A larger output buffer is fine: the produced count tells the size.
    EXPECT_EQ(decode(q, 10, 21, out, &produced), LZHAM_DECOMP_STATUS_SUCCESS);
    EXPECT_EQ(produced, 1u);
}

TEST(lzham_decode, refuses_bad_headers_and_small_buffers)
{
    const Bytes good = shared_stream("text_5000.L2.D21.lzs");
    // Each case overwrites one byte of a good stream at offset with value and names the status the
    // decoder must return.
    struct Case
    {
        const char* what;
        size_t offset;
        uint8_t value;
        lzham_decompress_status_t want;
    };
    const Case kCases[] = {
        {"check sum of header", 1, 0x90, LZHAM_DECOMP_STATUS_FAILED_BAD_ZLIB_HEADER},
        {"method 8 (deflate)", 0, 0x68, LZHAM_DECOMP_STATUS_FAILED_BAD_ZLIB_HEADER},
        {"preset dictionary flag", 1, 0xAE, LZHAM_DECOMP_STATUS_FAILED_NEED_SEED_BYTES}, // 0x6EAE % 31 == 0
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        Bytes s = good;
        s[c.offset] = c.value;
        Bytes out;
        EXPECT_EQ(decode(s, 5000, 21, out), c.want);
    }
    Bytes out;
    // With output room one byte short, either status is accepted, since the decoder may report the
    // shortage or a code error first.
    const lzham_decompress_status_t st = decode(good, 4999, 21, out);
    EXPECT_TRUE(st == LZHAM_DECOMP_STATUS_FAILED_DEST_BUF_TOO_SMALL || st == LZHAM_DECOMP_STATUS_FAILED_BAD_CODE) << st;
    // For the random stream, only the too-small status is accepted.
    EXPECT_EQ(decode(shared_stream("random_10000.L0.D21.lzs"), 9999, 21, out), LZHAM_DECOMP_STATUS_FAILED_DEST_BUF_TOO_SMALL);
}

TEST(lzham_decode, every_truncation_fails_cleanly)
{
    for (const char* name : {"text_5000.L2.D21.lzs", "one_byte.L0.D21.lzs", "empty.L2.D21.lzs", "binrec_30000.L4.D21.lzs"})
    {
        SCOPED_TRACE(name);
        const Bytes good = shared_stream(name);
        // Names starting with binrec get 30000 bytes of room and all others get 5000. The empty
        // and one-byte streams therefore have ample room, so any failure comes from the cut alone.
        const size_t size = std::string(name).rfind("binrec", 0) == 0 ? 30000 : 5000;
        const lzham_decompress_params p = decomp_params(21);
        lzham_decompress_state_ptr st = lzham_lib_decompress_init(&p); // reused, as the engine does
        Bytes out(size);
        // Streams over 3000 bytes are cut at every 31st length and smaller ones at every length,
        // starting with an empty prefix. The full length is never tried, because n stays below
        // good.size().
        for (size_t n = 0; n < good.size(); n += (good.size() > 3000 ? 31 : 1))
        {
            Bytes cut(good.begin(), good.begin() + n); // own allocation per prefix
            // Reinit must return the same state pointer before each prefix, or the following
            // decode would not run on a fresh stream.
            ASSERT_EQ(lzham_lib_decompress_reinit(st, &p), st);
            size_t in_len = cut.size();
            size_t out_len = out.size();
            // The finish flag is 1, so the decoder knows no more input follows and must not report
            // success on a prefix.
            EXPECT_NE(lzham_lib_decompress(st, cut.data(), &in_len, out.data(), &out_len, 1), LZHAM_DECOMP_STATUS_SUCCESS) << n;
        }
        lzham_lib_decompress_deinit(st);
    }
}

TEST(lzham_decode, corrupted_bytes_never_pass_as_the_input)
{
    const Bytes good = shared_stream("text_5000.L2.D21.lzs");
    const Bytes input = shared_input("text_5000.bin");
    static constexpr uint8_t kFlips[] = {0x01, 0x80, 0x5A};
    // Bytes 0 and 1 are skipped; their header changes are tested elsewhere. The mask cycles with i
    // % 3, so byte 4, for example, is XORed with 0x80. A flip may still decode, but only if the
    // output equals the input.
    for (size_t i = 2; i < good.size(); ++i)
    {
        Bytes bad = good;
        bad[i] ^= kFlips[i % 3];
        Bytes out;
        if (decode(bad, input.size(), 21, out) == LZHAM_DECOMP_STATUS_SUCCESS)
        {
            EXPECT_TRUE(out == input) << "byte " << i;
        }
    }
    // Flipping the trailer only: the Adler-32 is verified.
    Bytes bad = good;
    bad.back() ^= 1;
    Bytes out;
    EXPECT_EQ(decode(bad, input.size(), 21, out), LZHAM_DECOMP_STATUS_FAILED_ADLER32);
}

TEST(lzham_decode, stops_after_the_trailer)
{
    Bytes s = shared_stream("text_61.L2.D21.lzs");
    const size_t size = s.size();
    // One stray byte follows the trailer. The decoder must stop before it, reporting in_len equal
    // to the original stream size.
    s.push_back(0xAB);
    const lzham_decompress_params p = decomp_params(21);
    lzham_decompress_state_ptr st = lzham_lib_decompress_init(&p);
    Bytes out(61);
    size_t in_len = s.size();
    size_t out_len = out.size();
    EXPECT_EQ(lzham_lib_decompress(st, s.data(), &in_len, out.data(), &out_len, 1), LZHAM_DECOMP_STATUS_SUCCESS);
    EXPECT_EQ(in_len, size);
    EXPECT_EQ(out_len, 61u);
    lzham_lib_decompress_deinit(st);
}

TEST(lzham_decode, buffered_mode_in_chunks_matches)
{
    struct Case
    {
        const char* stream;
        const char* input;
        uint32_t dict;
        size_t in_chunk, out_room;
    };
    // Each case pairs a stream with its dictionary size, input chunk size and output room. The
    // first case offers input one byte per call through 100 bytes of room.
    const Case kCases[] = {
        {"mix_270000.L0.D15.lzs", "mix_270000.bin", 15, 1, 100},    // dozens of blocks, raw blocks, byte-wise input
        {"mix_270000.L4.D21.lzs", "mix_270000.bin", 21, 4096, 70000},
        {"logs_1080000.L3.D21.lzs", "logs_1080000.bin", 21, 65536, 65536},
        {"empty.L2.D21.lzs", "empty.bin", 21, 3, 10},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.stream);
        Bytes out;
        EXPECT_EQ(decode_buffered(shared_stream(c.stream), c.dict, c.in_chunk, c.out_room, out), LZHAM_DECOMP_STATUS_SUCCESS);
        EXPECT_TRUE(out == shared_input(c.input));
    }
    Bytes out;
    const Bytes good = shared_stream("text_5000.L2.D21.lzs");
    // Dropping the last three bytes of the stream, inside its trailer, must not end in success.
    EXPECT_NE(decode_buffered(Bytes(good.begin(), good.end() - 3), 21, 100, 1000, out), LZHAM_DECOMP_STATUS_SUCCESS);
}

TEST(lzham_decode, unbuffered_input_in_chunks)
{
    const Bytes stream = shared_stream("mix_270000.L4.D15.lzs");
    const Bytes input = shared_input("mix_270000.bin");
    const lzham_decompress_params p = decomp_params(15);
    lzham_decompress_state_ptr s = lzham_lib_decompress_init(&p);
    Bytes out(input.size());
    size_t pos = 0;
    lzham_decompress_status_t st = LZHAM_DECOMP_STATUS_NOT_FINISHED;
    size_t out_len = 0;
    // The whole output buffer is passed on every call, and input advances 1000 bytes at a time.
    // After the final call, out_len must equal the full input size.
    while (st < LZHAM_DECOMP_STATUS_SUCCESS)
    {
        size_t n = std::min<size_t>(1000, stream.size() - pos);
        out_len = out.size();
        st = lzham_lib_decompress(s, stream.data() + pos, &n, out.data(), &out_len, pos + n == stream.size());
        pos += n;
    }
    EXPECT_EQ(st, LZHAM_DECOMP_STATUS_SUCCESS);
    EXPECT_EQ(out_len, input.size());
    EXPECT_TRUE(out == input);
    lzham_lib_decompress_deinit(s);
}

TEST(lzham_decode, state_is_reusable_across_streams_and_dictionary_sizes)
{
    struct Case
    {
        const char* stream;
        const char* input;
        uint32_t dict;
    };
    const Case kCases[] = {
        {"text_5000.L2.D15.lzs", "text_5000.bin", 15},
        {"mix_270000.L2.D24.lzs", "mix_270000.bin", 24},
        {"text_5000.L2.D21.lzs", "text_5000.bin", 21},
        {"text_5000.L2.D15.lzs", "text_5000.bin", 15},
    };
    // The state starts at dictionary size 21 and is reinitialised per case to 15, 24 or 21. The
    // second round checks that reuse still works after the failed wrong-size decode.
    lzham_decompress_params p = decomp_params(21);
    lzham_decompress_state_ptr s = lzham_lib_decompress_init(&p);
    ASSERT_NE(s, nullptr);
    for (int round = 0; round < 2; ++round)
    {
        for (const Case& c : kCases)
        {
            SCOPED_TRACE(c.stream);
            p.m_dict_size_log2 = c.dict;
            ASSERT_EQ(lzham_lib_decompress_reinit(s, &p), s);
            const Bytes stream = shared_stream(c.stream);
            const Bytes input = shared_input(c.input);
            Bytes out(input.size());
            size_t in_len = stream.size();
            size_t out_len = out.size();
            EXPECT_EQ(lzham_lib_decompress(s, stream.data(), &in_len, out.data(), &out_len, 1), LZHAM_DECOMP_STATUS_SUCCESS);
            EXPECT_TRUE(out == input);
        }
        // A wrong dictionary size decodes garbage: must fail, not succeed.
        p.m_dict_size_log2 = 22;
        ASSERT_EQ(lzham_lib_decompress_reinit(s, &p), s);
        const Bytes stream = shared_stream("mix_270000.L2.D24.lzs");
        Bytes out(270000);
        size_t in_len = stream.size();
        size_t out_len = out.size();
        // The stream was written with dictionary size 24 but decoded with 22.
        EXPECT_NE(lzham_lib_decompress(s, stream.data(), &in_len, out.data(), &out_len, 1), LZHAM_DECOMP_STATUS_SUCCESS);
    }
    lzham_lib_decompress_deinit(s);
}

TEST(lzham_decode, refuses_bad_parameters)
{
    struct Case
    {
        const char* what;
        uint32_t dict;
        uint32_t struct_size;
        uint32_t seed_bytes;
    };
    // Each case breaks one parameter: the dictionary size (14 or 30), a structure size of 36, or
    // 16 seed bytes. Both init and reinit must refuse every case by returning nullptr.
    const Case kCases[] = {
        {"dictionary 14", 14, sizeof(lzham_decompress_params), 0},
        {"dictionary 30", 30, sizeof(lzham_decompress_params), 0},
        {"structure size", 21, 36, 0},
        {"seed bytes", 21, sizeof(lzham_decompress_params), 16},
    };
    lzham_decompress_params good = decomp_params(21);
    lzham_decompress_state_ptr s = lzham_lib_decompress_init(&good);
    ASSERT_NE(s, nullptr);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        lzham_decompress_params p = decomp_params(c.dict);
        p.m_struct_size = c.struct_size;
        p.m_num_seed_bytes = c.seed_bytes;
        EXPECT_EQ(lzham_lib_decompress_init(&p), nullptr);
        EXPECT_EQ(lzham_lib_decompress_reinit(s, &p), nullptr);
    }
    EXPECT_EQ(lzham_lib_decompress_init(nullptr), nullptr);
    size_t a = 0, b = 0;
    // A null state with null buffers must yield the invalid-parameter status.
    EXPECT_EQ(lzham_lib_decompress(nullptr, nullptr, &a, nullptr, &b, 1), LZHAM_DECOMP_STATUS_INVALID_PARAMETER);
    // The state still works after a refused reinit.
    ASSERT_EQ(lzham_lib_decompress_reinit(s, &good), s);
    const Bytes stream = shared_stream("text_61.L4.D21.lzs");
    Bytes out(61);
    size_t in_len = stream.size();
    size_t out_len = out.size();
    EXPECT_EQ(lzham_lib_decompress(s, stream.data(), &in_len, out.data(), &out_len, 1), LZHAM_DECOMP_STATUS_SUCCESS);
    lzham_lib_decompress_deinit(s);
}
