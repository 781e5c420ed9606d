#include "mesh_decimation.h"

#include <cmath>
#include <cstring>
#include <queue>
#include <vector>

#include "log.h"

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

constexpr float64 kNoCollapseCost = 100000.0;   // at or above: never taken
constexpr float64 kLonelyCost = -0.01;          // a vertex without neighbours
constexpr float64 kBorderCost = 200000.0;       // a locked border edge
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

// A short list of vertex or face numbers kept in order.
using id_list = jxlist_inline<int32, 7>;

bool contains(const id_list& list, int32 x)
{
    for (int32 y : list)
        if (y == x)
            return true;
    return false;
}

void append_unique(id_list& list, int32 x)
{
    if (!contains(list, x))
        list.Append(x);
}

// Removes the first x, keeping the order of the others.
void remove_keeping_order(id_list& list, int32 x)
{
    for (uint64 i = 0; i < list.count; ++i) {
        if (list.items[i] != x)
            continue;
        std::memmove(list.items + i, list.items + i + 1, (list.count - i - 1) * sizeof(int32));
        list.RemoveLast();
        return;
    }
}

struct vertex_record {
    vec3 position;
    id_list neighbours;
    id_list faces;
    float64 cost = 0;
    int32 target = -1;
    uint32 stamp = 0;  // raised at every cost change; older queue entries are stale
    bool locked = false;
    bool alive = true;
};

struct triangle_record {
    int32 v[3] = {0, 0, 0};
    vec3 normal;
    bool HasVertex(int32 x) const { return v[0] == x || v[1] == x || v[2] == x; }
};

// A candidate in the queue: cheapest cost first, then the lower vertex number.
struct candidate {
    float64 cost;
    int32 vertex;
    uint32 stamp;
    bool operator>(const candidate& o) const { return cost != o.cost ? cost > o.cost : vertex > o.vertex; }
};

class decimator {
public:
    decimator(const vector3_float32* points, uint64 point_count, const uint32* indices, uint64 index_count,
              bool lock_border)
        : lock_border_(lock_border)
    {
        vertices_.resize(point_count);
        for (uint64 i = 0; i < point_count; ++i)
            vertices_[i].position = {points[i].x, points[i].y, points[i].z};
        alive_count_ = point_count;
        triangles_.reserve(index_count / 3);
        for (uint64 t = 0; t + 3 <= index_count; t += 3) {
            const uint32 a = indices[t], b = indices[t + 1], c = indices[t + 2];
            if (a >= point_count || b >= point_count || c >= point_count || a == b || b == c || a == c)
                continue;
            triangle_record tri;
            tri.v[0] = int32(a);
            tri.v[1] = int32(b);
            tri.v[2] = int32(c);
            triangles_.push_back(tri);
            const int32 f = int32(triangles_.size() - 1);
            ComputeNormal(f);
            for (int32 i = 0; i < 3; ++i) {
                vertices_[tri.v[i]].faces.Append(f);
                for (int32 j = 0; j < 3; ++j)
                    if (i != j)
                        append_unique(vertices_[tri.v[i]].neighbours, tri.v[j]);
            }
        }
    }

    decimation_status Reduce(uint32 max_vertices)
    {
        for (uint64 i = 0; i < vertices_.size() && !broken_; ++i)
            ComputeCostAtVertex(int32(i), true);
        while (alive_count_ > max_vertices && !broken_) {
            const int32 u = PickCheapest();
            if (u < 0) {
                jxlog_info(kTag, "WARNING:  no collapse vertex found!  num_verts=%u  max_verts=%u\n",
                           uint32(alive_count_), max_vertices);
                return decimation_status::kNoCollapse;
            }
            Collapse(u, vertices_[u].target);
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
        for (const vertex_record& vertex : vertices_) {
            if (!vertex.alive)
                continue;
            for (int32 f : vertex.faces) {
                if (emitted[f])
                    continue;
                emitted[f] = true;
                for (int32 k = 0; k < 3; ++k) {
                    const vec3& p = vertices_[triangles_[f].v[k]].position;
                    out_indices.Append(uint32(out_points.Count()));
                    out_points.Append({float32(p.x), float32(p.y), float32(p.z)});
                }
            }
        }
    }

private:
    const vec3& Position(int32 v) const { return vertices_[v].position; }

    // n = (v1 - v0) x (v2 - v1), normalised unless it is shorter than the epsilon.
    void ComputeNormal(int32 f)
    {
        triangle_record& t = triangles_[f];
        const vec3 n = cross(Position(t.v[1]) - Position(t.v[0]), Position(t.v[2]) - Position(t.v[1]));
        const float64 l = length(n);
        t.normal = l >= kEpsilon ? vec3{n.x / l, n.y / l, n.z / l} : n;
    }

    // The invariant that every face of a vertex uses it is broken: log the
    // line and stop reducing; the mesh is emitted as it stands.
    void Break(const jxstring_view& line)
    {
        if (!broken_)
            jxlog_info(kTag, line);
        broken_ = true;
    }

    float64 CollapseCost(int32 u, int32 v, bool first)
    {
        vertex_record& vu = vertices_[u];
        int32 sides[64];
        uint32 side_count = 0;
        std::vector<int32> many_sides;
        for (int32 f : vu.faces) {
            if (!triangles_[f].HasVertex(v))
                continue;
            if (side_count < 64)
                sides[side_count] = f;
            else
                many_sides.push_back(f);
            ++side_count;
        }
        auto side = [&](uint32 i) { return i < 64 ? sides[i] : many_sides[i - 64]; };
        if (first && lock_border_ && side_count < 2) {
            vu.locked = true;
            vertices_[v].locked = true;
            return kBorderCost;
        }
        float64 curvature = 0;
        bool turned = false;
        for (int32 f : vu.faces) {
            const triangle_record& t = triangles_[f];
            int32 moved[3] = {t.v[0], t.v[1], t.v[2]};
            const int32 k = t.v[0] == u ? 0 : t.v[1] == u ? 1 : t.v[2] == u ? 2 : -1;
            if (k < 0) {
                Break("BUMMER\n");
                return kTurnOverCost;
            }
            moved[k] = v;
            if (moved[0] != moved[1] && moved[1] != moved[2] && moved[0] != moved[2]) {
                const vec3 q = Position(moved[0]), r = Position(moved[1]), s = Position(moved[2]);
                vec3 n = cross(r - q, s - r);
                const float64 l = length(n);
                n = l > kEpsilon ? vec3{n.x / l, n.y / l, n.z / l} : vec3{0, 0, 1};
                if (dot(n, t.normal) < 0) {
                    turned = true;
                    continue;
                }
            }
            float64 mincurv = 1;
            for (uint32 i = 0; i < side_count; ++i)
                mincurv = std::min(mincurv, (1 - dot(t.normal, triangles_[side(i)].normal)) * kCurvatureScale);
            curvature = std::max(curvature, mincurv);
        }
        if (turned)
            return kTurnOverCost;
        float64 size = 0;
        for (uint32 i = 0; i < side_count; ++i) {
            const triangle_record& t = triangles_[side(i)];
            size = std::max(size, length(cross(Position(t.v[1]) - Position(t.v[0]),
                                               Position(t.v[2]) - Position(t.v[1]))));
        }
        if (lock_border_)
            return size;
        return (curvature * curvature + kBaseWeight) * size;
    }

    void ComputeCostAtVertex(int32 u, bool first)
    {
        vertex_record& vu = vertices_[u];
        vu.target = -1;
        ++vu.stamp;
        if (vu.neighbours.IsEmpty()) {
            vu.cost = kLonelyCost;
        } else {
            vu.cost = kNoCollapseCost;
            for (uint64 i = 0; i < vu.neighbours.Count(); ++i) {
                const int32 n = vu.neighbours[i];
                const float64 c = CollapseCost(u, n, first);
                if (!vu.locked && c < vu.cost) {
                    vu.cost = c;
                    vu.target = n;
                }
            }
        }
        if (vu.cost < kNoCollapseCost)
            queue_.push({vu.cost, u, vu.stamp});
    }

    // The unlocked vertex with the lowest cost below the no-collapse cost, the
    // lower number first; -1 when there is none.
    int32 PickCheapest()
    {
        while (!queue_.empty()) {
            const candidate c = queue_.top();
            queue_.pop();
            const vertex_record& v = vertices_[c.vertex];
            if (v.alive && !v.locked && v.stamp == c.stamp)
                return c.vertex;
        }
        return -1;
    }

    // x forgets y unless a face of x still uses y.
    void RemoveIfNonNeighbour(int32 x, int32 y)
    {
        vertex_record& vx = vertices_[x];
        if (!contains(vx.neighbours, y))
            return;
        for (int32 f : vx.faces)
            if (triangles_[f].HasVertex(y))
                return;
        remove_keeping_order(vx.neighbours, y);
    }

    void DeleteTriangle(int32 f)
    {
        const triangle_record t = triangles_[f];
        for (int32 i = 0; i < 3; ++i)
            remove_keeping_order(vertices_[t.v[i]].faces, f);
        for (int32 i = 0; i < 3; ++i) {
            const int32 j = (i + 1) % 3;
            RemoveIfNonNeighbour(t.v[i], t.v[j]);
            RemoveIfNonNeighbour(t.v[j], t.v[i]);
        }
    }

    void ReplaceVertex(int32 f, int32 u, int32 v)
    {
        triangle_record& t = triangles_[f];
        const int32 k = t.v[0] == u ? 0 : t.v[1] == u ? 1 : t.v[2] == u ? 2 : -1;
        if (k < 0) {
            Break("BUMMER\n");
            return;
        }
        t.v[k] = v;
        remove_keeping_order(vertices_[u].faces, f);
        vertices_[v].faces.Append(f);
        for (int32 i = 0; i < 3; ++i) {
            RemoveIfNonNeighbour(u, t.v[i]);
            RemoveIfNonNeighbour(t.v[i], u);
        }
        for (int32 i = 0; i < 3; ++i)
            for (int32 j = 0; j < 3; ++j)
                if (i != j)
                    append_unique(vertices_[t.v[i]].neighbours, t.v[j]);
        ComputeNormal(f);
    }

    // Takes u out of the vertex list; its neighbours forget it.
    void Release(int32 u)
    {
        vertex_record& vu = vertices_[u];
        for (int32 n : vu.neighbours)
            remove_keeping_order(vertices_[n].neighbours, u);
        vu.neighbours.Free();
        vu.faces.Free();
        vu.alive = false;
        --alive_count_;
    }

    void Collapse(int32 u, int32 v)
    {
        vertex_record& vu = vertices_[u];
        if (vu.locked) {
            Break("aaaaa\n");
            return;
        }
        if (v < 0) {
            Release(u);
            return;
        }
        const id_list neighbours = vu.neighbours;
        for (int64 i = int64(vu.faces.Count()) - 1; i >= 0; --i) {
            const int32 f = vu.faces[uint64(i)];
            if (triangles_[f].HasVertex(v))
                DeleteTriangle(f);
        }
        for (int64 i = int64(vu.faces.Count()) - 1; i >= 0 && !broken_; --i)
            ReplaceVertex(vu.faces[uint64(i)], u, v);
        if (broken_)
            return;
        Release(u);
        for (int32 n : neighbours)
            ComputeCostAtVertex(n, false);
    }

    const bool lock_border_;
    std::vector<vertex_record> vertices_;
    std::vector<triangle_record> triangles_;
    uint64 alive_count_ = 0;
    bool broken_ = false;
    std::priority_queue<candidate, std::vector<candidate>, std::greater<candidate>> queue_;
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
