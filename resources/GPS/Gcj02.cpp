/*
 * Shifts a WGS-84 point by an offset built from a polynomial and sine waves around 105 E, 35 N.
 * The two helpers give that offset in metres; WgsToGcj turns it into degrees with the ellipsoid's
 * radii at the point's latitude and adds it.
 */
#include "resources/GPS/Gcj02.h"

#include <cmath>

namespace gps {
namespace {

constexpr double kPi = 3.14159265358979324;
constexpr double kA = 6378245.0;                   // semi-major axis of the Krasovsky ellipsoid
constexpr double kEe = 0.00669342162296594323;     // its eccentricity squared

double TransformLat(double x, double y) {
    // x is negative west of 105 E, so the root is taken of its absolute value.
    double r = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y / 3.0 * kPi)) * 2.0 / 3.0;
    r += (160.0 * std::sin(y / 12.0 * kPi) + 320.0 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
    return r;
}

double TransformLon(double x, double y) {
    double r = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x / 3.0 * kPi)) * 2.0 / 3.0;
    r += (150.0 * std::sin(x / 12.0 * kPi) + 300.0 * std::sin(x / 30.0 * kPi)) * 2.0 / 3.0;
    return r;
}

}  // namespace

LonLat WgsToGcj(LonLat wgs) {
    double dLat = TransformLat(wgs.lon - 105.0, wgs.lat - 35.0);
    double dLon = TransformLon(wgs.lon - 105.0, wgs.lat - 35.0);
    double radLat = wgs.lat / 180.0 * kPi;
    double magic = std::sin(radLat);
    magic = 1 - kEe * magic * magic;
    double sqrtMagic = std::sqrt(magic);
    // The divisor is the meridian radius at this latitude times pi: metres * 180 / (radius * pi)
    // gives degrees.
    dLat = (dLat * 180.0) / ((kA * (1 - kEe)) / (magic * sqrtMagic) * kPi);
    // Circles of latitude shrink with the cosine, so at 60 N the same metres give about twice the
    // degrees they give at the equator.
    dLon = (dLon * 180.0) / (kA / sqrtMagic * std::cos(radLat) * kPi);
    return {wgs.lon + dLon, wgs.lat + dLat};
}

}  // namespace gps
