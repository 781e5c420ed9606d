// The encoder on helper threads: the same stream whatever the helper-thread
// setting, at every level, also for blocks parsed whole in the middle of a
// stream and around flushes; never more threads than the setting allows,
// none for a small input; running out of memory on any thread fails the
// stream cleanly, and a helper's part that cannot be made, or a helper that
// cannot be started, leaves its work to the others; the setting's range and
// what -1 means.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <string>
#include <vector>

#include "jx/lzham/lzham.h"
#include "lzham_test_util.h"

using namespace lzham_test;

namespace
{

// Texture-like, text, random and runs, each spanning the stream's first
// block (which the encoder never splits) and at least one whole block after
// it, which it parses in segments.
struct Input
{
    const char* name;
    Bytes data;
};

std::vector<Input> make_inputs()
{
    std::vector<Input> v;
    v.push_back({"bc1", bc1_like(560000, 11)});
    Bytes text;
    const char* const kWords[] = {"vector", "altitude", "heading", "runway", "beacon", "tower", "approach", "clearance"};
    for (uint32_t i = 0; text.size() < 540000; ++i)
    {
        const std::string w = std::string(kWords[(i * 7 + i / 13) % 8]) + (i % 5 == 0 ? "." : " ") + std::to_string(i * 31 % 977) + " ";
        text.insert(text.end(), w.begin(), w.end());
    }
    v.push_back({"text", text});
    v.push_back({"random", random_bytes(530000, 3)});
    Bytes runs;
    for (uint32_t i = 0; runs.size() < 550000; ++i)
    {
        runs.insert(runs.end(), 1 + (i * 37) % 300, uint8_t(i % 5 == 0 ? i : i % 3));
    }
    v.push_back({"runs", runs});
    return v;
}

} // namespace

TEST(lzham_threads, every_helper_count_writes_the_same_stream_at_every_level)
{
    struct Case
    {
        uint32_t level, dict_log2;
    };
    // Dictionary 2^21 cuts blocks of 256 KiB, 2^22 of 512 KiB, 2^19 of 64 KiB,
    // 2^16 of 8 KiB (each parsed whole).
    const Case kCases[] = {{0, 21}, {1, 21}, {2, 21}, {3, 21}, {4, 21}, {4, 22}, {4, 19}, {4, 16}};
    for (const Input& in : make_inputs())
    {
        for (const Case& c : kCases)
        {
            SCOPED_TRACE(std::string(in.name) + " level " + std::to_string(c.level) + " dict " + std::to_string(c.dict_log2));
            Bytes first;
            for (const int32_t helpers : {0, 1, 3, 7})
            {
                SCOPED_TRACE(helpers);
                Bytes stream, out;
                ASSERT_EQ(encode(in.data, c.level, c.dict_log2, stream, helpers), LZHAM_COMP_STATUS_SUCCESS);
                if (helpers == 0)
                {
                    size_t produced = 0;
                    ASSERT_EQ(decode(stream, in.data.size(), c.dict_log2, out, &produced), LZHAM_DECOMP_STATUS_SUCCESS);
                    ASSERT_EQ(produced, in.data.size());
                    ASSERT_TRUE(out == in.data);
                    first = stream;
                }
                else
                {
                    ASSERT_TRUE(stream == first) << stream.size() << " bytes, with no helper " << first.size();
                }
            }
        }
    }
}

TEST(lzham_threads, many_helper_counts_write_the_same_stream)
{
    // More helpers than segments in a block, than slices in a segment's
    // positions, up to the most allowed.
    Bytes in = bc1_like(700000, 6);
    in.resize(700000);
    Bytes first;
    ASSERT_EQ(encode(in, 4, 21, first, 0), LZHAM_COMP_STATUS_SUCCESS);
    for (const int32_t helpers : {2, 4, 5, 6, 8, 12, 16, 33, int32_t(LZHAM_MAX_HELPER_THREADS)})
    {
        SCOPED_TRACE(helpers);
        Bytes stream;
        ASSERT_EQ(encode(in, 4, 21, stream, helpers), LZHAM_COMP_STATUS_SUCCESS);
        EXPECT_TRUE(stream == first) << stream.size() << " bytes, with no helper " << first.size();
    }
}

TEST(lzham_threads, blocks_parsed_whole_and_flushes_give_the_same_stream_with_any_helpers)
{
    // Random bytes first: the first block is written raw, so the models
    // are still fresh for the next, which is parsed whole while the
    // helpers find the matches of the blocks after it. Then flushes cut
    // blocks short and restart the models.
    Bytes noisy = random_bytes(70000, 8);
    const Bytes texture = bc1_like(900000, 12);
    noisy.insert(noisy.end(), texture.begin(), texture.end());
    struct Case
    {
        const char* name;
        lzham_flush_t flush; // between the two halves
    };
    const Case kCases[] = {
        {"no flush", LZHAM_NO_FLUSH},
        {"sync flush", LZHAM_SYNC_FLUSH},
        {"full flush", LZHAM_FULL_FLUSH},
        {"table flush", LZHAM_TABLE_FLUSH},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Bytes first;
        for (const int32_t helpers : {0, 2, 7})
        {
            SCOPED_TRACE(helpers);
            const lzham_compress_params p = comp_params(21, 4, helpers);
            lzham_compress_state_ptr s = lzham_lib_compress_init(&p);
            ASSERT_NE(s, nullptr);
            Bytes stream, room(1 << 20);
            const size_t half = noisy.size() / 2 + 12345;
            for (const lzham_flush_t flush : {c.flush, LZHAM_FINISH})
            {
                const size_t from = flush == LZHAM_FINISH ? half : 0;
                const size_t to = flush == LZHAM_FINISH ? noisy.size() : half;
                size_t pos = from;
                lzham_compress_status_t st = LZHAM_COMP_STATUS_NOT_FINISHED;
                do
                {
                    size_t n = to - pos;
                    size_t o = room.size();
                    st = lzham_lib_compress2(s, noisy.data() + pos, &n, room.data(), &o, flush);
                    pos += n;
                    stream.insert(stream.end(), room.begin(), room.begin() + o);
                } while (st == LZHAM_COMP_STATUS_NOT_FINISHED || st == LZHAM_COMP_STATUS_HAS_MORE_OUTPUT);
                ASSERT_EQ(pos, to);
                ASSERT_EQ(st, flush == LZHAM_FINISH ? LZHAM_COMP_STATUS_SUCCESS : LZHAM_COMP_STATUS_NEEDS_MORE_INPUT);
            }
            lzham_lib_compress_deinit(s);
            if (helpers == 0)
            {
                // Decoded in pieces, through any sync block.
                Bytes out;
                ASSERT_EQ(decode_buffered(stream, 21, room.size(), out), LZHAM_DECOMP_STATUS_SUCCESS);
                ASSERT_TRUE(out == noisy);
                first = stream;
            }
            else
            {
                EXPECT_TRUE(stream == first) << stream.size() << " bytes, with no helper " << first.size();
            }
        }
    }
}

TEST(lzham_threads, input_in_pieces_gives_the_same_stream_as_in_one_call)
{
    // Odd pieces with no flush into a tiny output room: blocks start in
    // different calls, and the window slides.
    Bytes in = bc1_like(1200000, 4);
    in.resize(1200000);
    const lzham_compress_params p = comp_params(20, 4, 3);
    Bytes whole, pieces;
    ASSERT_EQ(encode(in, 4, 20, whole, 0), LZHAM_COMP_STATUS_SUCCESS);
    lzham_compress_state_ptr s = lzham_lib_compress_init(&p);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(encode_in_pieces(s, in, 77777, 4099, pieces), LZHAM_COMP_STATUS_SUCCESS);
    lzham_lib_compress_deinit(s);
    EXPECT_TRUE(pieces == whole);
}

TEST(lzham_threads, never_more_threads_than_the_setting_and_none_for_a_small_input)
{
    struct Case
    {
        const char* what;
        size_t size;
        int32_t helpers;
        bool some; // helpers expected at all
    };
    const Case kCases[] = {
        {"small input, 7 helpers allowed", 30000, 7, false},
        {"no helper allowed", 600000, 0, false},
        {"one helper", 600000, 1, true},
        {"three helpers", 600000, 3, true},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        Bytes in = bc1_like(c.size, 9);
        in.resize(c.size);
        CountingAllocator a;
        a.watch_threads = true;
        const uint32_t before = thread_count();
        ASSERT_GT(before, 0u);
        Bytes stream;
        {
            ScopedHooks hooks(a);
            ASSERT_EQ(encode(in, 4, 21, stream, c.helpers), LZHAM_COMP_STATUS_SUCCESS);
        }
        EXPECT_LE(a.most_threads.load(), before + uint32_t(c.helpers));
        if (c.some)
        {
            EXPECT_GT(a.most_threads.load(), before);
        }
        else
        {
            EXPECT_EQ(a.most_threads.load(), before);
        }
        EXPECT_EQ(thread_count(), before); // all joined
        EXPECT_EQ(a.live.load(), 0);
    }
}

TEST(lzham_threads, helpers_that_cannot_start_leave_their_share_to_the_others)
{
    // Starts refused from the first, after one of three, after two of seven:
    // the calling thread and the helpers that did start write the stream of
    // the calling thread alone. The same state then writes it again with
    // every start allowed: refused helpers are asked for again.
    struct Case
    {
        int32_t helpers;
        uint32_t allowed; // starts let through
    };
    const Case kCases[] = {{3, 0}, {3, 1}, {7, 2}};
    const Bytes in = bc1_like(600000, 5);
    Bytes alone;
    ASSERT_EQ(encode(in, 4, 21, alone, 0), LZHAM_COMP_STATUS_SUCCESS);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::to_string(c.helpers) + " helpers, " + std::to_string(c.allowed) + " allowed");
        const lzham_compress_params p = comp_params(21, 4, c.helpers);
        lzham_compress_state_ptr s = lzham_lib_compress_init(&p);
        ASSERT_NE(s, nullptr);
        CountingAllocator a;
        a.watch_threads = true;
        const uint32_t before = thread_count();
        Bytes stream;
        {
            ScopedThreadStarts starts(c.allowed);
            ScopedHooks hooks(a);
            ASSERT_EQ(encode_in_pieces(s, in, in.size(), 65536, stream), LZHAM_COMP_STATUS_SUCCESS);
            EXPECT_GT(starts.asked.load(), c.allowed); // a start was refused
        }
        EXPECT_LE(a.most_threads.load(), before + c.allowed);
        EXPECT_TRUE(stream == alone) << stream.size() << " bytes, alone " << alone.size();

        ScopedThreadStarts starts;
        ASSERT_EQ(lzham_lib_compress_reinit(s), s);
        ASSERT_EQ(encode_in_pieces(s, in, in.size(), 65536, stream), LZHAM_COMP_STATUS_SUCCESS);
        EXPECT_EQ(starts.asked.load(), uint32_t(c.helpers) - c.allowed);
        EXPECT_TRUE(stream == alone);
        lzham_lib_compress_deinit(s);
        EXPECT_EQ(thread_count(), before); // all joined
    }
}

TEST(lzham_threads, the_default_setting_starts_one_helper_fewer_than_the_cpus_of_the_affinity_mask)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    const Bytes in = bc1_like(600000, 7);
    Bytes alone;
    ASSERT_EQ(encode(in, 4, 21, alone, 0), LZHAM_COMP_STATUS_SUCCESS);
    for (const uint32_t cpus : {1u, 2u, 3u})
    {
        // The first cpus CPUs of the mask, when it has them.
        cpu_set_t some;
        CPU_ZERO(&some);
        uint32_t taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu)
        {
            if (CPU_ISSET(cpu, &all))
            {
                CPU_SET(cpu, &some);
                ++taken;
            }
        }
        if (taken < cpus)
        {
            break;
        }
        SCOPED_TRACE(cpus);
        Bytes stream;
        ScopedThreadStarts starts;
        ASSERT_EQ(sched_setaffinity(0, sizeof(some), &some), 0);
        const lzham_compress_status_t st = encode(in, 4, 21, stream, -1);
        ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
        ASSERT_EQ(st, LZHAM_COMP_STATUS_SUCCESS);
        EXPECT_EQ(starts.asked.load(), cpus - 1);
        EXPECT_TRUE(stream == alone);
    }
}

TEST(lzham_threads, running_out_of_memory_on_any_thread_fails_the_stream_cleanly)
{
    const Bytes in = bc1_like(600000, 2);
    Bytes good;
    uint64_t total = 0;
    {
        CountingAllocator a;
        ScopedHooks hooks(a);
        ASSERT_EQ(encode(in, 4, 21, good, 3), LZHAM_COMP_STATUS_SUCCESS);
        total = a.calls.load();
    }
    ASSERT_GT(total, 20u);
    // The first refused allocation at points spread over the whole run.
    for (uint64_t i = 0; i < 16; ++i)
    {
        CountingAllocator a;
        a.fail_at = 1 + total * i / 16;
        SCOPED_TRACE(a.fail_at);
        Bytes stream;
        lzham_compress_status_t st;
        {
            ScopedHooks hooks(a);
            st = encode(in, 4, 21, stream, 3);
        }
        // A parser or slice that cannot be made leaves its work to the
        // others: the stream is then the same; anything else fails.
        if (st == LZHAM_COMP_STATUS_SUCCESS)
        {
            EXPECT_TRUE(stream == good);
        }
        else
        {
            EXPECT_TRUE(st == LZHAM_COMP_STATUS_FAILED || st == LZHAM_COMP_STATUS_INVALID_PARAMETER) << st;
        }
        EXPECT_EQ(a.live.load(), 0);
    }
}

TEST(lzham_threads, a_slice_that_cannot_be_made_leaves_the_run_to_the_calling_thread)
{
    // Up to the calling thread's slice of the matches, the first thing a
    // run with a helper asks for beyond what a run without one does, the
    // allocations are the same. That one refused (and only that one), the
    // calling thread encodes the run alone: the same stream.
    const Bytes in = bc1_like(600000, 2);
    Bytes good;
    std::vector<size_t> sizes[2];
    for (const int32_t helpers : {0, 1})
    {
        CountingAllocator a;
        a.record_sizes = true;
        Bytes stream;
        {
            ScopedHooks hooks(a);
            ASSERT_EQ(encode(in, 4, 21, stream, helpers), LZHAM_COMP_STATUS_SUCCESS);
        }
        sizes[helpers] = a.sizes;
        good = stream;
    }
    const size_t common = std::min(sizes[0].size(), sizes[1].size());
    size_t first = 0;
    while (first < common && sizes[0][first] == sizes[1][first])
    {
        ++first;
    }
    ASSERT_LT(first, common);
    CountingAllocator a;
    a.fail_at = first + 1;
    a.fail_once = true;
    Bytes stream;
    {
        ScopedHooks hooks(a);
        ASSERT_EQ(encode(in, 4, 21, stream, 1), LZHAM_COMP_STATUS_SUCCESS);
    }
    EXPECT_TRUE(stream == good);
    EXPECT_EQ(a.live.load(), 0);
}

TEST(lzham_threads, helper_thread_setting_range)
{
    struct Case
    {
        int32_t helpers;
        bool accepted;
    };
    const Case kCases[] = {
        {-2, false},
        {-1, true}, // one fewer than the CPUs the process may use
        {0, true},
        {LZHAM_MAX_HELPER_THREADS, true},
        {LZHAM_MAX_HELPER_THREADS + 1, false},
    };
    const Bytes in = bc1_like(300000, 1);
    Bytes reference;
    ASSERT_EQ(encode(in, 4, 21, reference, 0), LZHAM_COMP_STATUS_SUCCESS);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.helpers);
        const lzham_compress_params p = comp_params(21, 4, c.helpers);
        lzham_compress_state_ptr s = lzham_lib_compress_init(&p);
        EXPECT_EQ(s != nullptr, c.accepted);
        lzham_lib_compress_deinit(s);
        if (c.accepted)
        {
            Bytes stream;
            ASSERT_EQ(encode(in, 4, 21, stream, c.helpers), LZHAM_COMP_STATUS_SUCCESS);
            EXPECT_TRUE(stream == reference);
        }
    }
}
