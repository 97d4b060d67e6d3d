#pragma once
// Generated meshes for smoothing from normals, for its tests and its benchmark: shapes whose
// faces crowd at one position or grow into one huge region, where a step that looks at every
// corner of a position once per face (rather than once per region) costs the square of the
// faces.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/scene.h"

struct SmoothingMesh {
  Mesh mesh;
  std::vector<Point3> normals;  // three per face, or none (smoothing by face angle)
};

enum class SmoothingShape {
  FlatFan,       // n faces around one centre, flat: one region across its edges
  LeaningFan,    // the same, each face's normal leaning its own way: n regions at the centre
  Porcupine,     // the fan, each face's normal pointing anywhere: thousands of normals apart
                 // at the centre
  OnePosition,   // n faces of no area, all corners at one position: one region by corners
  StackedFaces,  // n copies of one triangle, normals differing at two corners: n regions
  Grid,          // a bumpy grid of about n faces, smoothed by face angle
  SpikyGrid,     // the grid with every corner's normal leaning at random: many small regions
  Tangle,        // n faces over n / 4 positions at random, corners repeated, normals from a
                 // few (zero ones too), some faces without normals' agreement anywhere
};

// A small deterministic generator (no library's sequence may change between builds).
struct MeshRandom {
  uint64_t state;
  explicit MeshRandom(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return uint32_t(state >> 11);
  }
  float Unit() { return float(Next() % 1000001u) / 1000000.0f; }  // 0 to 1
};

inline Face MakeFace(uint32_t a, uint32_t b, uint32_t c) {
  Face f;
  f.v[0] = a, f.v[1] = b, f.v[2] = c;
  return f;
}

// A mesh of shape with about n faces (n >= 3); seed varies the random parts.
inline SmoothingMesh MakeSmoothingMesh(SmoothingShape shape, int n, uint64_t seed = 1) {
  constexpr float kTurn = 6.28318530718f;
  SmoothingMesh out;
  Mesh& mesh = out.mesh;
  MeshRandom random(seed);
  switch (shape) {
    case SmoothingShape::FlatFan:
    case SmoothingShape::LeaningFan: {
      mesh.verts.push_back({0, 0, 0});
      for (int i = 0; i < n; ++i) {
        const float a = kTurn * float(i) / float(n);
        mesh.verts.push_back({std::cos(a), std::sin(a), 0.0f});
      }
      for (int i = 0; i < n; ++i) {
        mesh.faces.push_back(MakeFace(0, uint32_t(1 + i), uint32_t(1 + (i + 1) % n)));
        if (shape == SmoothingShape::LeaningFan) {
          const float a = kTurn * (float(i) + 0.5f) / float(n);
          out.normals.insert(out.normals.end(), 3, Point3(std::cos(a), std::sin(a), 1.0f));
        }
      }
      break;
    }
    case SmoothingShape::Porcupine:
      mesh.verts.push_back({0, 0, 0});
      for (int i = 0; i < n; ++i) {
        const float a = kTurn * float(i) / float(n);
        mesh.verts.push_back({std::cos(a), std::sin(a), 0.0f});
        mesh.faces.push_back(MakeFace(0, uint32_t(1 + i), uint32_t(1 + (i + 1) % n)));
        const Point3 normal(random.Unit() - 0.5f, random.Unit() - 0.5f, random.Unit() - 0.5f);
        out.normals.insert(out.normals.end(), 3, normal);
      }
      break;
    case SmoothingShape::OnePosition:
      mesh.verts.push_back({1, 2, 3});
      for (int i = 0; i < n; ++i) mesh.faces.push_back(MakeFace(0, 0, 0));
      break;
    case SmoothingShape::StackedFaces:
      mesh.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
      for (int i = 0; i < n; ++i) {
        mesh.faces.push_back(MakeFace(0, 1, 2));
        const float a = kTurn * float(i) / float(n);
        out.normals.push_back({0, 0, 1});
        out.normals.push_back({std::cos(a), std::sin(a), 1.0f});
        out.normals.push_back({std::sin(a), std::cos(a), 1.0f});
      }
      break;
    case SmoothingShape::Grid:
    case SmoothingShape::SpikyGrid: {
      const int side = std::max(2, int(std::sqrt(double(n) / 2.0)));
      for (int y = 0; y <= side; ++y) {
        for (int x = 0; x <= side; ++x) {
          mesh.verts.push_back({float(x), float(y), 0.3f * float((x * 7 + y * 3) % 5)});
        }
      }
      const uint32_t stride = uint32_t(side) + 1;
      for (uint32_t y = 0; y < uint32_t(side); ++y) {
        for (uint32_t x = 0; x < uint32_t(side); ++x) {
          const uint32_t a = y * stride + x, b = a + 1, c = a + stride, d = c + 1;
          mesh.faces.push_back(MakeFace(a, b, d));
          mesh.faces.push_back(MakeFace(a, d, c));
        }
      }
      if (shape == SmoothingShape::SpikyGrid) {
        // Few distinct normals, so that neighbours often agree and regions of every size grow.
        const Point3 choices[] = {{0, 0, 1}, {0.2f, 0, 1}, {0, 0.2f, 1}, {1, 0, 0}};
        for (size_t c = 0; c < 3 * mesh.faces.size(); ++c) {
          out.normals.push_back(choices[random.Next() % 4 == 0 ? random.Next() % 4 : 0]);
        }
      }
      break;
    }
    case SmoothingShape::Tangle: {
      const uint32_t positions = uint32_t(std::max(3, n / 4));
      for (uint32_t p = 0; p < positions; ++p) {
        mesh.verts.push_back({random.Unit(), random.Unit(), random.Unit()});
      }
      const Point3 choices[] = {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 1, 1}, {0, 0, 0}};
      for (int i = 0; i < n; ++i) {
        uint32_t v[3];
        for (uint32_t& c : v) c = random.Next() % positions;
        if (random.Next() % 8 == 0) v[2] = v[0];  // a corner repeated
        mesh.faces.push_back(MakeFace(v[0], v[1], v[2]));
        for (int c = 0; c < 3; ++c) out.normals.push_back(choices[random.Next() % 5]);
      }
      break;
    }
  }
  return out;
}
