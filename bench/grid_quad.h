#pragma once
// One quad of a benchmark grid: the two triangles of the cell whose first corner is vertex v
// (texture vertex t) in rows of stride vertices, in one smoothing group.

#include <cstdint>

#include "host/scene.h"

inline void AddGridQuad(Mesh& mesh, uint32_t v, uint32_t t, uint32_t stride, uint32_t smGroup) {
  Face a, b;
  a.v[0] = v, a.v[1] = v + 1, a.v[2] = v + stride;
  b.v[0] = v + 1, b.v[1] = v + stride + 1, b.v[2] = v + stride;
  a.smGroup = b.smGroup = smGroup;
  mesh.faces.push_back(a);
  mesh.faces.push_back(b);
  TVFace ta, tb;
  ta.t[0] = t, ta.t[1] = t + 1, ta.t[2] = t + stride;
  tb.t[0] = t + 1, tb.t[1] = t + stride + 1, tb.t[2] = t + stride;
  mesh.tvFace.push_back(ta);
  mesh.tvFace.push_back(tb);
}
