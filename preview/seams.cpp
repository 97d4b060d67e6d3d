// Seams: the edges where a file's triangles meet without sharing vertex records, and why.

#include <algorithm>
#include <cmath>
#include <tuple>

#include "preview/preview.h"

namespace {

using Point = std::array<float, 3>;

// One side of a triangle, its end points ordered by position so that both triangles along an
// edge give the same key.
struct EdgeSide {
  Point lo{}, hi{};
  uint32_t mesh = 0;
  size_t triangle = 0;
  uint32_t loVertex = 0, hiVertex = 0;
};

// Positions compare as the file's vertex sharing compares them: exactly, with -0 equal to 0.
Point Canonical(const Point& p) {
  return {p[0] == 0.0f ? 0.0f : p[0], p[1] == 0.0f ? 0.0f : p[1], p[2] == 0.0f ? 0.0f : p[2]};
}

bool PointLess(const Point& a, const Point& b) {
  return std::tie(a[0], a[1], a[2]) < std::tie(b[0], b[1], b[2]);
}

template <size_t N>
bool Differ(const std::array<float, N>& a, const std::array<float, N>& b, float tolerance) {
  for (size_t i = 0; i < N; ++i) {
    if (!(std::fabs(a[i] - b[i]) <= tolerance)) return true;
  }
  return false;
}

// Normals of one smoothing pass are summed per position and so agree exactly; the file keeps six
// decimals.
constexpr float NORMAL_TOLERANCE = 1e-5f;

// Why vertex records u and v, at one position, are two records; false when all they hold agrees.
bool ValueCause(const DrawVertex& u, const DrawVertex& v, SeamCause* cause) {
  if (Differ(u.normal, v.normal, NORMAL_TOLERANCE))
    *cause = SeamCause::SMOOTHING;
  else if (Differ(u.uv, v.uv, 0.0f))
    *cause = SeamCause::TEXTURE_COORDINATE;
  else if (Differ(u.vertexColor, v.vertexColor, 0.0f) ||
           Differ(u.materialColor, v.materialColor, 0.0f))
    *cause = SeamCause::COLOR;
  else
    return false;
  return true;
}

// Order of precedence among the causes of one edge: surface, smoothing, texture coordinate,
// colour.
int Precedence(SeamCause cause) {
  switch (cause) {
    case SeamCause::SURFACE:
      return 0;
    case SeamCause::SMOOTHING:
      return 1;
    case SeamCause::TEXTURE_COORDINATE:
      return 2;
    case SeamCause::COLOR:
      return 3;
  }
  return 4;
}

// The cause of the split between two sides of one edge, or none (they share both records).
bool SplitCause(const DrawScene& scene, const EdgeSide& s, const EdgeSide& t, SeamCause* cause) {
  if (s.mesh == t.mesh && s.triangle == t.triangle) return false;
  if (s.mesh == t.mesh && s.loVertex == t.loVertex && s.hiVertex == t.hiVertex) return false;
  const DrawMesh& ms = scene.meshes[s.mesh];
  const DrawMesh& mt = scene.meshes[t.mesh];
  if (ms.surface != mt.surface) {
    *cause = SeamCause::SURFACE;
    return true;
  }
  // Equal values at both ends: only the smoothing passes kept the records apart.
  SeamCause best = SeamCause::SMOOTHING;
  bool found = false;
  const std::pair<uint32_t, uint32_t> ends[2] = {{s.loVertex, t.loVertex},
                                                 {s.hiVertex, t.hiVertex}};
  for (const auto& [i, j] : ends) {
    if (s.mesh == t.mesh && i == j) continue;
    SeamCause c;
    if (!ValueCause(ms.vertices[i], mt.vertices[j], &c)) continue;
    if (!found || Precedence(c) < Precedence(best)) best = c;
    found = true;
  }
  *cause = best;
  return true;
}

}  // namespace

std::vector<SeamEdge> FindSeams(const DrawScene& scene) {
  std::vector<SeamEdge> seams;
  // Faces of different nodes never share vertices: only a node's own sides are compared.
  std::vector<std::vector<uint32_t>> meshesOfNode(scene.nodes.size());
  for (uint32_t m = 0; m < scene.meshes.size(); ++m) {
    const int node = scene.meshes[m].node;
    if (node >= 0 && static_cast<size_t>(node) < scene.nodes.size())
      meshesOfNode[node].push_back(m);
  }
  std::vector<EdgeSide> sides;
  for (size_t node = 0; node < meshesOfNode.size(); ++node) {
    sides.clear();
    for (uint32_t m : meshesOfNode[node]) {
      const DrawMesh& mesh = scene.meshes[m];
      for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
        for (int k = 0; k < 3; ++k) {
          uint32_t i = mesh.triangles[t + k], j = mesh.triangles[t + (k + 1) % 3];
          Point pi = Canonical(mesh.vertices[i].position),
                pj = Canonical(mesh.vertices[j].position);
          if (pi == pj) continue;
          if (PointLess(pj, pi)) {
            std::swap(pi, pj);
            std::swap(i, j);
          }
          sides.push_back({pi, pj, m, t, i, j});
        }
      }
    }
    std::sort(sides.begin(), sides.end(), [](const EdgeSide& a, const EdgeSide& b) {
      if (a.lo != b.lo) return PointLess(a.lo, b.lo);
      return PointLess(a.hi, b.hi);
    });
    for (size_t begin = 0; begin < sides.size();) {
      size_t end = begin + 1;
      while (end < sides.size() && sides[end].lo == sides[begin].lo &&
             sides[end].hi == sides[begin].hi)
        ++end;
      bool split = false;
      SeamCause best = SeamCause::COLOR;
      for (size_t a = begin; a < end; ++a) {
        for (size_t b = a + 1; b < end; ++b) {
          SeamCause c;
          if (!SplitCause(scene, sides[a], sides[b], &c)) continue;
          if (!split || Precedence(c) < Precedence(best)) best = c;
          split = true;
        }
      }
      if (split) seams.push_back({static_cast<int>(node), sides[begin].lo, sides[begin].hi, best});
      begin = end;
    }
  }
  return seams;
}
