// Placements: the host's 4x3 transforms, points as row vectors.

#include "preview/preview.h"

// Applies and chains placements: a point placed by a * b lands where a and then b would put it.
std::array<float, 3> PlacePoint(const std::array<float, 3>& p, const Placement& m) {
  std::array<float, 3> q;
  for (int c = 0; c < 3; ++c) q[c] = p[0] * m[c] + p[1] * m[3 + c] + p[2] * m[6 + c] + m[9 + c];
  return q;
}

Placement MultiplyPlacements(const Placement& a, const Placement& b) {
  Placement r{};
  for (int row = 0; row < 4; ++row) {
    for (int c = 0; c < 3; ++c) {
      float v = a[row * 3] * b[c] + a[row * 3 + 1] * b[3 + c] + a[row * 3 + 2] * b[6 + c];
      // Rows 0 to 2 are directions; only the translation row is shifted by b's translation.
      if (row == 3) v += b[9 + c];
      r[row * 3 + c] = v;
    }
  }
  return r;
}
