/*
 * Converts stored values to the host's terms in the caller's arrays, with the header's inline
 * conversions doing colours and transform rows.
 */
#include "qlnfile/qln_axes.h"

void HostTexture(const float stored[3], float host[3]) {
  host[0] = stored[0];
  host[1] = 1.0f - stored[1];
  host[2] = stored[2];
}

bool ShowsVertexColours(const QlnVertex* vertices, size_t count) {
  // Zero vertices leave both true, giving false; black and white vertices mixed clear both, giving
  // true.
  bool black = true, white = true;
  for (size_t i = 0; i < count && (black || white); ++i) {
    float host[3];
    HostVertexColour(vertices[i].vertexColour, host);
    for (float c : host) {
      black = black && c == 0.0f;
      white = white && c == 1.0f;
    }
  }
  return !black && !white;
}

void HostTransform(const float stored[12], float host[12]) {
  // Stored rows are the host's rows 0, 2, 1, 3, each as (x, z, y).
  static constexpr int kStoredRow[4] = {0, 2, 1, 3};
  for (int row = 0; row < 4; ++row) {
    // Host row 1 comes from stored values 6 to 8.
    HostPoint(stored + 3 * kStoredRow[row], host + 3 * row);
  }
}
