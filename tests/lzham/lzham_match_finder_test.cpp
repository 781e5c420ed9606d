// The encoder's match finder with hash rows: the matches it reports are real,
// and a long match far back is found through the rows, also after the
// window has slid.
#include <gtest/gtest.h>

#include <algorithm>

#include "lzham_match_finder.h"
#include "lzham_test_util.h"

using namespace lzham_test;

namespace
{

constexpr uint32_t kSource = 68000;  // where the repeated stretch first lies
constexpr uint32_t kTarget = 200000; // where it comes again
constexpr uint32_t kStretch = 300;
constexpr uint32_t kSlideAt = 70000; // just after the source (which stays in the window)

// Random bytes; the stretch at kSource again at kTarget, and its first three
// bytes (then another) every 1000 bytes in between, so that the nearest
// 3-byte occurrence is never the source: only the rows lead there.
Bytes make_window()
{
    Bytes w = random_bytes(kTarget + 20000, 21);
    std::copy(w.begin() + kSource, w.begin() + kSource + kStretch, w.begin() + kTarget);
    for (uint32_t at = kSource + kStretch + 1000; at + 4 < kTarget; at += 1000)
    {
        std::copy(w.begin() + kSource, w.begin() + kSource + 3, w.begin() + at);
        w[at + 3] = uint8_t(w[kSource + 3] + 1);
    }
    w.resize(w.size() + lzham::kWindowPad, 0);
    return w;
}

void expect_real_matches(const Bytes& w, uint32_t pos, const lzham::Match* m, uint32_t n)
{
    uint32_t last = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        ASSERT_GT(m[i].len, last);
        ASSERT_LE(m[i].dist, pos);
        ASSERT_TRUE(std::equal(w.begin() + pos, w.begin() + pos + m[i].len, w.begin() + (pos - m[i].dist)));
        last = m[i].len;
    }
}

} // namespace

TEST(lzham_match_finder, rows_find_a_long_match_far_back_also_after_a_slide)
{
    for (const bool slide : {false, true})
    {
        SCOPED_TRACE(slide ? "slid" : "not slid");
        Bytes w = make_window();
        lzham::MatchFinder mf;
        ASSERT_TRUE(mf.init(17, 16, 24, 256, 14));
        mf.set_avail(uint32_t(w.size() - lzham::kWindowPad));
        uint32_t shift = 0;
        lzham::Match m[lzham::MatchFinder::kMaxMatches];
        for (uint32_t pos = 0; pos < kTarget; ++pos)
        {
            if (slide && pos == kSlideAt)
            {
                // The window drops its oldest slide_unit() bytes.
                shift = mf.slide_unit();
                ASSERT_LE(shift, kSlideAt);
                w.erase(w.begin(), w.begin() + shift);
                mf.slide(shift);
                mf.set_avail(uint32_t(w.size() - lzham::kWindowPad));
            }
            const uint32_t at = pos - shift;
            if (pos % 997 == 0)
            {
                const uint32_t n = mf.find(w.data(), at, 258, at, 64, m);
                expect_real_matches(w, at, m, n);
            }
            else
            {
                mf.insert(w.data(), at);
            }
        }
        const uint32_t at = kTarget - shift;
        const uint32_t n = mf.find(w.data(), at, 258, at, 64, m);
        expect_real_matches(w, at, m, n);
        ASSERT_GT(n, 0u);
        EXPECT_GE(m[n - 1].len, 64u);
        EXPECT_EQ(m[n - 1].dist, kTarget - kSource);
    }
}
