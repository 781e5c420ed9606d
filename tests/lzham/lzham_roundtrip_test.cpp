// Encoder round trips at every level and several dictionary sizes, the
// parameter checks, determinism and the stream framing.
#include <gtest/gtest.h>

#include <string>

#include "jx/lzham/lzham.h"
#include "lzham_test_util.h"

using namespace lzham_test;

namespace
{

// A sample input and the name it shows in failure traces.
struct Input
{
    std::string name;
    Bytes data;
};

// Callers rely on the order: index 2 is the text, and back() is the mixed input, or the big one
// when big is set.
std::vector<Input> make_inputs(bool big)
{
    std::vector<Input> v;
    v.push_back({"empty", {}});
    v.push_back({"one_byte", {0x51}});
    const std::string text =
        "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs. "
        "How vexingly quick daft zebras jump! ";
    Bytes t;
    // Each pass appends the sentences and the number i · 7919 mod 1000, so the copies repeat with
    // small changes until there are at least 20000 bytes.
    for (int i = 0; t.size() < 20000; ++i)
    {
        t.insert(t.end(), text.begin(), text.end());
        const std::string num = std::to_string(i * 7919 % 1000);
        t.insert(t.end(), num.begin(), num.end());
    }
    v.push_back({"text", t});
    v.push_back({"zeros", Bytes(70000, 0)});
    v.push_back({"random", random_bytes(30000, 1)});
    Bytes mixed = random_bytes(20000, 2);
    mixed.insert(mixed.end(), t.begin(), t.end());
    // Pairs of a short-period byte (i mod 7) and a slowly rising one (i >> 3) add another kind of
    // statistics after the text.
    for (int i = 0; i < 3000; ++i)
    {
        mixed.push_back(uint8_t(i % 7));
        mixed.push_back(uint8_t(i >> 3));
    }
    const Bytes r2 = random_bytes(5000, 3);
    mixed.insert(mixed.end(), r2.begin(), r2.end());
    mixed.insert(mixed.end(), t.begin(), t.begin() + 4000);
    v.push_back({"mixed", mixed});
    if (big)
    {
        Bytes b;
        const Bytes r = random_bytes(200000, 4);
        // Each pass adds the text and then the same 40000 random bytes, until past 1 MiB. The
        // random stretch therefore recurs at a distance of the text length plus 40000.
        while (b.size() < (1u << 20) + 12345)
        {
            b.insert(b.end(), t.begin(), t.end());
            b.insert(b.end(), r.begin(), r.begin() + 40000);
        }
        v.push_back({"big", b});
    }
    return v;
}

// Encodes, checks that the stream holds at least the 7 bytes of the empty-input framing, decodes
// into a buffer of exactly the input size and compares. stream_out, when given, receives the
// stream for size checks.
void expect_round_trip(const Bytes& in, uint32_t level, uint32_t dict_log2, Bytes* stream_out = nullptr)
{
    Bytes stream, out;
    ASSERT_EQ(encode(in, level, dict_log2, stream), LZHAM_COMP_STATUS_SUCCESS);
    ASSERT_GE(stream.size(), 7u);
    size_t produced = 0;
    ASSERT_EQ(decode(stream, in.size(), dict_log2, out, &produced), LZHAM_DECOMP_STATUS_SUCCESS);
    ASSERT_EQ(produced, in.size());
    ASSERT_TRUE(out == in);
    if (stream_out)
    {
        *stream_out = stream;
    }
}

} // namespace

// 4 dictionary sizes × 5 levels × 6 inputs give 120 round trips. Dictionaries 15 and 29 are the
// ends that the parameter check accepts.
TEST(lzham_roundtrip, every_level_and_dictionary_size)
{
    const std::vector<Input> inputs = make_inputs(false);
    for (uint32_t dict : {15u, 21u, 24u, 29u})
    {
        for (uint32_t level = 0; level <= 4; ++level)
        {
            for (const Input& in : inputs)
            {
                SCOPED_TRACE(in.name + " level " + std::to_string(level) + " dict " + std::to_string(dict));
                expect_round_trip(in.data, level, dict);
            }
        }
    }
}

TEST(lzham_roundtrip, large_input_and_shared_inputs)
{
    const std::vector<Input> inputs = make_inputs(true);
    // The big input is encoded at a large window and at the smallest, where its repeats lie more
    // than 32 KiB back.
    expect_round_trip(inputs.back().data, 3, 21);
    expect_round_trip(inputs.back().data, 0, 15);
    for (const ManifestEntry& e : read_manifest())
    {
        // Shared inputs over 300000 bytes are encoded only at level 3. Each input is re-encoded
        // with the level and dictionary its manifest line records.
        if (e.input_size > 300000 && e.level != 3)
        {
            continue;
        }
        SCOPED_TRACE(e.stream);
        Bytes input;
        ASSERT_TRUE(read_file(shared_dir() + e.input, input));
        expect_round_trip(input, e.level, e.dict_log2);
    }
}

TEST(lzham_roundtrip, level_4_packs_texture_records_within_half_a_percent_of_the_reference)
{
    // BC1 blocks of a mip chain as texture files hold them: 2-byte colours
    // repeating a few blocks back, statistics changing with every level.
    size_t checked = 0;
    for (const ManifestEntry& e : read_manifest())
    {
        // rfind from position 0 only looks at the start, so this keeps the level-4 entries whose
        // stream name begins with texrec.
        if (e.level != 4 || e.stream.rfind("texrec", 0) != 0)
        {
            continue;
        }
        SCOPED_TRACE(e.stream);
        Bytes input, stream;
        ASSERT_TRUE(read_file(shared_dir() + e.input, input));
        expect_round_trip(input, 4, e.dict_log2, &stream);
        // This is the integer form of at most 100.5% of the reference size: a 20000-byte reference
        // allows 20100 bytes.
        EXPECT_LE(stream.size() * 1000, e.stream_size * 1005) << stream.size() << " bytes, reference " << e.stream_size;
        ++checked;
    }
    // Fails if the manifest listed no such entry, since the loop would otherwise pass without
    // checking anything.
    EXPECT_GT(checked, 0u);
}

TEST(lzham_roundtrip, refuses_bad_compression_parameters)
{
    struct Case
    {
        const char* what;
        uint32_t dict, level, struct_size, seed_bytes;
    };
    // Each case breaks one field of otherwise valid parameters.
    const Case kCases[] = {
        {"dictionary 14", 14, 3, sizeof(lzham_compress_params), 0},
        {"dictionary 30", 30, 3, sizeof(lzham_compress_params), 0},
        {"level 5", 21, 5, sizeof(lzham_compress_params), 0},
        {"structure size", 21, 3, 40, 0},
        {"seed bytes", 21, 3, sizeof(lzham_compress_params), 8},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        lzham_compress_params p = comp_params(c.dict, c.level);
        p.m_struct_size = c.struct_size;
        p.m_num_seed_bytes = c.seed_bytes;
        EXPECT_EQ(lzham_lib_compress_init(&p), nullptr);
    }
    // As the engine sees it: no compressor, so the first call says invalid parameter.
    Bytes out;
    EXPECT_EQ(encode(Bytes(100, 1), 3, 14, out), LZHAM_COMP_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(encode(Bytes(100, 1), 3, 30, out), LZHAM_COMP_STATUS_INVALID_PARAMETER);
    // These pin the structure sizes that m_struct_size is compared against.
    EXPECT_EQ(sizeof(lzham_compress_params), 48u);
    EXPECT_EQ(sizeof(lzham_decompress_params), 40u);
}

TEST(lzham_roundtrip, output_is_deterministic_and_independent_of_input_chunks)
{
    // Mixed data, long enough for the window to slide several times (the
    // slides fall where the calls do).
    Bytes in;
    // Each pass adds the same mixed sample and fresh noise (seed 10 + i), until there are at least
    // 240000 bytes, far beyond the 32 KiB dictionary used below.
    for (int i = 0; in.size() < 240000; ++i)
    {
        const Bytes mixed = make_inputs(false).back().data;
        const Bytes noise = random_bytes(7000, 10 + i);
        in.insert(in.end(), mixed.begin(), mixed.end());
        in.insert(in.end(), noise.begin(), noise.end());
    }
    for (uint32_t level : {0u, 2u, 4u})
    {
        SCOPED_TRACE(level);
        Bytes a, b;
        ASSERT_EQ(encode(in, level, 15, a), LZHAM_COMP_STATUS_SUCCESS);
        ASSERT_EQ(encode(in, level, 15, b), LZHAM_COMP_STATUS_SUCCESS);
        // Two one-call encodes of the same input must give identical bytes.
        EXPECT_TRUE(a == b);

        // Input in odd chunks with no flush, then finish, into a tiny output room.
        const lzham_compress_params p = comp_params(15, level);
        lzham_compress_state_ptr s = lzham_lib_compress_init(&p);
        Bytes c;
        // Input pieces of 1777 bytes and 333-byte output rooms put the calls, and so the slides,
        // at different points than in the one-call run.
        EXPECT_EQ(encode_in_pieces(s, in, 1777, 333, c), LZHAM_COMP_STATUS_SUCCESS);
        // Adler-32 of the input, with modulus 65521 and s1 starting at 1. Deinit returns it packed
        // as s2 << 16 | s1.
        uint32_t s1 = 1, s2 = 0;
        for (uint8_t v : in)
        {
            s1 = (s1 + v) % 65521;
            s2 = (s2 + s1) % 65521;
        }
        EXPECT_EQ(lzham_lib_compress_deinit(s), (s2 << 16) | s1);
        // Chunked input and small output rooms must still give exactly the one-call stream.
        EXPECT_TRUE(c == a);
    }
}

TEST(lzham_roundtrip, helper_thread_setting_does_not_change_the_output)
{
    Bytes in = make_inputs(false)[2].data; // text, repeated past one helper-sized block
    while (in.size() < 150000)
    {
        // Appends the first 20000 bytes again plus one byte taken from the size, so the input
        // grows by 20001 per pass until it reaches at least 150000.
        in.insert(in.end(), in.begin(), in.begin() + 20000);
        in.push_back(uint8_t(in.size()));
    }
    for (uint32_t level : {2u, 4u})
    {
        SCOPED_TRACE(level);
        Bytes streams[2];
        for (int threads = 0; threads < 2; ++threads)
        {
            lzham_compress_params p = comp_params(21, level);
            // Only the helper count differs between the two runs: 0, then 1.
            p.m_max_helper_threads = threads;
            Bytes& s = streams[threads];
            // The room is the input size plus 1000 bytes, and n comes back as the number of bytes
            // written.
            s.resize(in.size() + 1000);
            size_t n = s.size();
            ASSERT_EQ(lzham_lib_compress_memory(&p, s.data(), &n, in.data(), in.size(), nullptr), LZHAM_COMP_STATUS_SUCCESS);
            s.resize(n);
        }
        EXPECT_TRUE(streams[0] == streams[1]);
        Bytes out;
        // The stream made with a helper thread must decode back to the input.
        EXPECT_EQ(decode(streams[1], in.size(), 21, out), LZHAM_DECOMP_STATUS_SUCCESS);
        EXPECT_TRUE(out == in);
    }
}

TEST(lzham_roundtrip, writes_the_expected_framing)
{
    Bytes s;
    ASSERT_EQ(encode({}, 2, 21, s), LZHAM_COMP_STATUS_SUCCESS);
    EXPECT_EQ(s, (Bytes{0x6E, 0x8F, 0xC0, 0x00, 0x00, 0x00, 0x01})); // header, EOF block, Adler-32 of nothing
    ASSERT_EQ(encode({0x51}, 0, 21, s), LZHAM_COMP_STATUS_SUCCESS);
    EXPECT_EQ(s, (Bytes{0x6E, 0x13, 0x80, 0x00, 0x00, 0x00, 0x00, 0x51, 0xC0, 0x00, 0x52, 0x00, 0x52})); // one raw byte
    ASSERT_EQ(encode(Bytes(1000, 7), 4, 29, s), LZHAM_COMP_STATUS_SUCCESS);
    // 0xEE is the CMF that zlib_header gives for dictionary 29 in the header test. The top two
    // bits of the first block byte give its kind: 3 for 0xC0 and 2 for 0x80 above, and 1 here.
    EXPECT_EQ(s[0], 0xEE);
    EXPECT_EQ(s[1], 0xCC);
    EXPECT_EQ(s[2] >> 6, 1); // a compressed block
}

TEST(lzham_roundtrip, flushes_write_sync_blocks_the_decoder_follows)
{
    const Bytes in = make_inputs(false)[2].data; // text
    const lzham_compress_params p = comp_params(21, 3);
    lzham_compress_state_ptr s = lzham_lib_compress_init(&p);
    Bytes stream;
    Bytes room(200000);
    // One flush kind per quarter of the text. The last call finishes and takes whatever remains
    // after 3 · part_size bytes.
    const lzham_flush_t kFlushes[] = {LZHAM_SYNC_FLUSH, LZHAM_FULL_FLUSH, LZHAM_TABLE_FLUSH, LZHAM_FINISH};
    const size_t part_size = in.size() / 4;
    for (size_t i = 0; i < 4; ++i)
    {
        const size_t from = i * part_size;
        size_t n = i == 3 ? in.size() - from : part_size;
        // The room is reset to its full 200000 bytes before each call, and o comes back as the
        // number of bytes written.
        size_t o = room.size();
        const lzham_compress_status_t st = lzham_lib_compress2(s, in.data() + from, &n, room.data(), &o, kFlushes[i]);
        // Only the FINISH call reports success; the flushes leave the stream open for more input.
        EXPECT_EQ(st, i == 3 ? LZHAM_COMP_STATUS_SUCCESS : LZHAM_COMP_STATUS_NEEDS_MORE_INPUT);
        stream.insert(stream.end(), room.begin(), room.begin() + o);
    }
    lzham_lib_compress_deinit(s);

    // Buffered decoding runs through the sync blocks.
    Bytes out;
    int stops = 0;
    // Buffered decoding uses the same 200000-byte room per call.
    EXPECT_EQ(decode_buffered(stream, 21, room.size(), out, &stops), LZHAM_DECOMP_STATUS_SUCCESS);
    EXPECT_EQ(stops, 2); // the sync and full flush points return to the caller
    EXPECT_TRUE(out == in);

    // One unbuffered call stops at the first sync block, as the reference does.
    Bytes whole;
    size_t produced = 0;
    EXPECT_EQ(decode(stream, in.size(), 21, whole, &produced), LZHAM_DECOMP_STATUS_NOT_FINISHED);
    // It stops exactly after the first quarter, the input written before the sync flush.
    EXPECT_EQ(produced, part_size);
}

TEST(lzham_roundtrip, allocations_go_through_the_callbacks_and_balance)
{
    CountingAllocator counter;
    const Bytes in = make_inputs(false)[2].data;
    Bytes stream, out;
    uint64_t after_encode = 0;
    {
        // Encoding and decoding both run while the hooks are installed. The hooks are removed at
        // the closing brace, before the counts are checked.
        ScopedHooks hooks(counter);
        EXPECT_EQ(encode(in, 3, 21, stream), LZHAM_COMP_STATUS_SUCCESS);
        // The calls counted so far belong to encoding alone.
        after_encode = counter.calls.load();
        EXPECT_EQ(decode(stream, in.size(), 21, out), LZHAM_DECOMP_STATUS_SUCCESS);
    }
    EXPECT_GT(after_encode, 0u);
    // More calls after decoding show that the decoder also allocated through the hooks.
    EXPECT_GT(counter.calls.load(), after_encode);
    // live back at 0 means every block allocated through the hooks was freed.
    EXPECT_EQ(counter.live.load(), 0);
    EXPECT_TRUE(out == in);
}
