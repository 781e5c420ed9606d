// cmp_bc1_cluster.h: the cluster fit of a BC1 block's colours in the
// four-colour palette, the thorough fit of the BC1 encoder.
#pragma once

namespace cmp {

// The distinct colours of a block that count, each with its weight (the
// number of its pixels, or their summed weights). Weights are whole numbers,
// so every sum of them and of weighted colours is exact in float.
struct ColourSet {
    int n = 0;
    float c[16][3];  // R, G, B
    float w[16];
};

// The four-colour end points that leave the least error over the set among
// all splits of the colours, in their order along axis, into the palette's
// four runs (end point 0, 2/3 of the way, 1/3, end point 1): each split gets
// its least-squares end points, rounded to 5:6:5, and the error they leave.
// Ties go to the first split in that order, so the result is the same
// whatever the vector width. e0 and e1 take the 5-, 6- and 5-bit values;
// false (nothing written) when the set has fewer than two colours.
bool cluster_fit4(const ColourSet& set, const float axis[3], int e0[3], int e1[3]);

}  // namespace cmp
