#include "mesh_decimation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "jx/foundation/log.h"
#include "mesh_decimation_internal.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

constexpr float64 kNoCollapseCost = 100000.0;   // at or above: never taken
constexpr float64 kLonelyCost = -0.01;          // a vertex without neighbours
// A locked border edge would cost more than kNoCollapseCost: its two
// vertices are locked instead, and a locked vertex is never picked.
constexpr float64 kTurnOverCost = 1000000.0;    // a collapse that turns a face over
constexpr float64 kBaseWeight = 0.1;
constexpr float64 kCurvatureScale = 0.5;
constexpr float64 kEpsilon = 2.220446049250313e-16;

struct vec3 {
    float64 x = 0, y = 0, z = 0;
};

vec3 operator-(const vec3& a, const vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 cross(const vec3& a, const vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float64 dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float64 length(const vec3& a) { return std::sqrt(dot(a, a)); }

using decimation_detail::cost_queue;
using decimation_detail::id_list;

// The adjacency of one vertex: one cache line.
struct alignas(64) vertex_record {
    id_list neighbours;
    id_list faces;
};

// A triangle's corners and size (|(v1 - v0) x (v2 - v1)|, twice the area):
// what finding a vertex's neighbours and the floors of its collapse costs
// reads. Its normal, needed only for the costs themselves, is kept apart.
struct triangle_corners {
    int32 v[3] = {0, 0, 0};
    float64 size = 0;
    bool HasVertex(int32 x) const { return v[0] == x || v[1] == x || v[2] == x; }
};

class decimator {
public:
    decimator(const vector3_float32* points, uint64 point_count, const uint32* indices, uint64 index_count,
              bool lock_border)
        : lock_border_(lock_border), queue_(point_count)
    {
        vertices_.resize(point_count);
        positions_.assign(points, points + point_count);
        computed_.assign(point_count, 0);
        place_.assign(point_count, 0);
        target_.assign(point_count, -1);
        locked_.assign(point_count, 0);
        alive_.assign(point_count, 1);
        alive_count_ = point_count;
        triangles_.reserve(index_count / 3);
        normals_.reserve(index_count / 3);
        for (uint64 t = 0; t + 3 <= index_count; t += 3) {
            const uint32 a = indices[t], b = indices[t + 1], c = indices[t + 2];
            if (a >= point_count || b >= point_count || c >= point_count || a == b || b == c || a == c)
                continue;
            triangle_corners tri;
            tri.v[0] = int32(a);
            tri.v[1] = int32(b);
            tri.v[2] = int32(c);
            triangles_.push_back(tri);
            ++live_triangles_;
            normals_.emplace_back();
            const int32 f = int32(triangles_.size() - 1);
            ComputeNormal(f);
            for (int32 i = 0; i < 3; ++i) {
                vertices_[tri.v[i]].faces.Append(f);
                for (int32 j = 0; j < 3; ++j)
                    if (i != j)
                        vertices_[tri.v[i]].neighbours.AppendUnique(tri.v[j]);
            }
        }
    }

    decimation_status Reduce(uint32 max_vertices)
    {
        for (uint64 i = 0; i < vertices_.size() && !broken_; ++i)
            SetCostFloor(int32(i), true);
        while (alive_count_ > max_vertices && !broken_) {
            const int32 u = PickCheapest();
            if (broken_)
                break;
            if (u < 0) {
                jxlog_info(kTag, "WARNING:  no collapse vertex found!  num_verts=%u  max_verts=%u\n",
                           uint32(alive_count_), max_vertices);
                return decimation_status::kNoCollapse;
            }
            Collapse(u, target_[u]);
        }
        return broken_ ? decimation_status::kInconsistent : decimation_status::kReduced;
    }

    // Three new points per remaining triangle, met through the remaining
    // vertices in order and their faces in face order.
    void Emit(jxlist<vector3_float32>& out_points, jxlist<uint32>& out_indices) const
    {
        std::vector<bool> emitted(triangles_.size(), false);
        out_points.Clear();
        out_indices.Clear();
        out_points.Reserve(3 * live_triangles_);
        out_indices.Reserve(3 * live_triangles_);
        for (uint64 v = 0; v < vertices_.size(); ++v) {
            if (!alive_[v])
                continue;
            for (int32 f : vertices_[v].faces) {
                if (emitted[f])
                    continue;
                emitted[f] = true;
                for (int32 k = 0; k < 3; ++k) {
                    out_indices.Append(uint32(out_points.Count()));
                    out_points.Append(positions_[triangles_[f].v[k]]);
                }
            }
        }
    }

private:
    vec3 Position(int32 v) const
    {
        const vector3_float32& p = positions_[v];
        return {p.x, p.y, p.z};
    }

    // n = (v1 - v0) x (v2 - v1), normalised unless it is shorter than the
    // epsilon; its length is the face's size.
    void ComputeNormal(int32 f)
    {
        const triangle_corners& t = triangles_[f];
        const vec3 n = cross(Position(t.v[1]) - Position(t.v[0]), Position(t.v[2]) - Position(t.v[1]));
        const float64 l = length(n);
        normals_[f] = l >= kEpsilon ? vec3{n.x / l, n.y / l, n.z / l} : n;
        triangles_[f].size = l;
    }

    // The invariant that every face of a vertex uses it is broken: log the
    // line and stop reducing; the mesh is emitted as it stands.
    void Break(const jxstring_view& line)
    {
        if (!broken_)
            jxlog_info(kTag, line);
        broken_ = true;
    }

    // The faces of the vertex whose cost is being computed, copied once for
    // all its neighbours.
    struct local_face {
        int32 corner;  // which corner of the face the vertex is
        vec3 p[3];
        vec3 normal;
    };

    // One neighbour of that vertex: a floor of its collapse cost. Its side
    // faces (the faces using both) are the set bits of its words in
    // side_bits_, face i being bit i % 64 of word i / 64.
    struct local_neighbour {
        int32 vertex;
        uint32 order;  // place in the vertex's neighbour list
        float64 size;   // the largest side face
        float64 floor;  // no cost comes out below it
    };

    // One face of the vertex being worked on: the places of its other two
    // corners in the vertex's neighbour list (kNowhere for a corner that is
    // not in it), in the face's corner order.
    struct ring_face {
        int32 face;
        int32 corner;  // which corner of the face the vertex is
        uint32 place[2];
    };

    static constexpr uint32 kNowhere = 0xFFFFFFFFu;

    // The place of w in list; place_ holds it for the list last gathered.
    uint32 Place(const id_list& list, int32 w) const
    {
        const uint32 i = place_[w];
        return i < list.Count() && list[i] == w ? i : kNowhere;
    }

    // Gathers u's faces into ring_; false (after the "BUMMER" line) when one
    // of them does not use u.
    bool GatherRing(int32 u)
    {
        const id_list& faces = vertices_[u].faces;
        const id_list& list = vertices_[u].neighbours;
        for (uint32 i = 0; i < list.Count(); ++i)
            place_[list[i]] = i;
        ring_.resize(faces.Count());
        for (uint32 i = 0; i < faces.Count(); ++i) {
            const triangle_corners& t = triangles_[faces[i]];
            ring_face& r = ring_[i];
            r.face = faces[i];
            if (t.v[0] == u) {
                r.corner = 0;
                r.place[0] = Place(list, t.v[1]);
                r.place[1] = Place(list, t.v[2]);
            } else if (t.v[1] == u) {
                r.corner = 1;
                r.place[0] = Place(list, t.v[0]);
                r.place[1] = Place(list, t.v[2]);
            } else if (t.v[2] == u) {
                r.corner = 2;
                r.place[0] = Place(list, t.v[0]);
                r.place[1] = Place(list, t.v[1]);
            } else {
                Break("BUMMER\n");
                return false;
            }
        }
        return true;
    }

    // Lists the neighbours of u in neighbours_ with their side faces (the
    // faces of u that use them, marked in side_bits_), the largest of those
    // and the floor of the collapse cost onto them; false (after the
    // "BUMMER" line) when a face of u does not use u.
    bool GatherSides(int32 u)
    {
        if (!GatherRing(u))
            return false;
        const id_list& list = vertices_[u].neighbours;
        const uint32 count = list.Count();
        neighbours_.resize(count);
        for (uint32 i = 0; i < count; ++i)
            neighbours_[i] = {list[i], i, 0, 0};
        side_words_ = (uint32(ring_.size()) + 63) / 64;
        side_bits_.assign(uint64(count) * side_words_, 0);
        // Each face is a side face of the neighbours among its corners.
        for (uint32 f = 0; f < ring_.size(); ++f) {
            const ring_face& r = ring_[f];
            for (uint32 i : r.place) {
                if (i == kNowhere)
                    continue;
                local_neighbour& n = neighbours_[i];
                side_bits_[uint64(i) * side_words_ + f / 64] |= uint64(1) << (f % 64);
                n.size = std::max(n.size, triangles_[r.face].size);
            }
        }
        for (local_neighbour& n : neighbours_) {
            // (curvature^2 + 0.1) * size rounds to no less than 0.1 * size.
            n.floor = lock_border_ ? n.size : kBaseWeight * n.size;
        }
        return true;
    }

    // Copies the faces of the vertex gathered last into faces_.
    void GatherFaces()
    {
        faces_.resize(ring_.size());
        for (uint32 i = 0; i < ring_.size(); ++i) {
            const triangle_corners& t = triangles_[ring_[i].face];
            local_face& f = faces_[i];
            f.corner = ring_[i].corner;
            for (int32 k = 0; k < 3; ++k)
                f.p[k] = Position(t.v[k]);
            f.normal = normals_[ring_[i].face];
        }
    }

    const uint64* SideBits(uint32 neighbour) const { return side_bits_.data() + uint64(neighbour) * side_words_; }

    // Cost of collapsing the gathered vertex onto its neighbour number k (in
    // list order): 1000000 when a face of it would turn over, else
    // (curvature^2 + 0.1) * size, or the size alone with lock_border, size
    // being the largest side face.
    float64 CollapseCost(const local_neighbour& n) const
    {
        const vec3 target = Position(n.vertex);
        const uint64* bits = SideBits(n.order);
        float64 curvature = 0;
        for (uint32 i = 0; i < faces_.size(); ++i) {
            const local_face& f = faces_[i];
            if (!((bits[i / 64] >> (i % 64)) & 1)) {
                // The face with the vertex moved onto n: its normal,
                // normalised when longer than the epsilon and (0, 0, 1)
                // otherwise, must not point away from the stored one. Only the
                // sign matters, so the division is left out.
                vec3 q = f.p[0], r = f.p[1], s = f.p[2];
                (f.corner == 0 ? q : f.corner == 1 ? r : s) = target;
                const vec3 m = cross(r - q, s - r);
                const float64 d = dot(m, m) > kEpsilon * kEpsilon ? dot(m, f.normal) : f.normal.z;
                if (d < 0)
                    return kTurnOverCost;
            }
            float64 mincurv = 1;
            for (uint32 w = 0; w < side_words_; ++w)
                for (uint64 word = bits[w]; word != 0; word &= word - 1) {
                    const uint32 j = w * 64 + uint32(__builtin_ctzll(word));
                    mincurv = std::min(mincurv, (1 - dot(f.normal, faces_[j].normal)) * kCurvatureScale);
                }
            curvature = std::max(curvature, mincurv);
        }
        if (lock_border_)
            return n.size;
        return (curvature * curvature + kBaseWeight) * n.size;
    }

    // Costs are worked out lazily. Where the cost of a vertex has to be
    // computed (first pass, or after a collapse next to it), the queue gets
    // a floor of it: the lowest floor of its collapses. Only when that floor
    // comes to the top of the queue is the cost itself computed and put in
    // its place. A vertex's cost depends only on its own faces and
    // neighbours, which nothing but a collapse next to it changes, so the
    // cost computed late is the one computed at the time; and since a cost is
    // never below its floor, the cheapest vertex (the lower number on equal
    // costs) is the one the queue gives once its top holds a computed cost.

    // The cost of u, or its floor: a vertex without neighbours costs -0.01;
    // in the first pass, with lock_border, a border edge (fewer than 2 side
    // faces) locks both its ends, and locked vertices leave the queue.
    void SetCostFloor(int32 u, bool first)
    {
        target_[u] = -1;
        computed_[u] = 0;
        if (vertices_[u].neighbours.IsEmpty()) {
            computed_[u] = 1;
            queue_.Set(u, kLonelyCost);
            return;
        }
        // The largest side face of each neighbour (in list order) and, for
        // the border test, the number of side faces.
        const id_list& faces = vertices_[u].faces;
        const id_list& list = vertices_[u].neighbours;
        const uint32 count = list.Count();
        for (uint32 i = 0; i < count; ++i)
            place_[list[i]] = i;
        if (side_sizes_.size() < count) {
            side_sizes_.resize(count);
            side_counts_.resize(count);
        }
        float64* sizes = side_sizes_.data();
        uint32* counts = side_counts_.data();
        for (uint32 i = 0; i < count; ++i) {
            sizes[i] = 0;
            counts[i] = 0;
        }
        for (int32 f : faces) {
            const triangle_corners& t = triangles_[f];
            int32 a, b;
            if (t.v[0] == u) {
                a = t.v[1], b = t.v[2];
            } else if (t.v[1] == u) {
                a = t.v[0], b = t.v[2];
            } else if (t.v[2] == u) {
                a = t.v[0], b = t.v[1];
            } else {
                Break("BUMMER\n");
                return;
            }
            for (const int32 w : {a, b}) {
                const uint32 i = Place(list, w);
                if (i == kNowhere)
                    continue;
                sizes[i] = std::max(sizes[i], t.size);
                ++counts[i];
            }
        }
        float64 size = std::numeric_limits<float64>::infinity();
        for (uint32 i = 0; i < count; ++i) {
            size = std::min(size, sizes[i]);
            if (first && lock_border_ && counts[i] < 2) {
                locked_[u] = 1;
                locked_[list[i]] = 1;
            }
        }
        // (curvature^2 + 0.1) * size rounds to no less than 0.1 * size, and
        // the lowest floor is the floor of the smallest size.
        const float64 floor = lock_border_ ? size : kBaseWeight * size;
        if (locked_[u] || floor >= kNoCollapseCost)
            queue_.Remove(u);  // never picked
        else
            queue_.Set(u, floor);
    }

    // The cost of u, a vertex with neighbours that is not locked, is its
    // cheapest collapse below the no-collapse cost, onto the earliest
    // neighbour on equal costs. Neighbours are tried cheapest floor first and
    // those whose floor cannot beat the best so far are not worked out; the
    // outcome is that of trying them all in list order.
    void ComputeCost(int32 u)
    {
        target_[u] = -1;
        computed_[u] = 1;
        // Everything read below, and the neighbours' lists, which change
        // when u collapses, fetched ahead at once.
        for (int32 f : vertices_[u].faces) {
            __builtin_prefetch(&triangles_[f]);
            __builtin_prefetch(&normals_[f]);
        }
        for (int32 n : vertices_[u].neighbours) {
            __builtin_prefetch(&positions_[n]);
            __builtin_prefetch(&vertices_[n]);
        }
        if (!GatherSides(u))
            return;
        GatherFaces();
        // Cheapest floor first, list order on equal floors (insertion sort:
        // the lists are short).
        const uint32 count = uint32(neighbours_.size());
        for (uint32 i = 1; i < count; ++i) {
            const local_neighbour n = neighbours_[i];
            uint32 j = i;
            for (; j > 0 && (neighbours_[j - 1].floor > n.floor ||
                             (neighbours_[j - 1].floor == n.floor && neighbours_[j - 1].order > n.order));
                 --j)
                neighbours_[j] = neighbours_[j - 1];
            neighbours_[j] = n;
        }
        float64 best = kNoCollapseCost;
        uint32 best_order = 0xFFFFFFFFu;
        for (const local_neighbour& n : neighbours_) {
            if (n.floor > best || (n.floor == best && n.order > best_order))
                break;
            const float64 c = CollapseCost(n);
            if (c < best || (c == best && best_order != 0xFFFFFFFFu && n.order < best_order)) {
                best = c;
                best_order = n.order;
                target_[u] = n.vertex;
            }
        }
        if (best < kNoCollapseCost)
            queue_.Set(u, best);
        else
            queue_.Remove(u);
    }

    // The unlocked vertex with the lowest cost below the no-collapse cost, the
    // lower number first; -1 when there is none. Vertices locked after their
    // cost was set leave the queue here.
    int32 PickCheapest()
    {
        while (!queue_.IsEmpty() && !broken_) {
            const int32 v = queue_.Top();
            if (locked_[v])
                queue_.Remove(v);
            else if (!computed_[v])
                ComputeCost(v);
            else
                return v;
        }
        return -1;
    }

    // x forgets y unless a face of x still uses y.
    void RemoveIfNonNeighbour(int32 x, int32 y)
    {
        vertex_record& vx = vertices_[x];
        if (!vx.neighbours.Contains(y))
            return;
        for (int32 f : vx.faces)
            if (triangles_[f].HasVertex(y))
                return;
        vx.neighbours.Remove(y);
    }

    // Deletes face f of u, which also uses v: the face leaves the face lists
    // of its vertices, and each of its vertices forgets each other one that
    // none of its remaining faces uses. What concerns u itself is left to the
    // release of u at the end of the collapse, which comes to the same lists:
    // u is never added back to a list.
    void DeleteTriangle(int32 f, int32 u)
    {
        --live_triangles_;
        const triangle_corners t = triangles_[f];
        for (int32 i = 0; i < 3; ++i)
            vertices_[t.v[i]].faces.Remove(f);
        for (int32 i = 0; i < 3; ++i) {
            const int32 j = (i + 1) % 3;
            if (t.v[i] == u || t.v[j] == u)
                continue;
            RemoveIfNonNeighbour(t.v[i], t.v[j]);
            RemoveIfNonNeighbour(t.v[j], t.v[i]);
        }
    }

    // Moves face f from u onto v: v takes u's place in it and the face joins
    // v's face list; its vertices become each other's neighbours (appended
    // when absent). u forgetting the face and its vertices, and they u, is
    // again left to the release of u.
    void ReplaceVertex(int32 f, int32 u, int32 v)
    {
        triangle_corners& t = triangles_[f];
        const int32 k = t.v[0] == u ? 0 : t.v[1] == u ? 1 : t.v[2] == u ? 2 : -1;
        if (k < 0) {
            Break("BUMMER\n");
            return;
        }
        t.v[k] = v;
        vertices_[v].faces.Append(f);
        // Every two corners become neighbours, in corner order; the two
        // corners other than v already are (the face joined them before).
        for (int32 i = 0; i < 3; ++i)
            for (int32 j = 0; j < 3; ++j)
                if (i != j && (i == k || j == k))
                    vertices_[t.v[i]].neighbours.AppendUnique(t.v[j]);
        ComputeNormal(f);
    }

    // Takes u out of the vertex list; its neighbours forget it.
    void Release(int32 u)
    {
        vertex_record& vu = vertices_[u];
        for (int32 n : vu.neighbours)
            vertices_[n].neighbours.Remove(u);
        vu.neighbours.Free();
        vu.faces.Free();
        alive_[u] = 0;
        queue_.Remove(u);
        --alive_count_;
    }

    void Collapse(int32 u, int32 v)
    {
        vertex_record& vu = vertices_[u];
        if (locked_[u]) {
            Break("aaaaa\n");
            return;
        }
        if (v < 0) {
            Release(u);
            return;
        }
        // The faces around u's neighbours: the collapse looks through them
        // and the neighbours' floors read them (their lists were fetched
        // with u's cost).
        for (int32 n : vu.neighbours)
            for (int32 f : vertices_[n].faces)
                __builtin_prefetch(&triangles_[f]);
        std::vector<int32>& neighbours = collapse_neighbours_;
        neighbours.assign(vu.neighbours.begin(), vu.neighbours.end());
        for (int64 i = int64(vu.faces.Count()) - 1; i >= 0; --i) {
            const int32 f = vu.faces[uint32(i)];
            if (triangles_[f].HasVertex(v))
                DeleteTriangle(f, u);
        }
        for (int64 i = int64(vu.faces.Count()) - 1; i >= 0 && !broken_; --i)
            ReplaceVertex(vu.faces[uint32(i)], u, v);
        if (broken_)
            return;
        Release(u);
        for (int32 n : neighbours)
            queue_.Prefetch(n);
        for (int32 n : neighbours)
            SetCostFloor(n, false);
    }

    const bool lock_border_;
    std::vector<vertex_record> vertices_;
    std::vector<vector3_float32> positions_;  // of the vertices, never changed
    std::vector<uint8> computed_;  // whether the queue holds the cost itself, not a floor
    std::vector<int32> target_;  // the neighbour of that collapse, or -1
    std::vector<uint8> locked_;
    std::vector<uint8> alive_;
    std::vector<triangle_corners> triangles_;
    std::vector<vec3> normals_;  // of the triangles
    uint64 alive_count_ = 0;
    uint64 live_triangles_ = 0;
    bool broken_ = false;
    cost_queue queue_;
    std::vector<local_face> faces_;  // scratch of the cost computation
    std::vector<local_neighbour> neighbours_;
    std::vector<uint64> side_bits_;
    std::vector<uint32> place_;  // see Place
    std::vector<int32> collapse_neighbours_;  // of the vertex being collapsed, as they were
    std::vector<ring_face> ring_;
    std::vector<float64> side_sizes_;
    std::vector<uint32> side_counts_;
    uint32 side_words_ = 0;
};

}  // namespace

decimation_status simplify_mesh_triangles(const vector3_float32* points, uint64 point_count, const uint32* indices,
                                          uint64 index_count, uint32 max_vertices, bool lock_border,
                                          jxlist<vector3_float32>& out_points, jxlist<uint32>& out_indices)
{
    decimator d(points, point_count, indices, index_count, lock_border);
    const decimation_status status = d.Reduce(max_vertices);
    d.Emit(out_points, out_indices);
    return status;
}

}  // namespace jx
