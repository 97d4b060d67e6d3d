/*
 * Pins the arithmetic of Matrix3 and Point3 under the row-vector convention, where a point
 * multiplies from the left and row 3 is the translation. Small builders make rotations, scales and
 * translations, and their products serve as cases for the inverse. Results that carry rounding are
 * compared within a tolerance; the others must match exactly.
 */
#include "host/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each row is where an axis lands under p * m: x goes to (c, s, 0), so a quarter turn takes x to
// y.
Matrix3 RotationZ(float radians) {
  const float c = std::cos(radians), s = std::sin(radians);
  return Matrix3(Point3(c, s, 0), Point3(-s, c, 0), Point3(0, 0, 1), Point3(0, 0, 0));
}

Matrix3 RotationX(float radians) {
  const float c = std::cos(radians), s = std::sin(radians);
  return Matrix3(Point3(1, 0, 0), Point3(0, c, s), Point3(0, -s, c), Point3(0, 0, 0));
}

Matrix3 Scale(float x, float y, float z) {
  return Matrix3(Point3(x, 0, 0), Point3(0, y, 0), Point3(0, 0, z), Point3(0, 0, 0));
}

Matrix3 Translation(float x, float y, float z) {
  // Only the translation row is set; the rest relies on the default matrix being the identity.
  Matrix3 m;
  m.SetTrans(Point3(x, y, z));
  return m;
}

void ExpectNear(const Matrix3& a, const Matrix3& b, float tolerance) {
  // Three axis rows and the translation row, with three stored columns each.
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(a[i][j], b[i][j], tolerance) << "row " << i << " col " << j;
  }
}

TEST(Matrix3Test, DefaultIsIdentity) {
  Matrix3 m;
  EXPECT_EQ(m, Matrix3(Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(0, 0, 0)));
}

TEST(Matrix3Test, ProductAppliesLeftFactorFirst) {
  // p * (a * b) == (p * a) * b: scale first, then translate, is not translate then scale.
  const Matrix3 a = Scale(2, 3, 4);
  const Matrix3 b = Translation(10, 20, 30);
  const Point3 p(1, 1, 1);
  // Scaling first gives (2, 3, 4), then the move gives (12, 23, 34). The other way round it is
  // (11, 21, 31) scaled to (22, 63, 124).
  EXPECT_EQ(p * (a * b), Point3(12, 23, 34));
  EXPECT_EQ(p * (b * a), Point3(22, 63, 124));
  EXPECT_EQ(p * (a * b), (p * a) * b);
}

TEST(Matrix3Test, ProductSumsInFloatInIndexOrder) {
  // Row (1, 1, 1) times column (1e8, 1, -1e8): (1e8 + 1) - 1e8 is 0 in float taken left to
  // right; another order or a wider sum would give 1.
  const Matrix3 ones(Point3(1, 1, 1), Point3(0, 1, 0), Point3(0, 0, 1), Point3(0, 0, 0));
  // The column is spread over the first elements of the three rows. Floats near 1e8 lie 8 apart,
  // so adding 1 is lost.
  const Matrix3 big(Point3(1e8f, 0, 0), Point3(1, 0, 0), Point3(-1e8f, 0, 0), Point3(0, 0, 0));
  EXPECT_EQ((ones * big)[0][0], 0.0f);
}

TEST(Matrix3Test, PointTimesMatrixIncludesTranslation) {
  const Matrix3 m(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 2), Point3(5, 6, 7));
  EXPECT_EQ(Point3(1, 2, 3) * m, Point3(-2 + 5, 1 + 6, 6 + 7));
}

TEST(Matrix3Test, InverseUndoesAffineTransforms) {
  const Matrix3 cases[] = {
      Matrix3(),
      Translation(10, -20, 30),
      RotationZ(0.7f) * Translation(1, 2, 3),
      RotationX(-1.3f) * RotationZ(2.1f) * Translation(-4, 5, 6),
      Scale(2, 0.5f, 10) * RotationZ(0.3f) * Translation(7, 8, 9),
      Scale(-1, 1, 1) * Translation(3, 0, 0),                      // mirrored
      Scale(-2, -3, 4) * RotationX(0.9f) * Translation(0, 0, -5),  // negative scale, rotated
  };
  for (const Matrix3& m : cases) {
    const Matrix3 inv = Inverse(m);
    // Both orders are checked, since an error in the translation row could cancel in one of them.
    // The point below gets a wider tolerance because it goes through two rounded products.
    ExpectNear(m * inv, Matrix3(), 1e-5f);
    ExpectNear(inv * m, Matrix3(), 1e-5f);
    const Point3 p(1.5f, -2.5f, 3.25f);
    const Point3 back = (p * m) * inv;
    EXPECT_NEAR(back.x, p.x, 1e-4f);
    EXPECT_NEAR(back.y, p.y, 1e-4f);
    EXPECT_NEAR(back.z, p.z, 1e-4f);
  }
}

TEST(Matrix3Test, InverseOfPureTranslationIsExactNegation) {
  const Matrix3 inv = Inverse(Translation(1.5f, -2, 0));
  EXPECT_EQ(inv, Translation(-1.5f, 2, 0));
  // 0 and -0 compare equal, so the comparison above cannot see the sign.
  EXPECT_FALSE(std::signbit(inv[3][2]));  // no negative zero
}

TEST(Matrix3Test, InverseOfSingularTransformIsAllZeros) {
  const Matrix3 flat(Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 0), Point3(4, 5, 6));
  const Matrix3 inv = Inverse(flat);
  // The zero z row makes the determinant 0. The translation row must be zero as well, not (-4, -5,
  // -6).
  for (int i = 0; i < 4; ++i) EXPECT_EQ(inv[i], Point3(0, 0, 0)) << "row " << i;
}

TEST(Point3Test, NormalizeGivesUnitLength) {
  const Point3 n = Normalize(Point3(3, 0, 4));
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_FLOAT_EQ(n.y, 0.0f);
  EXPECT_FLOAT_EQ(n.z, 0.8f);
}

TEST(Point3Test, NormalizeOfZeroIsZeroNotNaN) {
  const Point3 n = Normalize(Point3(0, 0, 0));
  EXPECT_EQ(n, Point3(0, 0, 0));
  EXPECT_FALSE(std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z));
}

TEST(Point3Test, NormalizeKeepsDirectionOfTinyAndHugeVectors) {
  // Squares of these underflow or overflow in float.
  const Point3 tiny = Normalize(Point3(1e-30f, 0, 1e-30f));
  EXPECT_NEAR(tiny.x, 0.70710678f, 1e-6f);
  EXPECT_NEAR(tiny.z, 0.70710678f, 1e-6f);
  // The squares, 9e60 and 1.6e61, are far past the largest float, about 3.4e38, yet the 3-4-5
  // proportions must still give 0.6 and 0.8.
  const Point3 huge = Normalize(Point3(3e30f, 4e30f, 0));
  EXPECT_NEAR(huge.x, 0.6f, 1e-6f);
  EXPECT_NEAR(huge.y, 0.8f, 1e-6f);
}

TEST(Point3Test, CrossProductFollowsRightHandRule) {
  EXPECT_EQ(Point3(1, 0, 0) ^ Point3(0, 1, 0), Point3(0, 0, 1));
  // Swapping the operands flips the sign.
  EXPECT_EQ(Point3(0, 1, 0) ^ Point3(1, 0, 0), Point3(0, 0, -1));
}

}  // namespace
