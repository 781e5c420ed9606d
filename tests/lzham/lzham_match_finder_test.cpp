// The encoder's match finder with hash rows: the matches it reports are real,
// a long match far back is found through the rows, also after the window
// has slid, and a range searched in slices gives exactly the matches of the
// search position after position.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "jx/lzham/lzham_match_finder.h"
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

TEST(lzham_match_finder, slices_give_the_matches_of_the_search_position_after_position)
{
    // Texture-like blocks, then text repeating near and far: the rows, the
    // 3-byte and the 2-byte table all contribute.
    Bytes w = bc1_like(120000, 5);
    const std::string text = "fuel 12.5 kg, altitude 3400 ft, heading 270, runway 09L; ";
    for (uint32_t i = 0; w.size() < 190000; ++i)
    {
        w.insert(w.end(), text.begin() + i % 7, text.end());
        w.push_back(uint8_t('0' + i % 10));
    }
    const uint32_t n = uint32_t(w.size());
    w.resize(n + lzham::kWindowPad, 0);
    constexpr uint32_t kFar = (1u << 21) - 1;
    constexpr uint32_t kNice = 80;
    constexpr uint32_t kMaxSlices = 7;
    for (const uint32_t slices : {1u, 2u, 3u, kMaxSlices})
    {
        SCOPED_TRACE(slices);
        lzham::MatchFinder serial, sliced;
        ASSERT_TRUE(serial.init(17, 16, 31, 256, 12));
        ASSERT_TRUE(sliced.init(17, 16, 31, 256, 12));
        serial.set_avail(n);
        sliced.set_avail(n);
        // Two ranges one after the other, as two blocks are searched.
        for (const uint32_t end : {70000u, n})
        {
            const uint32_t from = end == n ? 70000 : 0;
            const uint32_t to = end - 3;
            lzham::PodArray<lzham::Match> found;
            lzham::PodArray<uint32_t> found_at;
            ASSERT_TRUE(serial.find_all(w.data(), from, to, end, kFar, kNice, found, found_at));
            ASSERT_TRUE(found_at.push(uint32_t(found.size())));

            std::vector<uint64_t> near3(to - from), near2(to - from);
            std::vector<uint8_t> owner(to - from);
            lzham::PodArray<uint32_t> positions[kMaxSlices];
            lzham::PodArray<uint32_t>* handed[kMaxSlices];
            for (uint32_t k = 0; k < slices; ++k)
            {
                handed[k] = &positions[k];
            }
            sliced.step_near(w.data(), from, to, near2.data(), near3.data());
            // Handed out in two pieces, the later one first.
            const uint32_t mid = from + (to - from) / 3;
            ASSERT_TRUE(sliced.hand_out(w.data(), mid, to, slices, owner.data() + (mid - from), handed));
            ASSERT_TRUE(sliced.hand_out(w.data(), from, mid, slices, owner.data(), handed));
            for (uint32_t k = 0; k < slices; ++k)
            {
                std::sort(positions[k].data(), positions[k].data() + positions[k].size());
            }
            // Each slice's matches: per position with any, {position, count}
            // and then the matches.
            lzham::PodArray<lzham::Match> lists[kMaxSlices];
            for (uint32_t k = 0; k < slices; ++k)
            {
                ASSERT_TRUE(sliced.search_rows(w.data(), positions[k].data(), uint32_t(positions[k].size()), from, near2.data(), near3.data(), end,
                                               kFar, kNice, lists[k]));
            }
            uint32_t cursor[kMaxSlices] = {};
            for (uint32_t q = from; q < to; ++q)
            {
                const uint32_t i = q - from;
                const uint32_t k = owner[i];
                ASSERT_LT(k, slices);
                const lzham::Match* got = nullptr;
                uint32_t count = 0;
                if (cursor[k] < lists[k].size() && lists[k][cursor[k]].len == q)
                {
                    count = lists[k][cursor[k]].dist;
                    got = lists[k].data() + cursor[k] + 1;
                    cursor[k] += 1 + count;
                }
                const uint32_t want = found_at[i + 1] - found_at[i];
                ASSERT_EQ(count, want) << "at " << q;
                for (uint32_t j = 0; j < want; ++j)
                {
                    ASSERT_EQ(got[j].len, found[found_at[i] + j].len) << "at " << q;
                    ASSERT_EQ(got[j].dist, found[found_at[i] + j].dist) << "at " << q;
                }
            }
            for (uint32_t k = 0; k < slices; ++k)
            {
                EXPECT_EQ(cursor[k], lists[k].size()); // nothing left over
            }
        }
    }
}
