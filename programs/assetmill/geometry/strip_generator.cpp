#include "strip_generator.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "stripper.h"
#include "stripper_internal.h"

namespace jx {

namespace {

constexpr int32 kNone = -1;

// The alternate tie rule's index lives for the whole process.
std::atomic<uint32> g_tie_alternation{0};

// One equally good next face and the side of the walked face it shares.
struct tie_entry {
    int32 face = kNone;
    int32 lo = 0;
    int32 hi = 0;
};

// One triangle of the strip triangle list.
struct strip_triangle {
    int32 v[3] = {0, 0, 0};
    bool Has(int32 x) const { return v[0] == x || v[1] == x || v[2] == x; }
};

// The first corner of t that is not a vertex of other, and the remaining two
// in their order. When every corner of t is in other, other's own corners
// stand in (first, then the second and third).
struct corner_split {
    int32 first = 0;
    int32 rest0 = 0;
    int32 rest1 = 0;
};

corner_split first_not_in(const strip_triangle& t, const strip_triangle& other)
{
    if (!other.Has(t.v[0]))
        return {t.v[0], t.v[1], t.v[2]};
    if (!other.Has(t.v[1]))
        return {t.v[1], t.v[0], t.v[2]};
    if (!other.Has(t.v[2]))
        return {t.v[2], t.v[0], t.v[1]};
    return {other.v[0], other.v[1], other.v[2]};
}

class generator {
public:
    generator(const uint32* faces, uint32 face_count, uint32 vertex_count, int32 tie_option, uint32 seed,
              bool orientation_check, strip_buffer& out)
        : faces_(faces), face_count_(face_count), vertex_count_(vertex_count), tie_option_(tie_option),
          random_state_(seed), orientation_check_(orientation_check), out_(out)
    {
    }

    void Run()
    {
        BuildVertexTable();
        BuildEdges();
        BuildStrips();
    }

private:
    int32 Id(int32 face, int32 corner) const { return static_cast<int32>(faces_[3 * uint64(face) + corner]); }

    // Sides in table order: (v0, v1), (v1, v2), (v0, v2).
    void Side(int32 face, int32 side, int32& a, int32& b) const
    {
        static constexpr int32 kCorners[3][2] = {{0, 1}, {1, 2}, {0, 2}};
        a = Id(face, kCorners[side][0]);
        b = Id(face, kCorners[side][1]);
    }

    // The face across a side of face (sides in table order), or kNone.
    int32 Across(int32 face, int32 side) const { return across_[3 * uint64(face) + side]; }

    // Faces at each vertex, in face order; the list's "front" (the face added
    // last) is its end.
    void BuildVertexTable()
    {
        vertex_face_start_.assign(uint64(vertex_count_) + 1, 0);
        for (uint64 i = 0; i < 3 * uint64(face_count_); ++i)
            ++vertex_face_start_[faces_[i] + 1];
        for (uint32 v = 0; v < vertex_count_; ++v)
            vertex_face_start_[v + 1] += vertex_face_start_[v];
        vertex_faces_.resize(3 * uint64(face_count_));
        std::vector<uint32> fill(vertex_face_start_.begin(), vertex_face_start_.end() - 1);
        for (uint32 f = 0; f < face_count_; ++f)
            for (int32 k = 0; k < 3; ++k)
                vertex_faces_[fill[faces_[3 * uint64(f) + k]]++] = f;
    }

    // The face across each side. An edge is met by the faces that have it
    // as a side; the first two of them in face order are its faces, and the
    // face across it is the first for the second and the second for every
    // other (a third face's neighbour is the second). The faces of an edge
    // are found among the faces at its smaller id (the vertex table lists
    // them in face order, each once: a face's corners are distinct), grouped
    // by the larger id.
    void BuildEdges()
    {
        across_.assign(3 * uint64(face_count_), kNone);
        std::vector<uint64>& group = edge_group_;  // (larger id << 32) | side number
        for (uint32 lo = 0; lo < vertex_count_; ++lo) {
            group.clear();
            for (uint32 p = vertex_face_start_[lo]; p < vertex_face_start_[lo + 1]; ++p) {
                const uint32 f = vertex_faces_[p];
                for (int32 j = 0; j < 3; ++j) {
                    int32 a, b;
                    Side(int32(f), j, a, b);
                    if (uint32(std::min(a, b)) == lo)
                        group.push_back((uint64(std::max(a, b)) << 32) | (3 * uint64(f) + j));
                }
            }
            stripper_detail::sort_keys(group.data(), group.data() + group.size());
            for (uint64 first = 0; first < group.size();) {
                uint64 last = first + 1;
                while (last < group.size() && (group[last] >> 32) == (group[first] >> 32))
                    ++last;
                if (last - first >= 2) {
                    const int32 f1 = int32((group[first] & 0xFFFFFFFFu) / 3);
                    const int32 f2 = int32((group[first + 1] & 0xFFFFFFFFu) / 3);
                    for (uint64 i = first; i < last; ++i) {
                        const uint32 side = uint32(group[i] & 0xFFFFFFFFu);
                        across_[side] = int32(side / 3) == f2 ? f1 : f2;
                    }
                }
                first = last;
            }
        }
    }

    // Buckets: doubly linked lists of faces; new records go to the front.
    void BucketPushFront(int32 k, int32 face)
    {
        next_[face] = head_[k];
        prev_[face] = kNone;
        if (head_[k] != kNone)
            prev_[head_[k]] = face;
        head_[k] = face;
        bucket_[face] = k;
    }

    void BucketRemove(int32 face)
    {
        const int32 k = bucket_[face];
        if (k == kNone)
            return;
        if (prev_[face] != kNone)
            next_[prev_[face]] = next_[face];
        else
            head_[k] = next_[face];
        if (next_[face] != kNone)
            prev_[next_[face]] = prev_[face];
        bucket_[face] = kNone;
    }

    void BuildStrips()
    {
        std::fill(std::begin(head_), std::end(head_), kNone);
        next_.assign(face_count_, kNone);
        prev_.assign(face_count_, kNone);
        bucket_.assign(face_count_, kNone);
        for (uint32 f = 0; f < face_count_; ++f) {
            int32 k = 0;
            for (int32 j = 0; j < 3; ++j)
                if (Across(int32(f), j) != kNone)
                    ++k;
            BucketPushFront(k, int32(f));
        }
        ResetLast();
        for (;;) {
            int32 k = 0;
            while (k < int32(kStripBuckets) && head_[k] == kNone)
                ++k;
            if (k == int32(kStripBuckets))
                break;
            const int32 start = head_[k];
            Walk(start, true);
            if (k >= 2)
                ExtendBackwards(start);
            FinishStrip();
            ResetLast();
        }
    }

    void ResetLast() { last_[0] = last_[1] = last_[2] = 0; }

    void AddTriangle(int32 a, int32 b, int32 c, bool forward)
    {
        std::vector<int32>& list = forward ? back_ : front_;
        list.push_back(a);
        list.push_back(b);
        list.push_back(c);
        last_[0] = a;
        last_[1] = b;
        last_[2] = c;
    }

    // A face walked without a next face: its one triangle, continuing the
    // last triangle's edge.
    void WalkAlone(int32 face, bool forward)
    {
        const int32 l1 = last_[0], l2 = last_[1], l3 = last_[2];
        auto in_last = [&](int32 x) { return x == l1 || x == l2 || x == l3; };
        const int32 v0 = Id(face, 0), v1 = Id(face, 1), v2 = Id(face, 2);
        int32 x, u1, u2;
        if (!in_last(v0)) {
            x = v0, u1 = v1, u2 = v2;
        } else if (!in_last(v1)) {
            x = v1, u1 = v0, u2 = v2;
        } else if (!in_last(v2)) {
            x = v2, u1 = v0, u2 = v1;
        } else {
            x = l1, u1 = l2, u2 = l3;
        }
        int32 a = l2, b = l3;
        if (l2 == 0 && l3 == 0)
            a = u1, b = u2;
        AddTriangle(a, b, x, forward);
        BucketRemove(face);
    }

    // Moves every free neighbour of face one bucket down and gathers the ones
    // left with the fewest free neighbours into ties_.
    void AdjacencyUpdate(int32 face)
    {
        tie_count_ = 0;
        int32 best_value = 0x7FFFFFFF;
        static constexpr int32 kCorners[3][2] = {{0, 1}, {1, 2}, {2, 0}};
        for (int32 s = 0; s < 3; ++s) {
            const int32 g = Across(face, s);  // sides 2 and (v2, v0) are one edge
            if (g == kNone)
                continue;
            const int32 b = bucket_[g];
            if (b <= 0)
                continue;
            BucketRemove(g);
            BucketPushFront(b - 1, g);
            const int32 x = Id(face, kCorners[s][0]), y = Id(face, kCorners[s][1]);
            const tie_entry entry{g, std::min(x, y), std::max(x, y)};
            if (b - 1 < best_value) {
                best_value = b - 1;
                ties_[0] = entry;
                tie_count_ = 1;
            } else if (b - 1 == best_value && tie_count_ < kStripBuckets) {
                ties_[tie_count_++] = entry;
            }
        }
    }

    // 0 when a side of face has no free face across it, else 1.
    int32 LookValue(int32 face) const
    {
        for (int32 j = 0; j < 3; ++j) {
            const int32 g = Across(face, j);
            if (g == kNone || bucket_[g] == kNone)
                return 0;
        }
        return 1;
    }

    uint32 RandomBelow(uint32 count)
    {
        uint32 r = strip_random_next(random_state_);
        while (r >= count)
            r /= 20;
        return r;
    }

    // Index into ties_ of the face the walk goes on to.
    uint32 BreakTie()
    {
        if (tie_count_ <= 1)
            return 0;
        switch (tie_option_) {
        case kStripTieRandom:
            return RandomBelow(tie_count_);
        case kStripTieAlternate:
            return g_tie_alternation.fetch_xor(1u) & 1u;
        case kStripTieLookAhead: {
            uint32 collected[kStripBuckets];
            uint32 count = 0;
            int32 lowest = 2;
            for (uint32 i = 0; i < tie_count_; ++i) {
                const int32 value = LookValue(ties_[i].face);
                if (value < lowest) {
                    lowest = value;
                    count = 0;
                }
                if (value == lowest)
                    collected[count++] = i;
            }
            if (count == 1 || lowest == 0)
                return collected[0];
            return collected[RandomBelow(count)];
        }
        case kStripTieSequential: {
            const int32 l3 = last_[2];
            if (last_[1] == 0 && l3 == 0)
                return 0;
            if (l3 == ties_[0].lo || l3 == ties_[0].hi)
                return 0;
            if (l3 == ties_[1].lo || l3 == ties_[1].hi)
                return 1;
            stripper_problem("There is an error trying to break sequential triangle");
            return 0;
        }
        default:
            stripper_problem("Illegal option specified for ties, using first");
            return 0;
        }
    }

    // Walks from face along its neighbours, adding one triangle per face,
    // at the end of the strip (forward) or at its front.
    void Walk(int32 face, bool forward)
    {
        for (;;) {
            if (bucket_[face] == 0) {
                WalkAlone(face, forward);
                return;
            }
            AdjacencyUpdate(face);
            if (tie_count_ == 0) {
                WalkAlone(face, forward);
                return;
            }
            const uint32 pick = tie_option_ != kStripTieFirst ? BreakTie() : 0;
            const int32 chosen = ties_[pick].face;
            int32 e1 = ties_[pick].lo, e2 = ties_[pick].hi;
            const int32 v0 = Id(face, 0), v1 = Id(face, 1), v2 = Id(face, 2);
            if (pick != 0) {
                // The shared side in the face's own vertex order.
                auto position = [&](int32 x) { return x == v0 ? 0 : x == v1 ? 1 : 2; };
                if (position(e1) > position(e2))
                    std::swap(e1, e2);
            }
            const int32 w = (v0 != e1 && v0 != e2) ? v0 : (v1 != e1 && v1 != e2) ? v1 : v2;
            const int32 l1 = last_[0], l2 = last_[1], l3 = last_[2];
            if (l1 != 0 && l2 != 0) {
                int32 y;
                if (e1 != l2 && e1 != l3) {
                    y = e1;
                } else if (e2 != l2 && e2 != l3) {
                    y = e2;
                } else {
                    WalkAlone(face, forward);
                    return;
                }
                auto on_edge = [&](int32 x) { return x == e1 || x == e2; };
                if (!on_edge(l2)) {
                    AddTriangle(l2, l3, y, forward);
                } else if (!on_edge(l3)) {
                    AddTriangle(l3, l2, y, forward);
                } else {
                    AddTriangle(l1, l2, y, forward);
                    BucketRemove(face);
                    return;
                }
            } else {
                AddTriangle(w, e1, e2, forward);
            }
            BucketRemove(face);
            if (bucket_[chosen] == kNone)
                return;
            face = chosen;
        }
    }

    // Continues the strip before its first triangle from the start face.
    void ExtendBackwards(int32 start)
    {
        if (back_.size() < 3)
            return;
        const int32 a = back_[0], b = back_[1], c = back_[2];
        for (int32 j = 0; j < 3; ++j) {
            int32 x, y;
            Side(start, j, x, y);
            if (!((x == a && y == b) || (x == b && y == a)))
                continue;
            const int32 g = Across(start, j);
            if (g == kNone || bucket_[g] == kNone)
                return;
            last_[0] = c;
            last_[1] = b;
            last_[2] = a;
            Walk(g, false);
            return;
        }
    }

    // Puts b first when the face (a, b, c) stands for lies the other way
    // round, so that the strip starts with a degenerate triangle and reads its
    // first real triangle in the face's own winding.
    void OrientationCheck(int32 a, int32 b, int32 c)
    {
        if (!orientation_check_)
            return;
        const uint32* first = vertex_faces_.data() + vertex_face_start_[a];
        const uint32* p = vertex_faces_.data() + vertex_face_start_[a + 1];
        while (p > first) {
            const int32 f = int32(*--p);
            const int32 r0 = Id(f, 0), r1 = Id(f, 1), r2 = Id(f, 2);
            auto has = [&](int32 x) { return x == r0 || x == r1 || x == r2; };
            if (!has(a) || !has(b) || !has(c))
                continue;
            if ((r0 == c && r1 == b && r2 == a) || (r0 == b && r1 == a && r2 == c) || (r0 == a && r1 == c && r2 == b))
                Push(b);
            return;
        }
    }

    void Push(int32 id) { current_.push_back(uint32(id)); }

    void CollectStrip()
    {
        if (current_.empty())
            return;
        out_.data.Append(uint32(current_.size()));
        out_.data.AppendRange(current_.data(), current_.size());
        ++out_.strip_count;
        out_.index_total += int32(current_.size());
        current_.clear();
    }

    // Writes the strip triangle list as vertex sequences.
    void FinishStrip()
    {
        triangles_.clear();
        for (auto it = front_.rbegin(); it != front_.rend(); it += 3)
            triangles_.push_back({{it[0], it[1], it[2]}});
        for (uint64 i = 0; i + 2 < back_.size(); i += 3)
            triangles_.push_back({{back_[i], back_[i + 1], back_[i + 2]}});
        front_.clear();
        back_.clear();

        uint64 start = 0;
        while (start < triangles_.size())
            start = WriteStrip(start);
        triangles_.clear();
    }

    // Writes the strip of triangles_ from start on and returns where the next
    // strip begins (the end of the list when nothing is left). A strip breaks
    // where a triangle cannot follow the vertices written so far; the next
    // strip then starts again from the last triangle that was not written yet.
    uint64 WriteStrip(uint64 start)
    {
        const uint64 n = triangles_.size();
        const strip_triangle& t0 = triangles_[start];
        if (n - start == 1) {
            OrientationCheck(t0.v[2], t0.v[1], t0.v[0]);
            Push(t0.v[2]);
            Push(t0.v[1]);
            Push(t0.v[0]);
            CollectStrip();
            return n;
        }
        const strip_triangle& t1 = triangles_[start + 1];
        const int32 f0 = first_not_in(t0, t1).first;
        const corner_split s1 = first_not_in(t1, t0);
        int32 f = s1.first;
        const int32 p = s1.rest0, q = s1.rest1;
        int32 l = p;
        if (start + 2 < n) {
            const strip_triangle& t2 = triangles_[start + 2];
            l = !t2.Has(t1.v[0]) ? t1.v[0] : !t2.Has(t1.v[1]) ? t1.v[1] : t2.v[0];
        }
        int32 m = q;
        OrientationCheck(f0, l, m);
        Push(f0);
        Push(l);
        Push(m);
        int32 s[2] = {m, l};
        int32 h = 1;
        uint64 pending = start + 1;  // the triangle whose last vertex f is not written yet
        for (uint64 i = start + 2; i < n; ++i) {
            const strip_triangle& t = triangles_[i];
            const strip_triangle& previous = triangles_[pending];
            if (!previous.Has(m) || !previous.Has(s[1]) || !previous.Has(f)) {
                CollectStrip();
                return pending;
            }
            if (m != s[1] && m != f) {
                const int32 v = s[h];
                if (t.Has(v)) {
                    Push(v);
                    h = 1 - h;
                }
                Push(f);
                s[h] = f;
                h = 1 - h;
                f = first_not_in(t, previous).first;
                pending = i;
                m = s[0];
            }
        }
        Push(f);
        CollectStrip();
        return n;
    }

    const uint32* faces_;
    const uint32 face_count_;
    const uint32 vertex_count_;
    const int32 tie_option_;
    uint32 random_state_;
    const bool orientation_check_;
    strip_buffer& out_;

    std::vector<uint32> vertex_face_start_;
    std::vector<uint32> vertex_faces_;
    std::vector<int32> across_;       // face across each side, 3 per face, or kNone
    std::vector<uint64> edge_group_;  // scratch of BuildEdges

    int32 head_[kStripBuckets] = {};
    std::vector<int32> next_;
    std::vector<int32> prev_;
    std::vector<int32> bucket_;  // bucket of each face; kNone once the face is used

    std::vector<int32> back_;   // strip triangle ids added at the end
    std::vector<int32> front_;  // ids added at the front, in the order added
    int32 last_[3] = {0, 0, 0};
    tie_entry ties_[kStripBuckets];
    uint32 tie_count_ = 0;

    std::vector<strip_triangle> triangles_;
    std::vector<uint32> current_;
};

}  // namespace

uint32 strip_random_next(uint32& state)
{
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFFu;
}

void strip_generator_run(const uint32* faces, uint32 face_count, uint32 vertex_count, int32 tie_option,
                         uint32 seed, bool orientation_check, strip_buffer& out)
{
    generator(faces, face_count, vertex_count, tie_option, seed, orientation_check, out).Run();
}

}  // namespace jx
