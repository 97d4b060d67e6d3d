// The host's vector and transform arithmetic.

#include "host/geometry.h"

#include <cmath>

Point3 Normalize(const Point3& p) {
  // The length is summed in double so that very small or very large vectors neither underflow
  // to a zero length nor overflow to an infinite one.
  const double dx = p.x, dy = p.y, dz = p.z;
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (length == 0.0) return Point3(0.0f, 0.0f, 0.0f);
  const float flength = static_cast<float>(length);
  if (flength > 0.0f && std::isfinite(flength)) {
    return Point3(p.x / flength, p.y / flength, p.z / flength);
  }
  // The length itself is outside the float range: divide in double.
  return Point3(static_cast<float>(dx / length), static_cast<float>(dy / length),
                static_cast<float>(dz / length));
}

Matrix3::Matrix3() { IdentityMatrix(); }

Matrix3::Matrix3(const Point3& xAxis, const Point3& yAxis, const Point3& zAxis,
                 const Point3& trans) {
  rows[0] = xAxis;
  rows[1] = yAxis;
  rows[2] = zAxis;
  rows[3] = trans;
}

void Matrix3::IdentityMatrix() {
  rows[0] = Point3(1.0f, 0.0f, 0.0f);
  rows[1] = Point3(0.0f, 1.0f, 0.0f);
  rows[2] = Point3(0.0f, 0.0f, 1.0f);
  rows[3] = Point3(0.0f, 0.0f, 0.0f);
}

bool Matrix3::operator==(const Matrix3& b) const {
  return rows[0] == b.rows[0] && rows[1] == b.rows[1] && rows[2] == b.rows[2] &&
         rows[3] == b.rows[3];
}

Matrix3 operator*(const Matrix3& a, const Matrix3& b) {
  Matrix3 c;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) {
      float sum = a.rows[i][0] * b.rows[0][j];
      sum += a.rows[i][1] * b.rows[1][j];
      sum += a.rows[i][2] * b.rows[2][j];
      if (i == 3) sum += b.rows[3][j];
      c.rows[i][j] = sum;
    }
  }
  return c;
}

Point3 operator*(const Point3& p, const Matrix3& m) {
  Point3 r;
  for (int j = 0; j < 3; ++j) {
    float sum = p.x * m.rows[0][j];
    sum += p.y * m.rows[1][j];
    sum += p.z * m.rows[2][j];
    sum += m.rows[3][j];
    r[j] = sum;
  }
  return r;
}

Matrix3 Inverse(const Matrix3& m) {
  // Cofactors in double: the float inputs are exact there, so the result is the float nearest
  // to the true inverse in almost every case.
  double a[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) a[i][j] = m.rows[i][j];
  }
  double cof[3][3];
  cof[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  cof[0][1] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  cof[0][2] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  cof[1][0] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
  cof[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
  cof[1][2] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
  cof[2][0] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
  cof[2][1] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
  cof[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  const double det = a[0][0] * cof[0][0] + a[0][1] * cof[0][1] + a[0][2] * cof[0][2];

  Matrix3 r;
  if (det == 0.0 || !std::isfinite(det)) {
    for (int i = 0; i < 4; ++i) r.rows[i] = Point3(0.0f, 0.0f, 0.0f);
    return r;
  }
  // inverse[i][j] = cofactor[j][i] / det (the adjugate is the transposed cofactor matrix).
  double inv[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) inv[i][j] = cof[j][i] / det;
  }
  // p = (q - t) * A^-1, so the inverse's translation is -(t * A^-1).
  const double t[3] = {m.rows[3].x, m.rows[3].y, m.rows[3].z};
  for (int j = 0; j < 3; ++j) {
    const double tj = -(t[0] * inv[0][j] + t[1] * inv[1][j] + t[2] * inv[2][j]);
    r.rows[3][j] = static_cast<float>(tj) + 0.0f;  // + 0.0f turns -0 into +0
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r.rows[i][j] = static_cast<float>(inv[i][j]) + 0.0f;
  }
  return r;
}
