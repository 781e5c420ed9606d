#include "jx/foundation/error_tally.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace jx;

namespace {

// A tally counts the errors its own thread raises, through either form of
// counter, and none that another thread raises on the same counter.
TEST(error_tally, counts_the_errors_of_its_own_thread_only)
{
    std::atomic<uint32> counter{0};
    uint32 word = 10;
    const jxerror_tally tally;
    EXPECT_EQ(tally.Count(), 0u);
    EXPECT_EQ(jxcount_error(counter), 1u);  // the value this increment produced
    EXPECT_EQ(jxcount_error(word), 11u);
    EXPECT_EQ(tally.Count(), 2u);

    std::thread other([&] {
        const jxerror_tally theirs;
        for (int i = 0; i < 3; ++i)
            jxcount_error(counter);
        EXPECT_EQ(theirs.Count(), 3u);
    });
    other.join();
    EXPECT_EQ(counter.load(), 4u);
    EXPECT_EQ(tally.Count(), 2u);

    // A tally made later starts from nothing.
    const jxerror_tally later;
    EXPECT_EQ(later.Count(), 0u);
    jxcount_error(counter);
    EXPECT_EQ(later.Count(), 1u);
    EXPECT_EQ(tally.Count(), 3u);
}

}  // namespace
