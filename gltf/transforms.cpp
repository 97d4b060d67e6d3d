// Axes and transforms: host to glTF, and matrices as translation, rotation and scale.

#include <algorithm>
#include <cmath>
#include <limits>

#include "gltf/gltf_build.h"

namespace {

// Relative size of what may remain of shear, or of a rotation's error, before the matrix counts
// as one that translation, rotation and scale do not express.
constexpr double kShearTolerance = 1e-4;

double Determinant3(const double a[9]) {  // column-major 3x3
  return a[0] * (a[4] * a[8] - a[7] * a[5]) - a[3] * (a[1] * a[8] - a[7] * a[2]) +
         a[6] * (a[1] * a[5] - a[4] * a[2]);
}

// Inverse transpose of a column-major 3x3 by cofactors; false when singular.
bool InverseTranspose3(const double a[9], double out[9]) {
  const double det = Determinant3(a);
  if (det == 0.0 || !std::isfinite(det)) return false;
  // Cofactor matrix divided by the determinant is the inverse transpose.
  out[0] = (a[4] * a[8] - a[5] * a[7]) / det;
  out[1] = (a[5] * a[6] - a[3] * a[8]) / det;
  out[2] = (a[3] * a[7] - a[4] * a[6]) / det;
  out[3] = (a[2] * a[7] - a[1] * a[8]) / det;
  out[4] = (a[0] * a[8] - a[2] * a[6]) / det;
  out[5] = (a[1] * a[6] - a[0] * a[7]) / det;
  out[6] = (a[1] * a[5] - a[2] * a[4]) / det;
  out[7] = (a[2] * a[3] - a[0] * a[5]) / det;
  out[8] = (a[0] * a[4] - a[1] * a[3]) / det;
  return true;
}

// The unit quaternion (x, y, z, w) of a proper rotation matrix (column-major 3x3).
void QuaternionFromRotation(const double r[9], double q[4]) {
  const double m00 = r[0], m11 = r[4], m22 = r[8];
  const double m21 = r[5], m12 = r[7], m02 = r[6], m20 = r[2], m10 = r[1], m01 = r[3];
  const double trace = m00 + m11 + m22;
  if (trace > 0) {
    const double s = std::sqrt(trace + 1.0) * 2;
    q[3] = 0.25 * s;
    q[0] = (m21 - m12) / s;
    q[1] = (m02 - m20) / s;
    q[2] = (m10 - m01) / s;
  } else if (m00 > m11 && m00 > m22) {
    const double s = std::sqrt(1.0 + m00 - m11 - m22) * 2;
    q[3] = (m21 - m12) / s;
    q[0] = 0.25 * s;
    q[1] = (m01 + m10) / s;
    q[2] = (m02 + m20) / s;
  } else if (m11 > m22) {
    const double s = std::sqrt(1.0 + m11 - m00 - m22) * 2;
    q[3] = (m02 - m20) / s;
    q[0] = (m01 + m10) / s;
    q[1] = 0.25 * s;
    q[2] = (m12 + m21) / s;
  } else {
    const double s = std::sqrt(1.0 + m22 - m00 - m11) * 2;
    q[3] = (m10 - m01) / s;
    q[0] = (m02 + m20) / s;
    q[1] = (m12 + m21) / s;
    q[2] = 0.25 * s;
  }
  const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (int i = 0; i < 4; ++i) q[i] /= length;
}

// A unit vector at right angles to a and b (either may be zero).
void Perpendicular(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
  double length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
  if (length == 0.0) {
    // a and b are parallel or zero: any axis not along a.
    const double* v = (a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) > 0 ? a : b;
    const double axis[3] = {std::fabs(v[0]) < 0.9 ? 1.0 : 0.0, std::fabs(v[0]) < 0.9 ? 0.0 : 1.0,
                            0.0};
    out[0] = v[1] * axis[2] - v[2] * axis[1];
    out[1] = v[2] * axis[0] - v[0] * axis[2];
    out[2] = v[0] * axis[1] - v[1] * axis[0];
    length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    if (length == 0.0) {
      out[0] = 1, out[1] = 0, out[2] = 0;
      return;
    }
  }
  for (int i = 0; i < 3; ++i) out[i] /= length;
}

// Whether each of three values is one that a float holds (rounded, not overflowing).
bool FitsFloat(const double v[3]) {
  for (int i = 0; i < 3; ++i) {
    if (!(std::fabs(v[i]) <= static_cast<double>(std::numeric_limits<float>::max()))) return false;
  }
  return true;
}

// The length of each axis (column) of a column-major 3x3. hypot: an axis of any finite length,
// whose squares may overflow.
void AxisLengths(const double a[9], double length[3]) {
  for (int c = 0; c < 3; ++c) length[c] = std::hypot(a[3 * c], a[3 * c + 1], a[3 * c + 2]);
}

// A matrix whose axes are all zero: no rotation, a scale of zero.
Decomposition DecomposeCollapsed(const double translation[3], double rotation[4], double scale[3]) {
  rotation[0] = rotation[1] = rotation[2] = 0.0;
  rotation[3] = 1.0;
  scale[0] = scale[1] = scale[2] = 0.0;
  return FitsFloat(translation) ? Decomposition::kExact : Decomposition::kBeyondFloat;
}

// The work is done on the matrix scaled to a longest axis of 1, so that no product overflows
// or underflows whatever the scale; it comes back with the stretch.
void NormaliseAxes(double largest, double a[9], double length[3]) {
  for (int i = 0; i < 9; ++i) a[i] /= largest;
  for (int c = 0; c < 3; ++c) length[c] /= largest;
}

// A mirror becomes a negative X scale, so that what remains is a proper rotation: answers -1
// when the X axis was turned round, else 1.
double TakeOutMirror(double a[9]) {
  const double mirror = Determinant3(a) < 0 ? -1.0 : 1.0;
  for (int i = 0; i < 3; ++i) a[i] *= mirror;
  return mirror;
}

// A flattened matrix is given the axes it lacks (those of no length), at right angles to the
// others, and kept proper.
void CompleteFlattenedAxes(const double length[3], double q[9]) {
  for (int c = 0; c < 3; ++c) {
    if (length[c] > 1e-12) continue;
    Perpendicular(q + 3 * ((c + 1) % 3), q + 3 * ((c + 2) % 3), q + 3 * c);
  }
  if (Determinant3(q) < 0)
    for (int i = 0; i < 3; ++i) q[3 * 2 + i] = -q[3 * 2 + i];
}

// One step towards the nearest rotation: q becomes the average of itself and its inverse
// transpose it, each scaled by (|X^-1| / |X|)^1/2 (Frobenius norms). Answers the largest change
// of an entry.
double StepTowardsRotation(const double it[9], double q[9]) {
  double normQ = 0, normInverse = 0;
  for (int i = 0; i < 9; ++i) {
    normQ += q[i] * q[i];
    normInverse += it[i] * it[i];
  }
  // Near the end the scaling is 1 and only rounding would change it.
  double gamma = std::sqrt(std::sqrt(normInverse / normQ));
  if (!std::isfinite(gamma) || std::fabs(gamma - 1.0) < 1e-3) gamma = 1.0;
  double change = 0;
  for (int i = 0; i < 9; ++i) {
    const double next = 0.5 * (gamma * q[i] + it[i] / gamma);
    change = std::max(change, std::fabs(next - q[i]));
    q[i] = next;
  }
  return change;
}

// Whether the columns of q are of unit length and at right angles.
bool IsRotation(const double q[9]) {
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) {
      const double dot =
          q[3 * c] * q[3 * r] + q[3 * c + 1] * q[3 * r + 1] + q[3 * c + 2] * q[3 * r + 2];
      if (!(std::fabs(dot - (c == r ? 1.0 : 0.0)) < 1e-9)) return false;
    }
  }
  return true;
}

// The nearest rotation q to a (axes of the given lengths, longest 1, no mirror): polar
// decomposition by averaging with the inverse transpose, which converges quadratically; a
// flattened matrix is first given the missing axes. The scaling of each step brings the largest
// and least stretch together at once: unscaled, a stretch of s takes log2(s) halvings before
// the quadratic phase, more steps than are allowed for the stretches a float holds. False when
// what the steps reach is not a rotation.
bool NearestRotation(const double a[9], const double length[3], double q[9]) {
  std::copy(a, a + 9, q);
  double it[9];
  if (!InverseTranspose3(q, it)) CompleteFlattenedAxes(length, q);
  for (int iteration = 0; iteration < 100 && InverseTranspose3(q, it); ++iteration) {
    if (StepTowardsRotation(it, q) < 1e-15) break;
  }
  return IsRotation(q);
}

// What remains of a after the rotation q, P = Q^T A, is the stretch: its diagonal is the scale,
// anything else shear.
void StretchOf(const double q[9], const double a[9], double p[9]) {
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) {
      p[3 * c + r] =
          q[3 * r] * a[3 * c] + q[3 * r + 1] * a[3 * c + 1] + q[3 * r + 2] * a[3 * c + 2];
    }
  }
}

// Whether the stretch p leans beyond the tolerance. Each axis against its own length: beside a
// long axis, a short one that leans is shear as much as it is beside axes of its own size.
bool IsSheared(const double p[9], const double length[3]) {
  for (int c = 0; c < 3; ++c) {
    double off = 0;
    for (int r = 0; r < 3; ++r) {
      if (r != c) off = std::max(off, std::fabs(p[3 * c + r]));
    }
    if (off > kShearTolerance * length[c]) return true;
  }
  return false;
}

}  // namespace

void GltfMatrixFromHost(const float host[12], double gltf[16]) {
  // Column j of M is R applied to L's image of R's preimage of axis j: the images of the host's
  // X, Z and -Y axes (rows 0, 2 and minus row 1 of L), each turned by R; the translation is row
  // 3 turned.
  const float* rows[4] = {host, host + 6, host + 3, host + 9};
  for (int column = 0; column < 4; ++column) {
    float turned[3];
    GltfPointFromHost(rows[column], turned);
    for (int i = 0; i < 3; ++i) gltf[4 * column + i] = column == 2 ? 0.0 - turned[i] : turned[i];
    gltf[4 * column + 3] = column == 3 ? 1.0 : 0.0;
  }
}

void SetIdentity(double m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

void MultiplyMatrices(const double a[16], const double b[16], double out[16]) {
  double r[16];
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[4 * k + row] * b[4 * column + k];
      r[4 * column + row] = sum;
    }
  }
  std::copy(r, r + 16, out);
}

void InvertAffine(const double m[16], double out[16]) {
  const double a[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
  double it[9];
  if (!InverseTranspose3(a, it)) {
    // A flattened placement has no inverse; its translation is still undone.
    SetIdentity(out);
    for (int i = 0; i < 3; ++i) out[12 + i] = -m[12 + i];
    return;
  }
  // The inverse is the transpose of the inverse transpose.
  double r[16];
  for (int c = 0; c < 3; ++c) {
    for (int row = 0; row < 3; ++row) r[4 * c + row] = it[3 * row + c];
    r[4 * c + 3] = 0.0;
  }
  for (int row = 0; row < 3; ++row) {
    r[12 + row] = -(r[row] * m[12] + r[4 + row] * m[13] + r[8 + row] * m[14]);
  }
  r[15] = 1.0;
  std::copy(r, r + 16, out);
}

Decomposition DecomposeTransform(const double m[16], double translation[3], double rotation[4],
                                 double scale[3]) {
  for (int i = 0; i < 3; ++i) translation[i] = m[12 + i];
  double a[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
  double length[3];
  AxisLengths(a, length);
  const double largest = std::max({length[0], length[1], length[2]});
  if (!std::isfinite(largest)) return Decomposition::kBeyondFloat;
  if (largest == 0.0) return DecomposeCollapsed(translation, rotation, scale);
  NormaliseAxes(largest, a, length);
  const double mirror = TakeOutMirror(a);
  double q[9];
  // A rotation it is, or the matrix was beyond what the steps resolve: nothing is made up.
  if (!NearestRotation(a, length, q)) return Decomposition::kBeyondFloat;
  QuaternionFromRotation(q, rotation);
  double p[9];
  StretchOf(q, a, p);
  for (int i = 0; i < 3; ++i) scale[i] = p[4 * i] * largest;
  scale[0] *= mirror;
  if (!FitsFloat(translation) || !FitsFloat(scale)) return Decomposition::kBeyondFloat;
  return IsSheared(p, length) ? Decomposition::kSheared : Decomposition::kExact;
}

void ComposeTransform(const double translation[3], const double rotation[4], const double scale[3],
                      double m[16]) {
  const double x = rotation[0], y = rotation[1], z = rotation[2], w = rotation[3];
  const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                       2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                       2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 3; ++i) m[4 * c + i] = r[3 * c + i] * scale[c];
    m[4 * c + 3] = 0.0;
  }
  for (int i = 0; i < 3; ++i) m[12 + i] = translation[i];
  m[15] = 1.0;
}

const char* const kTransformBeyondFloat =
    "holds as translation, rotation and scale a value that no float holds";

Decomposition SetNodeTransform(const double m[16], tinygltf::Node& node) {
  double t[3], r[4], s[3];
  const Decomposition result = DecomposeTransform(m, t, r, s);
  if (result == Decomposition::kBeyondFloat) return result;
  // Values are rounded to single precision, as every reader stores them.
  auto single = [](double v) { return static_cast<double>(static_cast<float>(v)); };
  if (t[0] != 0 || t[1] != 0 || t[2] != 0)
    node.translation = {single(t[0]), single(t[1]), single(t[2])};
  if (r[0] != 0 || r[1] != 0 || r[2] != 0 || r[3] != 1) {
    node.rotation = {single(r[0]), single(r[1]), single(r[2]), single(r[3])};
  }
  if (s[0] != 1 || s[1] != 1 || s[2] != 1) node.scale = {single(s[0]), single(s[1]), single(s[2])};
  return result;
}
