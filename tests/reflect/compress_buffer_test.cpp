// Compression front end: LZHAM buffers behind the 64-byte header, zlib
// streams, recognition of either form, every failure message and the pool of
// decompressor states under contention.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <latch>
#include <sstream>
#include <thread>
#include <vector>

#include <zlib.h>

#include "jx/reflect/compress_buffer.h"
#include "jx/reflect/compress_buffer_internal.h"
#include "compress_test_support.h"
#include "jx/reflect/decompressor_pool.h"
#include "jx/lzham/lzham.h"
#include "test_data.h"
#include "jx/foundation/work_threads.h"

using namespace jx;

using namespace jxcompress_test;

namespace {

jxlist<uint8> lzham_packed(const bytes& input, uint32 level = 3, uint32 dictionary_log2 = 21)
{
    jxlist<uint8> packed;
    EXPECT_TRUE(jxcompress_buffer(to_list(input), packed, kCompressMethodLzham, level, dictionary_log2));
    return packed;
}

jxlist<uint8> zlib_packed(const bytes& input, uint32 level = 3)
{
    jxlist<uint8> packed;
    EXPECT_TRUE(jxcompress_buffer(to_list(input), packed, kCompressMethodZlib, level, 21));
    return packed;
}

// Unpacks and returns the log; ok receives the result.
std::string unpack_logged(const jxlist<uint8>& in, jxlist<uint8>& out, bool& ok, uint32 size_hint = 0,
                          uint32 offset = 0)
{
    return logged([&] { ok = jxuncompress_buffer(in, out, size_hint, offset); });
}

// ---------------------------------------------------------------------------
// LZHAM buffers

TEST(compress_buffer, lzham_header_fields_and_round_trip)
{
    const bytes input = text_input(20000);
    const jxlist<uint8> packed = lzham_packed(input, 3, 21);
    ASSERT_GT(packed.count, 64u);
    EXPECT_LT(packed.count, input.size() / 2);

    EXPECT_EQ(get<uint32>(packed, 0), 64u);
    EXPECT_EQ(get<uint32>(packed, 4), 0xa810bef4u);
    EXPECT_EQ(get<uint64>(packed, 8), input.size());
    EXPECT_EQ(get<uint64>(packed, 16), packed.count);
    EXPECT_EQ(get<uint64>(packed, 24), 0u);
    EXPECT_EQ(get<uint64>(packed, 32), 0u);
    EXPECT_EQ(get<uint64>(packed, 40), 0x17f34df32797945cull);
    EXPECT_EQ(get<uint32>(packed, 48), 21u);
    EXPECT_EQ(get<uint32>(packed, 52), 20u);
    EXPECT_EQ(get<uint32>(packed, 56), 0u);
    EXPECT_EQ(get<uint32>(packed, 60), 0u);
    // The stream keeps LZHAM's zlib framing: method 14, a valid check value.
    EXPECT_EQ(packed.items[64] & 0x0f, 14);
    EXPECT_EQ((packed.items[64] * 256 + packed.items[65]) % 31, 0);

    jxlist<uint8> out;
    ASSERT_TRUE(jxuncompress_buffer(packed, out, 0, 0));
    EXPECT_EQ(to_bytes(out), input);
}

TEST(compress_buffer, lzham_every_level_and_dictionary_round_trips)
{
    struct Case { uint32 level; uint32 dictionary_log2; };
    const Case kCases[] = {
        // level  dictionary
        {  0,     21 },
        {  1,     21 },
        {  2,     21 },
        {  3,     15 },
        {  7,     21 },  // outside 0..3: LZHAM's fastest level
        {  3,     29 },
    };
    bytes input = text_input(9000, 3);
    const bytes noise = noise_input(3000);
    input.insert(input.end(), noise.begin(), noise.end());
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " dictionary " << c.dictionary_log2);
        const jxlist<uint8> packed = lzham_packed(input, c.level, c.dictionary_log2);
        EXPECT_EQ(get<uint32>(packed, 48), c.dictionary_log2);
        jxlist<uint8> out;
        ASSERT_TRUE(jxuncompress_buffer(packed, out, 0, 0));
        EXPECT_EQ(to_bytes(out), input);
    }
}

TEST(compress_buffer, lzham_buffer_after_an_offset_and_old_output_replaced)
{
    const bytes input = text_input(5000, 9);
    const jxlist<uint8> packed = lzham_packed(input);
    // 256 bytes in front, as a texture container's header.
    jxlist<uint8> in;
    const bytes head = noise_input(256);
    in.AppendRange(head.data(), head.size());
    in.Append(packed);

    jxlist<uint8> out = to_list(noise_input(100000));  // longer than the result
    ASSERT_TRUE(jxuncompress_buffer(in, out, 0, 256));
    EXPECT_EQ(to_bytes(out), input);

    jxlist<uint8> repacked = to_list(noise_input(500));
    ASSERT_TRUE(jxcompress_buffer(to_list(input), repacked, kCompressMethodLzham, 1, 21));
    EXPECT_EQ(get<uint64>(repacked, 16), repacked.count);
}

// Streams made by the reference LZHAM library unpack once the engine header
// is put in front of them.
TEST(compress_buffer, reference_streams_unpack_behind_the_header)
{
    const std::string dir = jxtest_data_path("lzham/");
    std::ifstream manifest = jxtest_open(dir + "MANIFEST.txt");
    ASSERT_TRUE(manifest.good());
    std::string line;
    int checked = 0;
    while (std::getline(manifest, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name, crc_text;
        uint64 size = 0;
        uint32 level = 0, dictionary_log2 = 0, stream_size = 0;
        fields >> name >> size >> level >> dictionary_log2 >> stream_size >> crc_text;
        if (size == 0 || size > 300000)
            continue;  // an empty input has no LZHAM form; the largest take long under the sanitizer
        SCOPED_TRACE(name);
        const std::vector<uint8_t> file = jxtest_read_file(dir + name);
        const bytes stream(file.begin(), file.end());
        ASSERT_EQ(stream.size(), stream_size);

        jxlist<uint8> in;
        {
            jxlzham_header h;
            h.header_size = 64;
            h.magic = kLzhamHeaderMagic;
            h.size_uncompressed = size;
            h.size_total = 64 + stream.size();
            h.magic2 = kLzhamHeaderMagic2;
            h.dictionary_log2 = dictionary_log2;
            h.table_update_rate = 20;
            in.AppendRange(reinterpret_cast<const uint8*>(&h), sizeof h);
            in.AppendRange(stream.data(), stream.size());
        }
        jxlist<uint8> out;
        ASSERT_TRUE(jxuncompress_buffer(in, out, 0, 0));
        ASSERT_EQ(out.count, size);
        EXPECT_EQ(jxcrc32(out.items, out.count), uint32(std::stoul(crc_text, nullptr, 16)));
        ++checked;
    }
    EXPECT_GT(checked, 30);
}

// ---------------------------------------------------------------------------
// zlib streams

TEST(compress_buffer, zlib_streams_round_trip_and_inflate_with_zlib)
{
    const bytes input = text_input(30000, 5);
    for (uint32 level : {0u, 1u, 2u, 3u, 9u}) {
        SCOPED_TRACE(level);
        const jxlist<uint8> packed = zlib_packed(input, level);
        ASSERT_GE(packed.count, 6u);
        EXPECT_EQ(packed.items[0], 0x78);  // deflate, 32 KiB window
        EXPECT_EQ(packed.capacity, packed.count);

        // An independent inflater reads it.
        bytes check(input.size());
        uLongf check_size = check.size();
        ASSERT_EQ(uncompress(check.data(), &check_size, packed.items, packed.count), Z_OK);
        EXPECT_EQ(check, input);

        jxlist<uint8> out;
        ASSERT_TRUE(jxuncompress_buffer(packed, out, 0, 0));
        EXPECT_EQ(to_bytes(out), input);
    }
}

TEST(compress_buffer, zlib_size_hints)
{
    const bytes input = text_input(70000, 6);  // more than two 32 KiB windows
    const jxlist<uint8> packed = zlib_packed(input);
    const uint32 n = uint32(input.size());

    // No hint: out grows to exactly the inflated length.
    jxlist<uint8> out;
    ASSERT_TRUE(jxuncompress_buffer(packed, out, 0, 0));
    EXPECT_EQ(to_bytes(out), input);

    // The right hint: that length from the start.
    jxlist<uint8> hinted;
    ASSERT_TRUE(jxuncompress_buffer(packed, hinted, n, 0));
    EXPECT_EQ(hinted.capacity, n);
    EXPECT_EQ(to_bytes(hinted), input);

    // A longer hint: the rest of out stays zero.
    jxlist<uint8> longer;
    ASSERT_TRUE(jxuncompress_buffer(packed, longer, n + 100, 0));
    ASSERT_EQ(longer.count, n + 100);
    EXPECT_EQ(bytes(longer.items, longer.items + n), input);
    EXPECT_EQ(bytes(longer.items + n, longer.items + n + 100), bytes(100, 0));

    // A shorter hint: nothing is written beyond out, and the call fails.
    jxlist<uint8> shorter;
    bool ok = true;
    const std::string log = unpack_logged(packed, shorter, ok, n - 1000);
    EXPECT_FALSE(ok);
    EXPECT_EQ(shorter.count, n - 1000);
    EXPECT_TRUE(contains(log, "ERROR:  tinfl_decompress() failed with status 2!\n")) << log;

    // A hint no stream of this length can reach is not allocated.
    jxlist<uint8> absurd;
    ASSERT_TRUE(jxuncompress_buffer(packed, absurd, 0xfffffff0u, 0));
    EXPECT_EQ(to_bytes(absurd), input);
}

// Bounded unpacking: callers that know the size to expect never hold more
// than their limit, whatever the buffer unpacks to.
TEST(compress_buffer, bounded_unpacking_never_holds_more_than_its_limit)
{
    const bytes input = text_input(100000, 3);  // more than three growth steps
    const uint64 n = input.size();
    struct Case {
        const char* what;
        uint64 expected;
        uint64 limit;
        jxunpack_result want;
    };
    const Case kCases[] = {
        // what                              expected  limit     result
        {"the declared size",                n,        n,        jxunpack_result::ok},
        {"no size known",                    0,        ~0ull,    jxunpack_result::ok},
        {"less expected, the limit roomy",   1000,     n + 1,    jxunpack_result::ok},
        {"one byte more than the limit",     n - 1,    n - 1,    jxunpack_result::too_long},
        {"a limit of nothing",               0,        0,        jxunpack_result::too_long},
    };
    for (uint32 method : {kCompressMethodZlib, kCompressMethodLzham}) {
        const jxlist<uint8> packed = method == kCompressMethodZlib ? zlib_packed(input) : lzham_packed(input);
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.what) + (method == kCompressMethodZlib ? " (zlib)" : " (lzham)"));
            jxlist<uint8> out;
            jxunpack_result result = jxunpack_result::failed;
            const std::string log = logged([&] { result = jxuncompress_bounded(packed, out, c.expected, c.limit); });
            EXPECT_EQ(result, c.want);
            EXPECT_EQ(log, "");  // the caller names the file
            if (c.want == jxunpack_result::ok)
                EXPECT_EQ(to_bytes(out), input);
            else
                EXPECT_LE(out.capacity, c.limit);
        }
    }

    // A stream of zeros that would inflate to 4 MiB stops at its limit, with
    // nothing held beyond it.
    const jxlist<uint8> zeros = zlib_packed(bytes(4 << 20, 0));
    jxlist<uint8> out;
    EXPECT_EQ(jxuncompress_bounded(zeros, out, 4096, 4096), jxunpack_result::too_long);
    EXPECT_EQ(out.count, 4096u);
    EXPECT_EQ(out.capacity, 4096u);

    // An expected size the stream cannot reach is not reserved up front.
    const jxlist<uint8> packed = zlib_packed(input);
    jxlist<uint8> roomy;
    EXPECT_EQ(jxuncompress_bounded(packed, roomy, 1ull << 40, 1ull << 40), jxunpack_result::ok);
    EXPECT_EQ(to_bytes(roomy), input);
    EXPECT_LE(roomy.capacity, (packed.count + kDeflateExpansionSlack) * kDeflateMaxExpansion);

    // A damaged stream fails with the inflater's line.
    jxlist<uint8> damaged = packed;
    damaged.items[damaged.count / 2] ^= 0x55;
    std::string log;
    jxunpack_result result = jxunpack_result::ok;
    log = logged([&] { result = jxuncompress_bounded(damaged, out, n, n); });
    EXPECT_EQ(result, jxunpack_result::failed);
    EXPECT_TRUE(contains(log, "ERROR:  tinfl_decompress() failed with status ")) << log;
}

// ---------------------------------------------------------------------------
// Recognition and boundaries

TEST(compress_buffer, exactly_64_bytes_after_the_offset_are_inflated_as_zlib)
{
    // A valid header with one stream byte is taken as LZHAM; the same header
    // alone (64 bytes) is not, and fails as a zlib stream.
    jxlist<uint8> packed = lzham_packed(text_input(1000));
    jxlist<uint8> header;
    header.AppendRange(packed.items, 64);
    jxlist<uint8> out;
    bool ok = true;
    std::string log = unpack_logged(header, out, ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(contains(log, "tinfl_decompress() failed with status -1!\n")) << log;
    EXPECT_FALSE(contains(log, "lzham")) << log;

    // Behind an offset: 64 bytes left over still count as zlib.
    jxlist<uint8> behind;
    behind.AppendRange(packed.items, 10);
    behind.AppendRange(packed.items, 64);
    log = unpack_logged(behind, out, ok, 0, 10);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(contains(log, "tinfl_decompress() failed with status -1!\n")) << log;
}

TEST(compress_buffer, empty_input_packed_with_lzham_does_not_unpack)
{
    jxlist<uint8> packed;
    ASSERT_TRUE(jxcompress_buffer(jxlist<uint8>(), packed, kCompressMethodLzham, 3, 21));
    ASSERT_GT(packed.count, 64u);
    EXPECT_EQ(get<uint64>(packed, 8), 0u);
    EXPECT_EQ(get<uint64>(packed, 16), packed.count);

    jxlist<uint8> out;
    bool ok = true;
    const std::string log = unpack_logged(packed, out, ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(contains(log, "ERROR:  tinfl_decompress() failed with status -1!\n")) << log;
}

TEST(compress_buffer, offsets_at_and_beyond_the_end_give_an_empty_zlib_input)
{
    const jxlist<uint8> packed = zlib_packed(text_input(2000));
    for (uint32 offset : {uint32(packed.count), uint32(packed.count + 1), 0xffffffffu}) {
        SCOPED_TRACE(offset);
        jxlist<uint8> out;
        bool ok = true;
        const std::string log = unpack_logged(packed, out, ok, 0, offset);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(contains(log, "ERROR:  tinfl_decompress() failed with status -4!\n")) << log;
        EXPECT_EQ(out.count, 0u);
    }
}

// Every cut-short prefix is refused cleanly (each in its own allocation, so
// the sanitizer sees any read past it); a broken magic sends the buffer to
// the zlib path, which refuses it.
TEST(compress_buffer, cut_short_and_broken_buffers_are_refused)
{
    const bytes input = text_input(3000, 4);
    const jxlist<uint8> lz = lzham_packed(input);
    const jxlist<uint8> zl = zlib_packed(input);
    for (const jxlist<uint8>* whole : {&lz, &zl}) {
        for (uint64 n = 0; n < whole->count; ++n) {
            SCOPED_TRACE(n);
            jxlist<uint8> prefix;
            prefix.Reserve(n);
            prefix.AppendRange(whole->items, n);
            jxlist<uint8> out;
            bool ok = true;
            const std::string log = unpack_logged(prefix, out, ok);
            EXPECT_FALSE(ok);
            EXPECT_TRUE(contains(log, "ERROR:  ")) << log;
        }
    }

    struct Case { uint64 at; const char* what; };
    const Case kCases[] = {
        {  0, "header size" },
        {  4, "first magic" },
        { 40, "second magic" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        jxlist<uint8> broken = lz;
        broken.items[c.at] ^= 0x01;
        jxlist<uint8> out;
        bool ok = true;
        const std::string log = unpack_logged(broken, out, ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(contains(log, "tinfl_decompress() failed with status -1!\n")) << log;
    }
}

// ---------------------------------------------------------------------------
// Packing in pieces

// The packer takes its input in pieces of any size and hands LZHAM runs of
// at least `feed` bytes: the buffer is that of the whole input at once,
// whatever the pieces.
TEST(compress_buffer, packing_in_pieces_gives_the_buffer_of_the_whole)
{
    struct Case {
        const char* name;
        uint32 level;
        uint64 feed;     // 0: the packer's own
        uint64 size;
        uint64 piece;    // pieces of this size, every third one of 1 byte
    };
    const Case kCases[] = {
        //  name                     level  feed        size               piece
        { "faster, 1 MiB runs",      0,     1 << 20,    (2 << 20) + 4321,  250007 },
        { "uber, 4 MiB runs",        3,     4 << 20,    (4 << 20) + 77,    1 << 20 },
        { "uber, one piece",         3,     0,          300000,            300000 },
        { "nothing",                 3,     0,          0,                 1 },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const bytes input = text_input(c.size, 5);
        const jxlist<uint8> whole = lzham_packed(input, c.level);
        jxlist<uint8> packed;
        jxlzham_packer packer(c.size, c.level, 21, [&](const uint8* data, uint64 count) {
            packed.AppendRange(data, count);
            return true;
        }, c.feed != 0 ? c.feed : jxlzham_packer::kLzhamFeedBytes);
        uint64 at = 0;
        for (uint64 n = 0; at < input.size(); ++n) {
            const uint64 piece = std::min<uint64>(n % 3 == 2 ? 1 : c.piece, input.size() - at);
            ASSERT_TRUE(packer.Put(input.data() + at, piece));
            at += piece;
        }
        jxlzham_header h;
        ASSERT_TRUE(packer.Finish(h));
        ASSERT_GE(packed.count, kLzhamHeaderSize);
        std::memcpy(packed.items, &h, kLzhamHeaderSize);
        EXPECT_TRUE(to_bytes(packed) == to_bytes(whole));
    }
}

TEST(compress_buffer, a_packer_given_other_than_its_length_fails)
{
    const bytes input = text_input(5000);
    for (const uint64 told : {4999u, 5001u}) {
        SCOPED_TRACE(told);
        jxlzham_packer packer(told, 3, 21, [](const uint8*, uint64) { return true; });
        jxlzham_header h;
        bool ok = true;
        const std::string log = logged([&] {
            packer.Put(input.data(), input.size());
            ok = packer.Finish(h);
        });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(contains(log, "ERROR:  compressor failed to consume entire input file!\n")) << log;
    }
    // An output that refuses its bytes ends the packing without a message.
    jxlzham_packer refused(input.size(), 3, 21, [](const uint8*, uint64) { return false; });
    jxlzham_header h;
    bool ok = true;
    EXPECT_EQ(logged([&] {
                  EXPECT_FALSE(refused.Put(input.data(), input.size()));
                  ok = refused.Finish(h);
              }),
              "");
    EXPECT_FALSE(ok);
}

// LZHAM gets one helper thread per 256 KiB of input beyond the first, no
// more than the core budget has free: the codec is asked to start that many,
// and the buffer is the same whatever their number.
TEST(compress_buffer, lzham_helpers_are_the_free_cores_of_the_budget)
{
    struct Case {
        const char* what;
        uint32 budget;  // cores
        uint32 held;    // of them, claimed elsewhere
        uint32 want;    // helper starts asked for
    };
    const Case kCases[] = {
        //  what                         budget  held  want
        { "one core",                    1,      0,    1 },
        { "two cores",                   2,      0,    2 },
        { "more cores than the input",   8,      0,    3 },
        { "two of three held",           3,      2,    1 },
        { "every core held",             4,      4,    0 },
    };
    static std::atomic<uint32> starts{0};
    lzham_lib_set_thread_start_callback([](void*) -> lzham_bool { ++starts; return 1; }, nullptr);
    const bytes input = text_input(800 * 1024, 3);  // work for three helpers
    jxlist<uint8> first;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const jxsysthread_scoped_core_budget budget(c.budget);
        const jxsysthread_core_claim held(c.held);
        ASSERT_EQ(held.Count(), c.held);
        starts = 0;
        const jxlist<uint8> packed = lzham_packed(input);
        EXPECT_EQ(starts.load(), c.want);
        if (first.count == 0)
            first = packed;
        EXPECT_TRUE(to_bytes(packed) == to_bytes(first));
    }
    lzham_lib_set_thread_start_callback(nullptr, nullptr);
}

// Buffers whose size the data decides, refused by the heap: the front end
// says so and fails, and nothing else is held.
TEST(compress_buffer, buffers_the_heap_refuses_fail_with_a_memory_line)
{
    const jxlist<uint8> text = to_list(text_input(3 << 20));
    const jxlist<uint8> zlib = zlib_packed(to_bytes(text));
    jxlist<uint8> lzham = lzham_packed(noise_input(4000));
    const uint64 claim = 40 << 20;  // within what 4000 bytes of stream may unpack to
    std::memcpy(lzham.items + 8, &claim, 8);

    const jxsysmemory_request_limit limit(1 << 20);
    struct Case {
        const char* name;
        std::function<bool(jxlist<uint8>&)> run;
        const char* line;
    };
    const Case kCases[] = {
        { "deflate", [&](jxlist<uint8>& out) { return jxcompress_buffer(text, out, kCompressMethodZlib, 0, 21); },
          "ERROR:  (not enough memory: 3145728 bytes for the packed data)\n" },
        { "inflate with a size hint", [&](jxlist<uint8>& out) { return jxuncompress_buffer(zlib, out, 3 << 20, 0); },
          "ERROR:  (not enough memory: 3145728 bytes for the unpacked data)\n" },
        { "inflate growing", [&](jxlist<uint8>& out) { return jxuncompress_buffer(zlib, out, 0, 0); },
          "bytes for the unpacked data)\n" },
        { "lzham", [&](jxlist<uint8>& out) { return jxuncompress_buffer(lzham, out, 0, 0); },
          "ERROR:  (not enough memory: 41943040 bytes for the unpacked data)\n" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        jxlist<uint8> out;
        bool ok = true;
        const std::string log = logged([&] { ok = c.run(out); });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(contains(log, c.line)) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;  // that line alone
    }
}

// ---------------------------------------------------------------------------
// Failure messages

TEST(compress_buffer, packing_failures)
{
    const jxlist<uint8> text = to_list(text_input(4000));
    jxlist<uint8> out;

    // Unknown methods fail without a message (2 is a property-file method).
    for (uint32 method : {2u, 3u, 0xffffffffu}) {
        bool ok = true;
        EXPECT_EQ(logged([&] { ok = jxcompress_buffer(text, out, method, 3, 21); }), "");
        EXPECT_FALSE(ok);
    }

    // Dictionary sizes LZHAM refuses.
    for (uint32 dictionary_log2 : {14u, 30u}) {
        SCOPED_TRACE(dictionary_log2);
        bool ok = true;
        const std::string log = logged([&] { ok = jxcompress_buffer(text, out, kCompressMethodLzham, 3, dictionary_log2); });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(contains(log, "ERROR:  compression failed with status 6\n")) << log;
    }

    // Deflate output that does not fit into the input's length.
    const bytes kNotShrinking[] = {bytes{1, 2, 3, 4, 5}, noise_input(2000), bytes{}};
    for (const bytes& b : kNotShrinking) {
        SCOPED_TRACE(b.size());
        bool ok = true;
        const std::string log = logged([&] { ok = jxcompress_buffer(to_list(b), out, kCompressMethodZlib, 0, 21); });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(contains(log, "ERROR:  compressor failed with status 0!\n")) << log;
    }
}

TEST(compress_buffer, lzham_header_dictionary_sizes)
{
    const bytes input = text_input(2000);
    jxlist<uint8> packed = lzham_packed(input);

    // Above 29: false, no message, no state taken.
    put<uint32>(packed, 48, 30);
    jxlist<uint8> out;
    bool ok = true;
    EXPECT_EQ(unpack_logged(packed, out, ok), "");
    EXPECT_FALSE(ok);

    // Below 15: LZHAM refuses the state; the pool stays whole.
    put<uint32>(packed, 48, 14);
    const std::string log = unpack_logged(packed, out, ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(contains(log, "ERROR:  (lzham_lib_decompress_init failed)\n")) << log;

    jxdecompressor_pool& pool = jxdecompressor_pool::Get();
    uint32 claimed[jxdecompressor_pool::kStates];
    const uint64 scans = pool.BusyScans();
    for (uint32& index : claimed)
        index = pool.Claim();
    EXPECT_EQ(pool.BusyScans(), scans);  // all 16 were free
    for (uint32 index : claimed)
        pool.Release(index);

    put<uint32>(packed, 48, 21);
    ASSERT_TRUE(jxuncompress_buffer(packed, out, 0, 0));
    EXPECT_EQ(to_bytes(out), input);
}

TEST(compress_buffer, lzham_stream_and_size_mismatches_fail)
{
    const bytes input = text_input(6000, 8);
    const jxlist<uint8> packed = lzham_packed(input);
    const uint64 n = input.size();

    struct Case {
        const char* what;
        uint64 size_uncompressed;  // written into the header
        const char* message;
    };
    const Case kCases[] = {
        // A stream that ends before the header's size: never zero-padded.
        { "size larger than the stream", n + 1, "(lzham_lib_decompress failed with status 3 (" },
        // More output than the header allows (5 or 7, by what the stream
        // holds where the output ends).
        { "size smaller than the stream", n - 1, "(lzham_lib_decompress failed with status " },
        // A size no stream of this length can reach: refused before allocating.
        { "absurd size", uint64(1) << 60, "(lzham buffer claims 1152921504606846976 bytes" },
        { "largest size", ~uint64(0), "(lzham buffer claims" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        jxlist<uint8> broken = packed;
        put<uint64>(broken, 8, c.size_uncompressed);
        jxlist<uint8> out;
        bool ok = true;
        const std::string log = unpack_logged(broken, out, ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(contains(log, std::string("ERROR:  ") + c.message)) << log;
    }

    // A stream cut inside: the numbers show what was read and written.
    jxlist<uint8> cut;
    cut.AppendRange(packed.items, packed.count - 20);
    jxlist<uint8> out;
    bool ok = true;
    std::string log = unpack_logged(cut, out, ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(contains(log, "(lzham_lib_decompress failed with status ")) << log;
    EXPECT_TRUE(contains(log, "    " + std::to_string(cut.count) + " " + std::to_string(n) + "))\n")) << log;

    // A damaged byte inside the coded data.
    jxlist<uint8> damaged = packed;
    damaged.items[packed.count / 2] ^= 0x5a;
    log = unpack_logged(damaged, out, ok);
    if (!ok)
        EXPECT_TRUE(contains(log, "ERROR:  (lzham_lib_decompress failed with status ")) << log;
    else
        EXPECT_EQ(out.count, n);  // damage LZHAM cannot see still gives the full length
}

TEST(compress_buffer, a_claim_far_beyond_the_stream_costs_only_what_the_stream_holds)
{
    // The header claims the most its stream could ever unpack to (several
    // GB here): the stream's own bytes are unpacked, and then the buffer
    // fails as short, without the claim ever being written.
    const bytes input = text_input(uint64(1) << 20, 3);
    jxlist<uint8> packed = lzham_packed(input);
    const uint64 stream = packed.count - kLzhamHeaderSize;
    const uint64 claim = stream * kLzhamMaxExpansion;
    ASSERT_GT(claim, uint64(4) << 30);
    put<uint64>(packed, 8, claim);
    jxlist<uint8> out;
    bool ok = true;
    std::string log = unpack_logged(packed, out, ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(contains(log, "ERROR:  (lzham_lib_decompress failed with status 3 (")) << log;
    EXPECT_TRUE(contains(log, " " + std::to_string(claim) + "))\n")) << log;
    EXPECT_EQ(to_bytes(out), input);

    // A damaged stream under such a claim fails at once.
    jxlist<uint8> noise = to_list(noise_input(packed.count, 11));
    std::memcpy(noise.items, packed.items, kLzhamHeaderSize + 2);  // header and zlib framing
    log = unpack_logged(noise, out, ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(contains(log, "ERROR:  (lzham_lib_decompress failed with status ")) << log;
    EXPECT_LT(out.count, uint64(1) << 24);
}

TEST(compress_buffer, lzham_output_outgrows_its_first_room_only_as_the_stream_fills_it)
{
    // Matches cross the end of a room in text; noise is stored in raw blocks.
    for (const bytes& data : {text_input(200000, 5), noise_input(200000, 5)}) {
        const jxlist<uint8> packed = lzham_packed(data);
        for (const uint64 room : {uint64(0), uint64(1), uint64(4096), uint64(65536), uint64(199999),
                                  uint64(200000), uint64(1) << 30}) {
            SCOPED_TRACE(room);
            jxlist<uint8> out;
            bool ok = false;
            const std::string log = logged([&] { ok = jxuncompress_lzham_from_room(packed, out, room); });
            EXPECT_TRUE(ok) << log;
            EXPECT_EQ(to_bytes(out), data);
        }
    }
    const bytes input = text_input(200000, 5);
    const jxlist<uint8> packed = lzham_packed(input);

    // A claim one byte short or long still fails, whatever the first room.
    for (const uint64 claim : {uint64(input.size()) - 1, uint64(input.size()) + 1}) {
        SCOPED_TRACE(claim);
        jxlist<uint8> broken = packed;
        put<uint64>(broken, 8, claim);
        jxlist<uint8> out;
        bool ok = true;
        const std::string log = logged([&] { ok = jxuncompress_lzham_from_room(broken, out, 4096); });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(contains(log, "ERROR:  (lzham_lib_decompress failed with status ")) << log;
    }

    // No LZHAM header: nothing to unpack here.
    jxlist<uint8> out;
    EXPECT_FALSE(jxuncompress_lzham_from_room(zlib_packed(input), out, 4096));
}

TEST(compress_buffer, inflate_failures_show_miniz_status_numbers)
{
    const bytes input = text_input(5000, 2);
    const jxlist<uint8> packed = zlib_packed(input);

    jxlist<uint8> bad_check = packed;
    bad_check.items[bad_check.count - 1] ^= 0xff;  // Adler-32 trailer

    jxlist<uint8> cut;
    cut.AppendRange(packed.items, packed.count - 8);

    jxlist<uint8> bad_header = packed;
    bad_header.items[0] = 0x79;  // method 9

    jxlist<uint8> bad_block = packed;
    bad_block.items[2] |= 0x06;  // block type 3 (reserved)

    struct Case { const char* what; const jxlist<uint8>* in; int status; };
    const Case kCases[] = {
        { "Adler-32 mismatch",  &bad_check,  -2 },
        { "truncated stream",   &cut,        -4 },
        { "bad zlib header",    &bad_header, -1 },
        { "reserved block",     &bad_block,  -1 },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        jxlist<uint8> out;
        bool ok = true;
        const std::string log = unpack_logged(*c.in, out, ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(contains(log, "ERROR:  tinfl_decompress() failed with status " + std::to_string(c.status) + "!\n"))
            << log;
    }
}

// ---------------------------------------------------------------------------
// The pool under contention

TEST(compress_buffer, seventeen_threads_unpack_at_once)
{
    constexpr int kThreads = 17;
    std::vector<bytes> inputs;
    std::vector<jxlist<uint8>> packed;
    for (int t = 0; t < kThreads; ++t) {
        inputs.push_back(text_input(4000 + 500 * t, t + 20));
        packed.push_back(lzham_packed(inputs.back(), t % 4));
    }

    std::latch start(kThreads);
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < 4; ++round) {
                jxlist<uint8> out;
                if (jxuncompress_buffer(packed[t], out, 0, 0) && to_bytes(out) == inputs[t])
                    good.fetch_add(1);
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(good.load(), kThreads * 4);
}

TEST(compress_buffer, a_caller_waits_while_all_states_are_busy)
{
    const bytes input = text_input(3000, 30);
    const jxlist<uint8> packed = lzham_packed(input);

    jxdecompressor_pool& pool = jxdecompressor_pool::Get();
    uint32 claimed[jxdecompressor_pool::kStates];
    for (uint32& index : claimed)
        index = pool.Claim();
    const uint64 scans = pool.BusyScans();

    std::atomic<bool> done{false};
    bool ok = false;
    jxlist<uint8> out;
    std::thread seventeenth([&] {
        ok = jxuncompress_buffer(packed, out, 0, 0);
        done = true;
    });
    // The seventeenth caller finds every state busy and keeps scanning.
    while (pool.BusyScans() == scans)
        std::this_thread::yield();
    EXPECT_FALSE(done.load());

    pool.Release(claimed[5]);
    seventeenth.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(to_bytes(out), input);
    for (uint32 index : claimed) {
        if (index != claimed[5])
            pool.Release(index);
    }
}

TEST(compress_buffer, crc32_matches_the_standard_values)
{
    const char kCheck[] = "123456789";
    EXPECT_EQ(jxcrc32(reinterpret_cast<const uint8*>(kCheck), 9), 0xcbf43926u);
    EXPECT_EQ(jxcrc32(nullptr, 0), 0u);
    const uint8 one = 'a';
    EXPECT_EQ(jxcrc32(&one, 1), 0xe8b7be43u);
}

TEST(compress_buffer, crc32_of_large_buffers_is_the_one_pass_sum_on_any_budget)
{
    // Large buffers are summed in pieces on the worker threads: sizes around
    // the pieces' edges give the sum zlib computes in one pass.
    constexpr uint64 kMiB = uint64(1) << 20;
    const uint64 kSizes[] = {8 * kMiB - 1, 8 * kMiB, 8 * kMiB + 1, 13 * kMiB + 5};
    const bytes data = noise_input(kSizes[3]);
    for (uint64 size : kSizes) {
        SCOPED_TRACE(size);
        const uint32 want = uint32(crc32_z(crc32(0L, Z_NULL, 0), data.data(), size));
        for (uint32 cores : {1u, 4u}) {
            const jxsysthread_scoped_core_budget budget(cores);
            EXPECT_EQ(jxcrc32(data.data(), size), want) << cores << " cores";
        }
    }
}

}  // namespace
