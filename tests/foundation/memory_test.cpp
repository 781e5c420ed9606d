#include "jx/foundation/memory.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "jx/foundation/list.h"
#include "jx/foundation/log.h"
#include "log_test_support.h"
#include "jx/foundation/path.h"
#include "jx/foundation/work_note.h"
#include "jx/foundation/work_threads.h"

using namespace jx;

TEST(jxsysmemory, zero_fill_allocation_and_reallocation_keep_contents)
{
    auto* block = static_cast<uint8*>(jxsysmemory::Allocate(100, 0, nullptr, true));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(block[i], 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    std::memset(block, 0x5a, 100);
    block = static_cast<uint8*>(jxsysmemory::Reallocate(block, 5000));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(block[i], 0x5a);
    block = static_cast<uint8*>(jxsysmemory::Reallocate(block, 0));  // still a block
    EXPECT_NE(block, nullptr);
    jxsysmemory::Free(block);
    jxsysmemory::Free(nullptr);
}

TEST(jxsysmemory, reallocate_of_null_allocates)
{
    void* block = jxsysmemory::Reallocate(nullptr, 32);
    ASSERT_NE(block, nullptr);
    jxsysmemory::Free(block);
}

TEST(jxallocator, allocate_and_free_clear_the_block)
{
    jxmemory_block block = jxglobal_allocator.Allocate(64, 16, true, "lz_allocator");
    ASSERT_NE(block.data, nullptr);
    EXPECT_EQ(block.data, block.base);
    EXPECT_EQ(block.size, 64u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data) % 16, 0u);
    EXPECT_EQ(static_cast<uint8*>(block.data)[63], 0);
    jxglobal_allocator.Free(block);
    EXPECT_EQ(block.data, nullptr);
    EXPECT_EQ(block.base, nullptr);
    EXPECT_EQ(block.size, 0u);

    // A block with null data is left alone.
    jxmemory_block odd;
    odd.size = 7;
    jxglobal_allocator.Free(odd);
    EXPECT_EQ(odd.size, 7u);
}

TEST(jxsysmemory, array_sizes_beyond_64_bits_end_the_process)
{
    EXPECT_EQ(jxsysmemory::ArrayBytes(3, 8), 24u);
    EXPECT_EQ(jxsysmemory::ArrayBytes(0, 8), 0u);
    EXPECT_DEATH(jxsysmemory::ArrayBytes(uint64(1) << 62, 8), "out of memory");
}

// A request the heap refuses: the fallible operations give null and note the
// size in the work of the thread (and of every worker running its loops);
// the infallible ones stop the process.

TEST(jxsysmemory, refused_requests_give_null_and_are_noted_in_the_threads_work)
{
    const jxsysmemory_request_limit limit(1 << 20);
    const jxwork_note note(jxpath(jxstring_view("in/photo.png")));
    EXPECT_EQ(note.Refused(), 0u);

    void* small = jxsysmemory::TryAllocate(1000, true);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(note.Refused(), 0u);
    EXPECT_EQ(jxsysmemory::TryAllocate((1 << 20) + 1), nullptr);
    EXPECT_EQ(note.Refused(), (1u << 20) + 1);

    // A refused reallocation leaves the block as it was.
    static_cast<uint8*>(small)[999] = 7;
    EXPECT_EQ(jxsysmemory::TryReallocate(small, 3 << 20), nullptr);
    EXPECT_EQ(note.Refused(), 3u << 20);
    EXPECT_EQ(static_cast<uint8*>(small)[999], 7);
    jxsysmemory::Free(small);
}

TEST(jxsysmemory, workers_note_refusals_in_the_work_of_the_loops_starter)
{
    const jxsysthread_scoped_core_budget cores(4);
    const jxsysmemory_request_limit limit(1 << 20);
    const jxwork_note note(jxpath(jxstring_view("in/photo.png")));
    std::atomic<uint32> named{0};
    jxsysthread_workers::ForEach(64, 0, [&](uint64 i) {
        const jxmemory_work* work = jxsysmemory::Work();
        named += work != nullptr && std::strcmp(work->name, "in/photo.png") == 0;
        if (i == 40) {
            EXPECT_EQ(jxsysmemory::TryAllocate(5 << 20), nullptr);
        }
    });
    EXPECT_EQ(named.load(), 64u);
    EXPECT_EQ(note.Refused(), 5u << 20);
    EXPECT_EQ(jxsysmemory::Work(), &note.Work());
}

TEST(jxsysmemory, work_notes_nest_and_give_way_to_the_earlier_one)
{
    EXPECT_EQ(jxsysmemory::Work(), nullptr);
    {
        const jxwork_note outer(jxpath(jxstring_view("a.png")));
        {
            const jxwork_note inner(jxpath(jxstring_view("b.png")));
            EXPECT_STREQ(jxsysmemory::Work()->name, "b.png");
        }
        EXPECT_STREQ(jxsysmemory::Work()->name, "a.png");
    }
    EXPECT_EQ(jxsysmemory::Work(), nullptr);
}

TEST(jxlist, try_reserve_refused_keeps_the_list)
{
    const jxsysmemory_request_limit limit(1 << 20);
    jxlist<uint32> list(10, 5);
    EXPECT_TRUE(list.TryReserve(100));
    EXPECT_EQ(list.Capacity(), 100u);
    EXPECT_FALSE(list.TryReserve(1 << 20));  // 4 MiB of elements
    EXPECT_FALSE(list.TryReserve(~uint64(0) / 2));  // beyond 64 bits of bytes
    EXPECT_EQ(list.Capacity(), 100u);
    ASSERT_EQ(list.Count(), 10u);
    EXPECT_EQ(list[9], 5u);

    jxlist<jxlist<uint8>> owning;
    owning.Append(jxlist<uint8>(3, 1));
    EXPECT_FALSE(owning.TryReserve(1 << 20));
    ASSERT_EQ(owning.Count(), 1u);
    EXPECT_EQ(owning[0].Count(), 3u);
}

// The stop of an exhausted heap: the line on standard error and, as an error
// line, in jx.log, naming the file the thread works on; then exit code 3.
TEST(jxsysmemory, an_exhausted_heap_stops_with_the_line_in_the_log_naming_the_file)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path folder = jxtest::child_folder("memory_stop");
    EXPECT_EXIT(
        {
            jxtest::start_child_log(folder);
            jxlog_info("test", "converting 1 image files in parallel\n");
            const jxsysmemory_request_limit limit(1 << 20);
            const jxwork_note note(jxpath(jxstring_view("in/photo.png")));
            jxlist<uint8> bytes;
            bytes.Reserve(33704540);
            std::exit(0);
        },
        testing::ExitedWithCode(kOutOfMemoryExitCode),
        "jxsysmemory: out of memory \\(33704540 bytes requested\\) while converting 'in/photo.png'");
    std::ifstream in(folder / "jx.log", std::ios::binary);
    const std::string log(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(log.find("converting 1 image files in parallel\n"), std::string::npos) << log;
    EXPECT_NE(log.find(":   ERROR:  jxsysmemory: out of memory (33704540 bytes requested) while converting "
                       "'in/photo.png'\n"),
              std::string::npos)
        << log;
    std::filesystem::remove_all(folder);
}

// The C++ run time's std::bad_alloc that nothing catches (at start-up, on the
// main thread, in a thread's own code) ends as an exhausted heap does: the
// line on standard error and in jx.log, naming the thread's file, and exit
// code 3; never an abort. One that no refused request threw (only a library
// throws one so) gives no size.
TEST(jxsysmemory, a_bad_alloc_nothing_catches_stops_as_an_exhausted_heap)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path folder = jxtest::child_folder("memory_bad_alloc");
    EXPECT_EXIT(
        {
            jxtest::start_child_log(folder);
            std::thread worker([] {
                const jxwork_note note(jxpath(jxstring_view("in/photo.png")));
                throw std::bad_alloc();
            });
            worker.join();
            std::exit(0);
        },
        testing::ExitedWithCode(kOutOfMemoryExitCode),
        "jxsysmemory: out of memory \\(a request of unknown size\\) while converting 'in/photo.png'");
    std::ifstream in(folder / "jx.log", std::ios::binary);
    const std::string log(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(log.find(":   ERROR:  jxsysmemory: out of memory (a request of unknown size) while converting "
                       "'in/photo.png'\n"),
              std::string::npos)
        << log;
    std::filesystem::remove_all(folder);

    // Any other exception nothing catches ends as it always did.
    EXPECT_DEATH(
        {
            std::thread worker([] { throw std::runtime_error("not memory"); });
            worker.join();
        },
        "terminate called after throwing an instance of 'std::runtime_error'");
}

// operator new that the heap refuses throws std::bad_alloc, as the standard
// says, having noted the size: in the thread's work, so a conversion that
// catches it can say memory was at fault, and for the stop when nothing
// catches it. (The sanitizers keep their own operator new, which reports a
// refusal and ends the process itself.)
TEST(jxsysmemory, refused_operator_new_notes_its_size_then_throws)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's operator new is in use";
#else
    const uint64 huge = uint64(1) << 60;  // no heap grants this
    {
        const jxwork_note note(jxpath(jxstring_view("in/photo.png")));
        bool thrown = false;
        try {
            void* block = ::operator new(huge);
            ::operator delete(block);
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
        EXPECT_TRUE(thrown);
        EXPECT_EQ(note.Refused(), huge);
        EXPECT_EQ(jxsysmemory::RefusedRequest(), huge);
    }
    {
        // A nothrow request's caller does without (as a sort without its
        // buffer): nothing is noted.
        const jxwork_note note(jxpath(jxstring_view("in/photo.png")));
        EXPECT_EQ(::operator new(huge + 1, std::nothrow), nullptr);
        EXPECT_EQ(::operator new[](huge + 1, std::align_val_t(64), std::nothrow), nullptr);
        EXPECT_EQ(note.Refused(), 0u);
        EXPECT_EQ(jxsysmemory::RefusedRequest(), huge);
    }
    // Aligned and plain blocks still come and go.
    void* aligned = ::operator new(100, std::align_val_t(256));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 256, 0u);
    ::operator delete(aligned, std::align_val_t(256));
    std::vector<std::string> words(1000, std::string(100, 'x'));
    EXPECT_EQ(words.back().size(), 100u);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // On a thread of its own, as the death test catches what its
            // statement throws.
            std::thread worker([huge] {
                std::vector<char> bytes;
                bytes.reserve(huge);
            });
            worker.join();
            std::exit(0);
        },
        testing::ExitedWithCode(kOutOfMemoryExitCode),
        "jxsysmemory: out of memory \\(1152921504606846976 bytes requested\\)");
#endif
}
