/*
 * Converts between Euler angles in degrees and unit quaternions, and turns vectors by a
 * quaternion.
 */
#include "engine/base/math.h"

namespace eng {
namespace {
float wrap360(float d) {
  float r = std::fmod(d, 360.f);
  if (r < 0) r += 360.f;
  // Adding 360 to a tiny negative such as -1e-6 rounds to 360 itself; it becomes 0 here to keep
  // the result below 360.
  if (r >= 360.f - 1e-4f) r = 0;
  return r;
}
}  // namespace

// Z, then X, then Y (the usual engine convention for UI: z is the view axis).
Quat Quat::fromEuler(Vec3 deg) {
  const float d2r = kPi / 180.f;
  float cx = std::cos(deg.x * d2r / 2), sx = std::sin(deg.x * d2r / 2);
  float cy = std::cos(deg.y * d2r / 2), sy = std::sin(deg.y * d2r / 2);
  float cz = std::cos(deg.z * d2r / 2), sz = std::sin(deg.z * d2r / 2);
  Quat qx{sx, 0, 0, cx}, qy{0, sy, 0, cy}, qz{0, 0, sz, cz};
  // The rightmost factor acts first on a vector, so this order is what makes z come first.
  return qy * qx * qz;
}

Vec3 Quat::euler() const {
  const float r2d = 180.f / kPi;
  float sinx = 2 * (w * x - y * z);
  float ex;
  float ey, ez;
  // Within about 0.8 degrees of x = ±90, y and z turn about the same axis: z reads 0 and y takes
  // the whole turn.
  if (std::fabs(sinx) >= 0.9999f) {
    ex = std::copysign(kPi / 2, sinx);
    ey = std::atan2(-2 * (x * z - w * y), 1 - 2 * (y * y + z * z));
    ez = 0;
  } else {
    ex = std::asin(sinx);
    ey = std::atan2(2 * (x * z + w * y), 1 - 2 * (x * x + y * y));
    ez = std::atan2(2 * (x * y + w * z), 1 - 2 * (x * x + z * z));
  }
  return {wrap360(ex * r2d), wrap360(ey * r2d), wrap360(ez * r2d)};
}

Vec3 Quat::rotate(Vec3 v) const {
  Quat p{v.x, v.y, v.z, 0};
  // The conjugate undoes the rotation only for a unit quaternion.
  Quat c{-x, -y, -z, w};
  Quat r = (*this) * p * c;
  return {r.x, r.y, r.z};
}

}  // namespace eng
