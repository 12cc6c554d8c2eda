/*
 * Small value types for positions, rectangles, colours and rotations, passed by copy and free of
 * shared state. Equality, where defined, compares the floats exactly, so results of arithmetic may
 * differ by a rounding error.
 */
#pragma once
#include <cmath>
#include <cstdint>

namespace eng {

struct Vec2 {
  float x = 0, y = 0;
  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  // Multiplies x by x and y by y; it is not a dot product.
  friend Vec2 operator*(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
  friend bool operator==(Vec2, Vec2) = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend bool operator==(Vec3, Vec3) = default;
  Vec2 xy() const { return {x, y}; }
};

// Axis-aligned rectangle in design units, y up (origin bottom-left of the canvas).
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  // Left and bottom edges are inside, right and top are not: with x = 0 and w = 10, 0 is in and 10
  // is out, so touching rectangles never share a point.
  bool contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
  Rect intersect(const Rect& o) const {
    float x0 = std::fmax(x, o.x), y0 = std::fmax(y, o.y);
    float x1 = std::fmin(x + w, o.x + o.w), y1 = std::fmin(y + h, o.y + o.h);
    // Spans 0..10 and 5..20 give x = 5, w = 5. Without overlap the size is clamped to 0, and
    // contains() is then false for every point.
    return {x0, y0, std::fmax(0.f, x1 - x0), std::fmax(0.f, y1 - y0)};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(Color, Color) = default;
  static Color rgba8(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    // Maps 0..255 to 0..1, so 255 gives exactly 1 and 51 gives 0.2.
    return {r / 255.f, g / 255.f, b / 255.f, a / 255.f};
  }
};

// Rotation as a unit quaternion, so that Euler angles beyond ±360 read back consistently.
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  static Quat fromEuler(Vec3 degrees);
  Vec3 euler() const;  // degrees, each in [0, 360)
  // The order matters: a * b turns by b first, then by a.
  friend Quat operator*(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
  }
  Vec3 rotate(Vec3 v) const;
};

constexpr float kPi = 3.14159265358979323846f;

}  // namespace eng
