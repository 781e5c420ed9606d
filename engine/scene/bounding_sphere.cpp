/*
 * Computes the smallest sphere around a point array with a miniball class. Point indices sit in a
 * linked list stored in a node vector, and the list prefix before support_end is the current
 * support set. Push and Pop keep a stack of up to four boundary points, each level holding its own
 * centre and squared radius built by orthogonalising the point against earlier ones.
 * MoveToFrontPass finds the sphere of a list prefix with the pushed points on its boundary.
 * PivotStep adds the point farthest outside, and Run repeats steps until growth stops.
 */
#include "jx/scene/bounding_sphere.h"

#include <vector>

namespace jx {

namespace {

constexpr int kDim = 3;
// A ball in three dimensions is fixed by at most four support points.
constexpr int kMaxSupport = kDim + 1;
// Square of the float64 machine epsilon, 2^-104: a push whose new direction
// is this small against the radius is refused as degenerate.
constexpr float64 kPushEpsilon = 4.930380657631324e-32;
// A point counts as outside when its excess is above this share of the
// squared radius (1e5 float64 epsilons).
constexpr float64 kPivotEpsilon = 2.220446049250313e-11;

struct v3 {
    float64 c[kDim] = {0, 0, 0};
};

float64 squared_distance(const v3& a, const v3& b)
{
    float64 s = 0;
    for (int j = 0; j < kDim; ++j) {
        const float64 d = a.c[j] - b.c[j];
        s += d * d;
    }
    return s;
}

float64 dot(const v3& a, const v3& b)
{
    float64 s = 0;
    for (int j = 0; j < kDim; ++j)
        s += a.c[j] * b.c[j];
    return s;
}

class miniball {
public:
    // The points are not copied, so the array must stay alive while Run works. The sentinel
    // pointing to itself makes the list empty.
    miniball(const vector3_float64* input, uint64 n) : points(input), count(n)
    {
        nodes.reserve(512);
        nodes.push_back({0, kSentinel, kSentinel});  // the list's sentinel: its end
        support_end = kSentinel;
    }

    void Run()
    {
        // largest starts at -1, the same as the initial radius2, so the first step that builds a
        // sphere counts as progress.
        float64 largest = -1;
        int without_progress = 0;
        // Stops after two pivot steps in a row that did not raise radius2 above the best seen
        // before them.
        while (without_progress < 2) {
            const float64 old = largest;
            PivotStep();
            if (radius2 > old)
                without_progress = 0;
            else
                ++without_progress;
            if (radius2 > largest)
                largest = radius2;
        }
    }

    v3 centre;
    float64 radius2 = -1;

private:
    static constexpr uint32 kSentinel = 0;

    struct node {
        uint64 point;
        uint32 prev;
        uint32 next;
    };

    v3 Point(uint64 i) const { return {{points[i].x, points[i].y, points[i].z}}; }
    // Positive when p lies outside the current sphere.
    float64 Excess(const v3& p) const { return squared_distance(p, centre) - radius2; }
    uint32 First() const { return nodes[kSentinel].next; }

    bool Push(const v3& p)
    {
        // The first point gives a sphere of radius 0 at p. q0 is the origin that later directions
        // are measured from.
        if (f == 0) {
            q0 = p;
            c[0] = p;
            r2[0] = 0;
        } else {
            for (int j = 0; j < kDim; ++j)
                v[f].c[j] = p.c[j] - q0.c[j];
            // Gram-Schmidt: a[f][i] uses z[i] = 2|v[i]|², so v[f] loses its component along each
            // earlier direction.
            for (int i = 1; i < f; ++i)
                a[f][i] = (2 / z[i]) * dot(v[i], v[f]);
            for (int i = 1; i < f; ++i) {
                for (int j = 0; j < kDim; ++j)
                    v[f].c[j] -= a[f][i] * v[i].c[j];
            }
            z[f] = 2 * dot(v[f], v[f]);
            // A direction that is nearly in the span of earlier ones would divide by about 0. It
            // is refused, and f stays unchanged.
            if (z[f] < radius2 * kPushEpsilon)
                return false;
            // For example, after (0,0,0), pushing (2,0,0) gives v = (2,0,0), z = 8, e = 4, fk =
            // 0.5, centre (1,0,0) and r2 = 0 + 4 * 0.5 / 2 = 1.
            const float64 e = squared_distance(p, c[f - 1]) - r2[f - 1];
            fk[f] = e / z[f];
            for (int j = 0; j < kDim; ++j)
                c[f].c[j] = c[f - 1].c[j] + fk[f] * v[f].c[j];
            r2[f] = r2[f - 1] + e * fk[f] / 2;
        }
        centre = c[f];
        radius2 = r2[f];
        ++f;
        return true;
    }

    // Only the stack shrinks. centre and radius2 keep the deeper level's result.
    void Pop() { --f; }

    void Unlink(uint32 j)
    {
        nodes[nodes[j].prev].next = nodes[j].next;
        nodes[nodes[j].next].prev = nodes[j].prev;
    }

    void LinkFront(uint32 j)
    {
        const uint32 first = First();
        nodes[j].prev = kSentinel;
        nodes[j].next = first;
        nodes[first].prev = j;
        nodes[kSentinel].next = j;
    }

    void MoveToFront(uint32 j)
    {
        // When j was the support boundary, the boundary moves on before j is relinked, so the
        // support prefix grows by j.
        if (support_end == j)
            support_end = nodes[j].next;
        Unlink(j);
        LinkFront(j);
    }

    // The move-to-front pass over the nodes before end.
    void MoveToFrontPass(uint32 end)
    {
        // The support prefix starts empty, and move-to-front calls extend it.
        support_end = First();
        // Four pushed points fix the sphere, so no further point can be added to its boundary.
        if (f == kMaxSupport)
            return;
        for (uint32 j = First(); j != end;) {
            // next is read first because MoveToFront relinks j.
            const uint32 next = nodes[j].next;
            const v3 p = Point(nodes[j].point);
            // Recursively solves the earlier points with p on the boundary, then moves j to the
            // front so it is met early in later passes.
            if (Excess(p) > 0 && Push(p)) {
                MoveToFrontPass(j);
                Pop();
                MoveToFront(j);
            }
            j = next;
        }
    }

    bool InSupport(uint64 point) const
    {
        for (uint32 j = First(); j != support_end; j = nodes[j].next) {
            if (nodes[j].point == point)
                return true;
        }
        return false;
    }

    void PivotStep()
    {
        uint64 pivot = 0;
        float64 max_excess = 0;
        for (uint64 k = 0; k < count; ++k) {
            // With radius2 at -1, every excess is at least 1, so the first step always picks a
            // pivot.
            const float64 e = Excess(Point(k));
            if (e > max_excess) {
                max_excess = e;
                pivot = k;
            }
        }
        if (!(radius2 < 0 || max_excess > radius2 * kPivotEpsilon))
            return;
        // A pivot already in the support, or a refused push, leaves the sphere as it is. Run
        // counts that as no progress.
        if (InSupport(pivot) || !Push(Point(pivot)))
            return;
        MoveToFrontPass(support_end);
        Pop();
        // Each pivot gets a new node, so the same index may appear in the list more than once.
        nodes.push_back({pivot, kSentinel, kSentinel});
        LinkFront(uint32(nodes.size() - 1));
        uint32 distance = 0;
        // Counts the support prefix up to five. With five entries the last one is dropped, so at
        // most four points stay in the support.
        for (uint32 j = First(); j != support_end && distance <= kMaxSupport + 1; j = nodes[j].next)
            ++distance;
        if (distance == kMaxSupport + 1)
            support_end = nodes[support_end].prev;
    }

    const vector3_float64* points;
    uint64 count;
    std::vector<node> nodes;
    uint32 support_end;

    // f is the number of pushed points, 0 to 4, and indexes the per-level arrays below.
    int f = 0;
    v3 q0;
    v3 v[kMaxSupport];
    float64 z[kMaxSupport] = {};
    float64 fk[kMaxSupport] = {};
    float64 a[kMaxSupport][kMaxSupport] = {};
    v3 c[kMaxSupport];
    float64 r2[kMaxSupport] = {};
};

}  // namespace

bool jxsphere_enclose(const vector3_float64* points, uint64 count, vector3_float64& centre, float64& squared_radius)
{
    if (count == 0)
        return false;
    // A single point gives radius2 0 at that point after one push.
    miniball solver(points, count);
    solver.Run();
    centre = {solver.centre.c[0], solver.centre.c[1], solver.centre.c[2]};
    squared_radius = solver.radius2;
    return true;
}

}  // namespace jx
