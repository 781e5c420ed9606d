#include "jx/foundation/geodesy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

using namespace jx;

namespace
{

constexpr double kPi = 3.141592653589793;
constexpr double kDegree = kPi / 180.0;
constexpr double kArcSecond = kDegree / 3600.0;
constexpr double kA = 6378137.0;
constexpr double kB = 6356752.314245179;

void ExpectNear(const vector3_float64& got, const vector3_float64& want, double tolerance)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

bool Finite(const vector3_float64& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

TEST(Geodesy, polar_angle_covers_zero_to_two_pi)
{
    struct Case { double x, y, want; };
    const Case kCases[] = {
        //  x    y    want
        {   1,   0,   0 },
        {   1,   1,   kPi / 4 },
        {   0,   1,   kPi / 2 },
        {  -1,   1,   3 * kPi / 4 },
        {  -1,   0,   kPi },
        {  -1,  -1,   5 * kPi / 4 },
        {   0,  -1,   3 * kPi / 2 },
        {   1,  -1,   7 * kPi / 4 },
        {   0,   0,   3 * kPi / 2 },   // the origin: as x = 0, y <= 0
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        const double got = jxpolar_angle(c.x, c.y);
        EXPECT_NEAR(got, c.want, 1e-15);
        EXPECT_GE(got, 0.0);
        EXPECT_LT(got, 2 * kPi);
    }
}

TEST(Geodesy, surface_reference_points)
{
    vector3_float64 out;
    jxwgs84_lonlat_to_ecef(out, {0, 0});
    EXPECT_EQ(out.x, kA);
    EXPECT_EQ(out.y, 0.0);
    EXPECT_EQ(out.z, 0.0);

    jxwgs84_lonlat_to_ecef(out, {kPi / 2, 0});
    ExpectNear(out, {0, kA, 0}, 1e-9);

    jxwgs84_lonlat_to_ecef(out, {0, kPi / 2});
    ExpectNear(out, {0, 0, kB}, 1e-6);

    jxwgs84_lonlat_to_ecef(out, {0, -kPi / 2});
    ExpectNear(out, {0, 0, -kB}, 1e-6);

    EXPECT_NEAR(jxwgs84_ecef_height({kA, 0, 0}), 0.0, 1e-9);
    EXPECT_NEAR(jxwgs84_ecef_height({0, kA + 250, 0}), 250.0, 1e-9);
    // Near the polar axis the height uses the near-axis form.
    EXPECT_NEAR(jxwgs84_ecef_height({0, 0, kB + 100}), 100.0, 1e-9);
    EXPECT_NEAR(jxwgs84_ecef_height({0, 0, -kB - 100}), 100.0, 1e-9);
}

TEST(Geodesy, geographic_round_trips)
{
    // Longitudes come back in [0, 2pi): a negative one comes back plus 2pi.
    for (double lat = -89.5; lat <= 89.5; lat += 8.5)
    {
        for (double lon : {-179.0, -45.5, 0.0, 7.44, 90.0, 181.0})
        {
            for (double h : {-400.0, 0.0, 1500.0, 12000.0})
            {
                SCOPED_TRACE(testing::Message() << lon << " " << lat << " " << h);
                vector3_float64 ecef;
                jxwgs84_lonlatheight_to_ecef(ecef, {lon * kDegree, lat * kDegree, h});
                vector2_float64 back;
                jxwgs84_ecef_to_lonlat(back, ecef);
                const double want_lon = lon < 0 ? lon + 360 : lon;
                EXPECT_NEAR(back.x, want_lon * kDegree, 1e-12);
                EXPECT_NEAR(back.y, lat * kDegree, 1e-10);
                EXPECT_NEAR(jxwgs84_ecef_height(ecef), h, 1e-3);
            }
        }
    }
}

TEST(Geodesy, negative_y_gives_longitude_between_pi_and_two_pi)
{
    vector2_float64 out;
    jxwgs84_ecef_to_lonlat(out, {1000000, -6000000, 500000});
    EXPECT_GT(out.x, kPi);
    EXPECT_LT(out.x, 2 * kPi);
}

TEST(Geodesy, polar_axis_has_a_latitude_of_plus_or_minus_half_pi)
{
    vector2_float64 out;
    jxwgs84_ecef_to_lonlat(out, {0, 0, kB});
    EXPECT_NEAR(out.x, 3 * kPi / 2, 1e-15);
    EXPECT_NEAR(out.y, kPi / 2, 1e-15);
    jxwgs84_ecef_to_lonlat(out, {0, 0, -kB - 500});
    EXPECT_NEAR(out.y, -kPi / 2, 1e-15);
}

TEST(Geodesy, additions_match_the_converted_sum)
{
    const vector3_float64 base = {0.2, 0.7, 300};
    const vector3_float64 offset = {0.001, -0.002, 25};
    vector3_float64 added;
    vector3_float64 direct;
    jxwgs84_lonlat_add_to_ecef(added, base, offset);
    jxwgs84_lonlatheight_to_ecef(direct, {base.x + offset.x, base.y + offset.y, base.z + offset.z});
    EXPECT_EQ(added.x, direct.x);
    EXPECT_EQ(added.y, direct.y);
    EXPECT_EQ(added.z, direct.z);
}

TEST(Geodesy, swiss_grid_published_example)
{
    // The Swiss federal survey's example: LV03 (700000, 100000) is
    // 8 43' 49.80" E, 46 02' 38.86" N by the approximate formulas.
    vector3_float64 ecef;
    jxswissgrid_to_ecef(ecef, {700000, 100000, 600});
    vector2_float64 lonlat;
    jxwgs84_ecef_to_lonlat(lonlat, ecef);
    EXPECT_NEAR(lonlat.x, (8 * 3600 + 43 * 60 + 49.80) * kArcSecond, 0.01 * kArcSecond);
    EXPECT_NEAR(lonlat.y, (46 * 3600 + 2 * 60 + 38.86) * kArcSecond, 0.01 * kArcSecond);
    EXPECT_NEAR(jxwgs84_ecef_height(ecef), 600.0, 1e-3);   // no height correction
}

TEST(Geodesy, swiss_grid_frames)
{
    // The two frames' origins are the same point near Bern.
    vector3_float64 lv03;
    vector3_float64 lv95;
    jxswissgrid_to_ecef(lv03, {600000, 200000, 500});
    jxswissgrid_to_ecef(lv95, {2600000, 1200000, 500});
    EXPECT_EQ(lv03.x, lv95.x);
    EXPECT_EQ(lv03.y, lv95.y);
    EXPECT_EQ(lv03.z, lv95.z);

    // The frame of an addition follows the base: an LV95 base with an offset
    // that leads below 2,000,000 still uses the LV95 origin.
    vector3_float64 added;
    jxswissgrid_add_to_ecef(added, {2600000, 1200000, 500}, {-700000, 1000, 10});
    vector3_float64 same_in_lv03;
    jxswissgrid_to_ecef(same_in_lv03, {-100000, 201000, 510});
    EXPECT_EQ(added.x, same_in_lv03.x);
    EXPECT_EQ(added.y, same_in_lv03.y);
    EXPECT_EQ(added.z, same_in_lv03.z);
}

TEST(Geodesy, local_offsets_follow_east_north_up)
{
    // On the equator at longitude 0: east is +Y, north +Z, up +X.
    vector3_float64 out;
    jxwgs84_ecef_add_local(out, {kA, 0, 0}, {10, 20, 30});
    ExpectNear(out, {kA + 30, 10, 20}, 1e-9);

    // Up is the ellipsoid normal: moving up from a surface point gives the
    // position at that height.
    for (double lat : {-60.0, -10.0, 35.0, 80.0})
    {
        SCOPED_TRACE(lat);
        vector3_float64 surface;
        vector3_float64 raised;
        vector3_float64 moved;
        jxwgs84_lonlatheight_to_ecef(surface, {1.1, lat * kDegree, 0});
        jxwgs84_lonlatheight_to_ecef(raised, {1.1, lat * kDegree, 100});
        jxwgs84_ecef_add_local(moved, surface, {0, 0, 100});
        ExpectNear(moved, raised, 1e-6);

        // A short step north raises the latitude and keeps the longitude.
        jxwgs84_ecef_add_local(moved, surface, {0, 10, 0});
        vector2_float64 lonlat;
        jxwgs84_ecef_to_lonlat(lonlat, moved);
        EXPECT_NEAR(lonlat.x, 1.1, 1e-12);
        EXPECT_GT(lonlat.y, lat * kDegree);
    }
}

TEST(Geodesy, local_offsets_on_the_polar_axis_are_finite)
{
    // East is undefined on the axis; it is taken as +Y, north as up x east.
    vector3_float64 out;
    jxwgs84_ecef_add_local(out, {0, 0, kB}, {1, 2, 3});
    ASSERT_TRUE(Finite(out));
    ExpectNear(out, {-2, 1, kB + 3}, 1e-9);

    jxwgs84_ecef_add_local(out, {0, 0, -kB}, {1, 2, 3});
    ASSERT_TRUE(Finite(out));
    ExpectNear(out, {2, 1, -kB - 3}, 1e-9);

    // So close to the axis that x^2 + y^2 underflows: still a proper east.
    jxwgs84_ecef_add_local(out, {1e-170, 0, kB}, {1, 0, 0});
    ASSERT_TRUE(Finite(out));
    EXPECT_NEAR(out.y, 1.0, 1e-12);
}

} // namespace
