// texture_cache_test.cpp: counted texture handles and the process-wide
// cache: finding by name and format, uncached textures, entries leaving with
// their last handle, and many threads creating, sharing and releasing the
// same and different textures at once.
#include "jx/scene/texture_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace jx;

namespace {

string8 name8(const std::string& s) { return string8(jxstring_view(s.data(), s.size())); }

jxtexture create(const std::string& name, uint32 type, int32 w, int32 h, bool uncached = false,
                 int32 depth = 1, const jxlist<uint8>* data = nullptr, bool no_mipmaps = true) {
    return jxtexture_create(name8(name), type, 0, w, h, depth, data, no_mipmaps, 1, 0, 0, 0.0f, uncached);
}

uint64 entries_named(const std::string& name) {
    std::lock_guard<std::mutex> lock(jxtexture_cache::Mutex());
    uint64 n = 0;
    for (const jxtexture_cache_entry& e : jxtexture_cache::Entries())
        n += e.base_name == jxstring_view(name.data(), name.size()) ? 1 : 0;
    return n;
}

TEST(texture_cache, finds_by_lower_cased_name_and_format) {
    const uint64 before = jxtexture_cache::Count();
    {
        jxlist<uint8> bytes(64, uint8(3));
        jxtexture a = create("Cache_Stone", 12, 8, 8, false, 1, &bytes);
        jxtexture b = create("cache_stone", 12, 8, 8);
        EXPECT_EQ(a, b);
        EXPECT_EQ(a.UseCount(), 2);
        EXPECT_EQ(b.GetBaseName(), jxstring_view("cache_stone"));
        EXPECT_EQ(b.GetData().Count(), 64u);
        EXPECT_EQ(b.GetClampS(), 1u);
        EXPECT_EQ(b.GetClampT(), 0u);
        EXPECT_EQ(b.GetComponents(), 4u);
        EXPECT_EQ(jxtexture_cache::Count(), before + 1);

        // Any difference of format makes a new texture under the same name.
        jxtexture other_type = create("cache_stone", 10, 8, 8);
        jxtexture other_size = create("cache_stone", 12, 8, 4);
        EXPECT_NE(other_type, a);
        EXPECT_NE(other_size, a);

        // Uncached always makes a new one, which a later search also finds.
        jxtexture c = create("cache_stone", 12, 8, 8, true);
        EXPECT_NE(c, a);
        EXPECT_EQ(c->mipmapflag, 1);
        EXPECT_EQ(entries_named("cache_stone"), 4u);
        EXPECT_EQ(jxtexture_cache::Count(), before + 4);
    }
    EXPECT_EQ(entries_named("cache_stone"), 0u);
    EXPECT_EQ(jxtexture_cache::Count(), before);
}

TEST(texture_cache, entry_leaves_with_the_last_handle) {
    jxtexture a = create("cache_leaves", 2, 4, 4);
    jxtexture b = a;
    jxtexture c;
    c = b;
    EXPECT_EQ(a.UseCount(), 3);
    a.Reset();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(entries_named("cache_leaves"), 1u);
    b.Reset();
    EXPECT_EQ(entries_named("cache_leaves"), 1u);
    // A move assignment lets go of the target's old texture.
    jxtexture d = create("cache_other", 2, 4, 4);
    d = std::move(c);
    EXPECT_EQ(entries_named("cache_other"), 0u);
    EXPECT_EQ(entries_named("cache_leaves"), 1u);
    d.Reset();
    EXPECT_EQ(entries_named("cache_leaves"), 0u);
    // A later create makes a new texture.
    jxtexture e = create("cache_leaves", 2, 4, 4);
    EXPECT_EQ(e.UseCount(), 1);
}

TEST(texture_cache, create_adjusts_sizes_after_the_search) {
    jxtexture a = create("cache_flat", 2, 16, 0, false, 0);
    EXPECT_EQ(a.GetHeight(), 1);
    EXPECT_EQ(a->depth, 1);
    // The search compares the arguments with the stored sizes: height 0
    // never matches the stored 1.
    jxtexture b = create("cache_flat", 2, 16, 0, false, 0);
    EXPECT_NE(a, b);
    jxtexture c = create("cache_flat", 2, 16, 1, false, 1);
    EXPECT_TRUE(c == a || c == b);
}

TEST(texture_cache, mip_counts_of_created_textures) {
    struct Case { uint32 type; bool no_mipmaps; int32 want; };
    const Case kCases[] = {
        //  type  no_mipmaps  nummipmap
        {   12,   false,      9 },
        {   21,   false,      7 },
        {   12,   true,       1 },
    };
    for (const Case& c : kCases) {
        jxtexture t = create("cache_mips", c.type, 256, 256, true, 1, nullptr, c.no_mipmaps);
        EXPECT_EQ(t.GetMipmapCount(), c.want) << c.type;
        EXPECT_EQ(t.GetTypeCode(), c.type);
        EXPECT_EQ(t->type_name, jxstring_view(kTextureTypes[c.type].name));
    }
}

TEST(texture_cache, register_enters_without_search) {
    jxtexturevalue v1(0, 0, 0, 1.0f, 0, 0.0f, jxpath(jxstring_view("reg/cache_reg.ttx")));
    jxtexturevalue v2(0, 0, 0, 1.0f, 0, 0.0f, jxpath(jxstring_view("reg/cache_reg.ttx")));
    jxtexture a = jxtexture_register(std::move(v1));
    jxtexture b = jxtexture_register(std::move(v2));
    EXPECT_NE(a, b);
    EXPECT_EQ(jxtexture_cache::CountPath(jxpath(jxstring_view("reg/cache_reg.ttx"))), 2u);
    EXPECT_EQ(a.GetBaseName(), jxstring_view("cache_reg"));
    // A registered texture is found by name and format like a created one.
    jxtexture c = create("cache_reg", 2, 0, 0, false, 0);
    EXPECT_EQ(c, a);
}

// Threads create, copy and drop textures of a few shared names and of names
// of their own. Under the sanitizers this shows that no search touches a
// texture being destroyed and that every entry leaves with its texture.
TEST(texture_cache, threads_share_and_release_textures) {
    const uint64 before = jxtexture_cache::Count();
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &mismatches] {
            std::vector<jxtexture> held;
            for (int i = 0; i < kRounds; ++i) {
                const bool shared = (i % 3) != 0;
                const std::string name = shared ? "cache_shared" + std::to_string(i % 4)
                                                : "cache_own" + std::to_string(t) + "_" + std::to_string(i % 5);
                const int32 side = 4 << (i % 2);
                jxtexture tex = create(name, 2, side, side);
                if (tex.GetWidth() != side || tex.GetBaseName() != jxstring_view(name.data(), name.size()))
                    ++mismatches;
                if (i % 2 == 0)
                    held.push_back(tex);                 // share a reference for a while
                if (held.size() > 6)
                    held.erase(held.begin() + (i % held.size()));
                if (i % 7 == 0) {
                    jxtexture copy = tex;
                    tex = copy;                          // self-share, then drop both
                    copy.Reset();
                }
                if (i % 11 == 0)
                    held.clear();
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(jxtexture_cache::Count(), before);
}

// Every live texture is found once per name while several threads race to
// create it: at most one texture per name and format survives in the cache
// at a time.
TEST(texture_cache, racing_creates_of_one_name_share_one_texture) {
    constexpr int kThreads = 8;
    std::vector<jxtexture> got(kThreads);
    jxtexture keep = create("cache_race", 10, 16, 16);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &got] { got[t] = create("CACHE_race", 10, 16, 16); });
    for (std::thread& th : threads)
        th.join();
    for (const jxtexture& g : got)
        EXPECT_EQ(g, keep);
    EXPECT_EQ(keep.UseCount(), kThreads + 1);
}

}  // namespace
