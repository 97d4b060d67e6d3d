#pragma once
// The host's vector and transform types. Points are row vectors: p * M maps p by M.

#include "host/host_export.h"

class Point3 {
 public:
  float x = 0.0f, y = 0.0f, z = 0.0f;

  Point3() = default;
  Point3(float px, float py, float pz) : x(px), y(py), z(pz) {}

  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  Point3 operator-(const Point3& b) const { return Point3(x - b.x, y - b.y, z - b.z); }
  Point3 operator+(const Point3& b) const { return Point3(x + b.x, y + b.y, z + b.z); }
  Point3 operator*(float f) const { return Point3(x * f, y * f, z * f); }
  Point3 operator/(float f) const { return Point3(x / f, y / f, z / f); }
  Point3& operator+=(const Point3& b) {
    x += b.x;
    y += b.y;
    z += b.z;
    return *this;
  }
  // Exact component equality (so +0 equals -0 and NaN equals nothing).
  bool operator==(const Point3& b) const { return x == b.x && y == b.y && z == b.z; }
  bool operator!=(const Point3& b) const { return !(*this == b); }
};

// Cross product.
inline Point3 operator^(const Point3& a, const Point3& b) {
  return Point3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// p scaled to unit length (each component divided by the float length); a vector of length 0
// gives (0, 0, 0), never NaN.
HOST_API Point3 Normalize(const Point3& p);

// A 4x3 transform: rows 0, 1, 2 are the images of the X, Y and Z axes, row 3 the translation.
class HOST_API Matrix3 {
 public:
  Point3 rows[4];

  // The identity.
  Matrix3();
  Matrix3(const Point3& xAxis, const Point3& yAxis, const Point3& zAxis, const Point3& trans);

  Point3& operator[](int i) { return rows[i]; }
  const Point3& operator[](int i) const { return rows[i]; }
  Point3 GetRow(int i) const { return rows[i]; }
  void SetRow(int i, const Point3& p) { rows[i] = p; }
  Point3 GetTrans() const { return rows[3]; }
  void SetTrans(const Point3& p) { rows[3] = p; }
  void IdentityMatrix();
  bool operator==(const Matrix3& b) const;
};

// a * b: first a, then b (p * (a * b) == (p * a) * b). Float arithmetic, summed in index order.
HOST_API Matrix3 operator*(const Matrix3& a, const Matrix3& b);
// p * m: the point mapped by m, translation included.
HOST_API Point3 operator*(const Point3& p, const Matrix3& m);
// Inverse of an affine transform (the 3x3 part by cofactors, then the translation). A singular
// 3x3 part has no inverse: the answer is then all zeros, translation included.
HOST_API Matrix3 Inverse(const Matrix3& m);
