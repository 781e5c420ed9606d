// Golden outputs of the adjacency strip generator and of decimation on a
// table of generated meshes. Both are exact algorithms: every strip, every
// reduced mesh and every log line is fixed, so any change to how they are
// computed must leave these hashes as they are. The hashes were taken from
// the straightforward implementation before it was made faster.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "foundation/log_test_support.h"
#include "geometry/mesh_decimation.h"
#include "geometry/strip_generator.h"
#include "geometry/stripper.h"
#include "jx/foundation/string_view.h"

using namespace jx;

namespace {

struct golden_mesh {
    std::vector<vector3_float32> points;
    std::vector<uint32> triangles;
};

// How a generated grid is made. Quads are split along one diagonal or, with
// mixed_diagonals, along either at random; with flip_every, every
// flip_every-th quad is wound the other way; shuffled renumbers the vertices
// and reorders the triangles; wrapped closes the grid into a cylinder.
struct grid_shape {
    uint32 w = 2, h = 2;
    bool wrapped = false;
    bool shuffled = false;
    bool mixed_diagonals = false;
    uint32 flip_every = 0;
    float32 jitter = 0;
    uint32 seed = 0;
};

golden_mesh grid(const grid_shape& g)
{
    std::mt19937 rng(g.seed);
    std::uniform_real_distribution<float32> jitter(-g.jitter, g.jitter);
    std::vector<uint32> number(g.w * g.h);
    for (uint32 i = 0; i < number.size(); ++i)
        number[i] = i;
    if (g.shuffled)
        std::shuffle(number.begin(), number.end(), rng);
    golden_mesh m;
    m.points.resize(number.size());
    for (uint32 y = 0; y < g.h; ++y)
        for (uint32 x = 0; x < g.w; ++x) {
            vector3_float32& p = m.points[number[y * g.w + x]];
            if (g.wrapped) {
                const float64 a = 2 * 3.141592653589793 * x / g.w;
                p = {float32(5 * std::cos(a)), float32(5 * std::sin(a)), 0.7f * float32(y)};
            } else {
                p = {float32(x), float32(y), float32(std::sin(x * 0.3) * std::cos(y * 0.2))};
            }
            p.x += jitter(rng);
            p.y += jitter(rng);
            p.z += jitter(rng);
        }
    const uint32 columns = g.wrapped ? g.w : g.w - 1;
    uint32 quad = 0;
    for (uint32 y = 0; y + 1 < g.h; ++y)
        for (uint32 x = 0; x < columns; ++x, ++quad) {
            const uint32 a = number[y * g.w + x], b = number[y * g.w + (x + 1) % g.w];
            const uint32 c = number[(y + 1) * g.w + x], d = number[(y + 1) * g.w + (x + 1) % g.w];
            const bool other_diagonal = g.mixed_diagonals && rng() % 2 == 1;
            if (g.flip_every != 0 && quad % g.flip_every == g.flip_every - 1)
                m.triangles.insert(m.triangles.end(), {a, d, b, a, c, d});
            else if (other_diagonal)
                m.triangles.insert(m.triangles.end(), {a, b, c, b, d, c});
            else
                m.triangles.insert(m.triangles.end(), {a, b, d, a, d, c});
        }
    if (g.shuffled)
        for (uint64 i = m.triangles.size() / 3; i > 1; --i) {
            const uint64 j = rng() % i;
            std::swap_ranges(m.triangles.begin() + 3 * (i - 1), m.triangles.begin() + 3 * i,
                             m.triangles.begin() + 3 * j);
        }
    return m;
}

// A closed, slightly squashed sphere of latitude rings between two poles.
golden_mesh sphere(uint32 rings, uint32 segments)
{
    golden_mesh m;
    m.points.push_back({0, 0, 1});
    for (uint32 r = 1; r < rings; ++r) {
        const float64 t = 3.141592653589793 * r / rings;
        for (uint32 s = 0; s < segments; ++s) {
            const float64 p = 2 * 3.141592653589793 * s / segments;
            m.points.push_back({float32(std::sin(t) * std::cos(p)), float32(1.3 * std::sin(t) * std::sin(p)),
                                float32(std::cos(t))});
        }
    }
    m.points.push_back({0, 0, -1});
    const uint32 south = uint32(m.points.size() - 1);
    auto at = [&](uint32 r, uint32 s) { return 1 + (r - 1) * segments + s % segments; };
    for (uint32 s = 0; s < segments; ++s)
        m.triangles.insert(m.triangles.end(), {0, at(1, s), at(1, s + 1)});
    for (uint32 r = 1; r + 1 < rings; ++r)
        for (uint32 s = 0; s < segments; ++s)
            m.triangles.insert(m.triangles.end(), {at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s),
                                                   at(r + 1, s + 1), at(r, s + 1)});
    for (uint32 s = 0; s < segments; ++s)
        m.triangles.insert(m.triangles.end(), {south, at(rings - 1, s + 1), at(rings - 1, s)});
    return m;
}

// Random triangles over a few points: edges with three or more faces,
// repeated and degenerate triangles.
golden_mesh soup(uint32 points, uint32 triangles, uint32 seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float32> coordinate(-3, 3);
    golden_mesh m;
    for (uint32 p = 0; p < points; ++p)
        m.points.push_back({coordinate(rng), coordinate(rng), coordinate(rng)});
    for (uint32 t = 0; t < 3 * triangles; ++t)
        m.triangles.push_back(uint32(rng() % points));
    return m;
}

// FNV-1a 64 over bytes, chained.
template <class T>
uint64 chain(uint64 h, const T* items, uint64 count)
{
    const jxstringhash part(reinterpret_cast<const char*>(items), count * sizeof(T));
    return (h ^ part.value) * 0x100000001b3ull;
}

// The strips of the sequential, look-ahead and random tie rules with the
// checks of each against the triangles.
uint64 strips_hash(const golden_mesh& m)
{
    uint64 h = 0;
    const int32 n = int32(m.triangles.size() / 3);
    for (int32 option : {kStripTieSequential, kStripTieLookAhead, kStripTieRandom}) {
        jxlist<uint32> strip;
        int32 strips = 0, indices = 0;
        run_stripper(int32(m.points.size()), n, m.triangles.data(), option, strip, strips, indices);
        const uint32 valid = check_strip_triangles(m.triangles.data(), uint64(n), strip) ? 1 : 0;
        h = chain(h, strip.Data(), strip.Count());
        h = chain(h, &valid, 1);
    }
    return h;
}

// The reduced triangle soups (and outcomes) at a tenth and a half of the
// points and at 3 points.
uint64 decimation_hash(const golden_mesh& m, bool lock_border)
{
    uint64 h = 0;
    const uint32 count = uint32(m.points.size());
    for (uint32 limit : {count / 10, count / 2, 3u}) {
        jxlist<vector3_float32> points;
        jxlist<uint32> indices;
        const uint32 status = uint32(simplify_mesh_triangles(m.points.data(), count, m.triangles.data(),
                                                             m.triangles.size(), limit, lock_border, points, indices));
        h = chain(h, points.Data(), points.Count());
        h = chain(h, indices.Data(), indices.Count());
        h = chain(h, &status, 1);
    }
    return h;
}

class MeshProcessingGolden : public jxtest::log_fixture {};

TEST_F(MeshProcessingGolden, strips_and_reductions_stay_the_same)
{
    struct Case {
        const char* name;
        golden_mesh mesh;
        uint64 strips;      // strips_hash
        uint64 reduced;     // decimation_hash, border free
        uint64 locked;      // decimation_hash, border locked
        uint64 log;         // hash of the log text of all three
    };
    const Case kCases[] = {
        {"small grid", grid({.w = 4, .h = 3}),
         0x69efcb7b6c89c6e3ull, 0x101b831a050c68ddull, 0xa2da79394ef0721eull, 0x6019cc0be93a29f9ull},
        {"grid", grid({.w = 40, .h = 30}),
         0xa83969eddbd4e176ull, 0x9cba75c19d84b0beull, 0x3e698526f1370418ull, 0xbbcfac16cb761657ull},
        {"grid, mixed diagonals", grid({.w = 33, .h = 21, .mixed_diagonals = true, .seed = 1}),
         0x72f19c12a0888c99ull, 0x7c8ce8fa704cd04aull, 0x646d715ce2643240ull, 0x8f4da5da9732fb61ull},
        {"shuffled grid", grid({.w = 37, .h = 26, .shuffled = true, .mixed_diagonals = true, .seed = 2}),
         0x84ebbfd63b969920ull, 0x5f650c50648cc0edull, 0x8fc56961608a9681ull, 0xfb72df08345b83abull},
        {"jittered grid", grid({.w = 30, .h = 30, .jitter = 0.3f, .seed = 3}),
         0x94db7cc641f2560full, 0x373be92e79dbb10eull, 0x8533b9961d801dfbull, 0x70becaf0cfc0847full},
        {"cylinder", grid({.w = 24, .h = 15, .wrapped = true}),
         0xd8f7d831427d9472ull, 0x6975b897c95dfb92ull, 0x8c9f3437a9c6d875ull, 0x36c0dbbe5f64ddbbull},
        {"shuffled jittered cylinder",
         grid({.w = 31, .h = 12, .wrapped = true, .shuffled = true, .jitter = 0.05f, .seed = 4}),
         0xf88e0115c690b373ull, 0xae49ebc56e36bbd0ull, 0xfbd54031a9c630ddull, 0x73d33ef54e75c712ull},
        {"inconsistent winding", grid({.w = 25, .h = 19, .flip_every = 3, .seed = 5}),
         0x177597b1ec2f9dc0ull, 0xac63405d3c4c425cull, 0x855935fa39da01e4ull, 0xb2b8c8b3e02232cfull},
        {"inconsistent winding, shuffled",
         grid({.w = 22, .h = 17, .shuffled = true, .mixed_diagonals = true, .flip_every = 5, .seed = 6}),
         0x50198d92a706689cull, 0xbf38c0c0457c544aull, 0xbc227023e95e5315ull, 0xdd399624e4aeb732ull},
        {"sphere", sphere(14, 19),
         0xdc22df55833dc4bbull, 0xae3f4e5acda81647ull, 0x915bd9c5c7be26e6ull, 0xaf63bd4c8601b7dfull},
        {"triangle soup", soup(40, 150, 7),
         0x09c89ae326b00074ull, 0x788703448296cfb4ull, 0xa347fcd8d18f8f1eull, 0x80246264155f576dull},
        {"large triangle soup", soup(400, 2500, 8),
         0x58faf1426b8099d5ull, 0xb2549af6673f48b0ull, 0xe615c012c15282c2ull, 0x3d517aef9536e5feull},
        {"long grid", grid({.w = 150, .h = 40, .mixed_diagonals = true, .jitter = 0.01f, .seed = 9}),
         0x242db67156867a83ull, 0xfb1f58888e3f1ff2ull, 0x4872077a38669530ull, 0x8cd00c6a61e5db14ull},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        jxsysdebug::Setup(false, false);
        const uint64 strips = strips_hash(c.mesh);
        const uint64 reduced = decimation_hash(c.mesh, false);
        const uint64 locked = decimation_hash(c.mesh, true);
        const std::string log = log_text();
        const uint64 log_hash = jxstringhash(log.data(), log.size()).value;
        EXPECT_EQ(strips, c.strips);
        EXPECT_EQ(reduced, c.reduced);
        EXPECT_EQ(locked, c.locked);
        EXPECT_EQ(log_hash, c.log);
    }
}

}  // namespace
