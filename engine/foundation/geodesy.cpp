/*
 * Converts between WGS84 geographic coordinates, Swiss grid coordinates and earth-centred
 * Cartesian (ECEF) coordinates, keeping no state. Every conversion into ECEF ends in
 * GeographicToEcef; Swiss grid input first passes through SwissToEcef's polynomial to get
 * longitude and latitude in radians. The way back starts from an estimated latitude:
 * jxwgs84_ecef_to_lonlat applies one refinement step to it, and jxwgs84_ecef_height derives the
 * height from it in closed form. jxwgs84_ecef_add_local builds an east-north-up frame at the base
 * point and moves along it.
 */
#include "jx/foundation/geodesy.h"

#include <cmath>

namespace jx {

namespace
{

// WGS84, with the values the engine has always used.
constexpr double kA = 6378137.0;                      // semi-major axis
constexpr double kE2 = 0.0066943799901413165;         // first eccentricity squared
constexpr double kOneMinusE2 = 0.9933056200098587;    // 1 - e^2
constexpr double kInvOneMinusE2 = 1.0067394967422765; // 1 / (1 - e^2)
constexpr double kInvOneMinusE2Sq = 1.0135244143008921; // 1 / (1 - e^2)^2
constexpr double kB = 6356752.314245179;              // semi-minor axis
constexpr double kBOver2A2 = 7.812996093806486e-08;   // b / (2 a^2)

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kThreeHalvesPi = 4.71238898038469;

// Closer to the polar axis than this (squared, in m^2) the height uses the
// near-axis form.
constexpr double kNearAxisSquared = 10000000.0;

// Radius of curvature in the prime vertical: a at the equator (sin_phi 0), growing to a / sqrt(1 -
// e^2) at the poles.
double PrimeVerticalRadius(double sin_phi)
{
    return kA / std::sqrt(1.0 - kE2 * sin_phi * sin_phi);
}

void GeographicToEcef(vector3_float64& out, double lambda, double phi, double h)
{
    const double sin_phi = std::sin(phi);
    const double cos_phi = std::cos(phi);
    const double n = PrimeVerticalRadius(sin_phi);
    out.x = (n + h) * cos_phi * std::cos(lambda);
    out.y = (n + h) * cos_phi * std::sin(lambda);
    // The polar component uses N(1 - e^2) rather than N. For example, longitude 0, latitude 0 and
    // height 0 give (a, 0, 0).
    out.z = (n * kOneMinusE2 + h) * sin_phi;
}

void SwissToEcef(vector3_float64& out, bool lv95, double easting, double northing, double height)
{
    double y;
    double x;
    if (lv95)
    {
        // Shifted by the frame's grid offset, then scaled by 1e-6, so the polynomial below works
        // on small numbers near zero.
        y = (easting - 2600000.0) * 1e-6;
        x = (northing - 1200000.0) * 1e-6;
    }
    else
    {
        y = (easting - 600000.0) * 1e-6;
        x = (northing - 200000.0) * 1e-6;
    }
    const double phi = 0.8194509527598063 + 0.1569958568753939 * x - 0.013137384167969984 * y * y -
                       0.0001225608985844907 * x * x - 0.002167117154559626 * x * y * y -
                       0.0006787391535533503 * x * x * x;
    const double lambda = 0.12982871138918287 + 0.2292675171320736 * y +
                          0.03837222715792999 * y * x + 0.006331666675290539 * y * x * x -
                          0.0021137876496375766 * y * y * y;
    // The grid height is passed through unchanged as the height above the ellipsoid.
    GeographicToEcef(out, lambda, phi, height);
}

void Normalise(double& x, double& y, double& z)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    x /= length;
    y /= length;
    z /= length;
}

} // namespace

double jxpolar_angle(double x, double y)
{
    if (x > 0)
    {
        const double angle = std::atan(y / x);
        // atan gives values in (-pi/2, pi/2). A negative angle (y < 0) moves into [3pi/2, 2pi).
        return y < 0 ? angle + 2.0 * kPi : angle;
    }
    if (x < 0)
        return std::atan(y / x) + kPi;
    return y > 0 ? kHalfPi : kThreeHalvesPi;
}

void jxwgs84_lonlat_to_ecef(vector3_float64& out, const vector2_float64& lonlat)
{
    GeographicToEcef(out, lonlat.x, lonlat.y, 0.0);
}

void jxwgs84_lonlatheight_to_ecef(vector3_float64& out, const vector3_float64& lon_lat_height)
{
    GeographicToEcef(out, lon_lat_height.x, lon_lat_height.y, lon_lat_height.z);
}

void jxwgs84_lonlat_add_to_ecef(vector3_float64& out, const vector3_float64& base,
                                const vector3_float64& offset)
{
    // Angles are added without wrapping, so the sum can leave [0, 2pi) or pass a pole.
    GeographicToEcef(out, base.x + offset.x, base.y + offset.y, base.z + offset.z);
}

void jxswissgrid_to_ecef(vector3_float64& out, const vector3_float64& easting_northing_height)
{
    const vector3_float64& v = easting_northing_height;
    SwissToEcef(out, v.x > 2000000.0, v.x, v.y, v.z);
}

void jxswissgrid_add_to_ecef(vector3_float64& out, const vector3_float64& base,
                             const vector3_float64& offset)
{
    // The frame is chosen by the base easting, so an offset that crosses 2,000,000 does not switch
    // frames.
    SwissToEcef(out, base.x > 2000000.0, base.x + offset.x, base.y + offset.y, base.z + offset.z);
}

void jxwgs84_ecef_add_local(vector3_float64& out, const vector3_float64& base_ecef,
                            const vector3_float64& offset)
{
    const double x = base_ecef.x;
    const double y = base_ecef.y;
    const double z = base_ecef.z;

    // East: horizontal, perpendicular to the meridian. On the polar axis the
    // meridian is undefined; take longitude 0's east, +Y.
    double ex = 0.0;
    double ey = 1.0;
    double p = std::sqrt(x * x + y * y);
    if (p == 0.0 && (x != 0.0 || y != 0.0))
        p = std::hypot(x, y); // the squares underflowed
    if (p != 0.0)
    {
        ex = -y / p;
        ey = x / p;
    }

    // Up: the ellipsoid normal through the base.
    double ux = x;
    double uy = y;
    // (x, y, z / (1 - e^2)) is the gradient direction of the ellipsoid through the base. At the
    // earth's centre its length is 0 and the normalised result is NaN.
    double uz = z * kInvOneMinusE2;
    Normalise(ux, uy, uz);

    // North: up x east.
    double nx = -uz * ey;
    double ny = uz * ex;
    double nz = ux * ey - uy * ex;
    Normalise(nx, ny, nz);

    const double east = offset.x;
    const double north = offset.y;
    const double up = offset.z;
    out.x = x + east * ex + north * nx + up * ux;
    out.y = y + east * ey + north * ny + up * uy;
    // East has no z component, so z gets only the north and up terms.
    out.z = z + north * nz + up * uz;
}

void jxwgs84_ecef_to_lonlat(vector2_float64& out, const vector3_float64& ecef)
{
    const double x = ecef.x;
    const double y = ecef.y;
    const double z = ecef.z;
    const double p = std::sqrt(x * x + y * y);
    // Initial latitude, exact for a point on the surface. When p is 0, z / p is infinite and atan
    // gives +-pi/2.
    const double phi0 = std::atan(kInvOneMinusE2 / p * z);
    const double s = std::sin(phi0);
    const double c = std::cos(phi0);
    const double n = kA / std::sqrt(1.0 - kE2 * s * s);
    const double h0 = p / c - n;
    out.x = jxpolar_angle(x, y);
    // One correction step: the latitude is recomputed with the estimated height h0 in place of the
    // true one.
    out.y = std::atan(z / ((1.0 - kE2 * n / (h0 - s * s * h0 * kE2 + n)) * p));
}

double jxwgs84_ecef_height(const vector3_float64& ecef)
{
    const double x = ecef.x;
    const double y = ecef.y;
    const double z = ecef.z;
    const double q = x * x + y * y;
    // 1e7 m^2 corresponds to about 3162 m from the axis. Inside that, the near-pole form is used.
    if (q < kNearAxisSquared)
        return std::fabs(z) + q * kBOver2A2 - kB;
    // t is tan^2 of the initial latitude, so s2 is its sin^2. On the equator, t = 0 and the height
    // reduces to p - a.
    const double t = z * z * kInvOneMinusE2Sq / q;
    const double s2 = t / (t + 1.0);
    const double d = s2 * kE2;
    const double h0 = std::sqrt(q / (1.0 - s2)) - kA / std::sqrt(1.0 - d);
    return h0 - d * h0;
}

}  // namespace jx
