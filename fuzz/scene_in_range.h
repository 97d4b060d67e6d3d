#pragma once
// What every fuzz target of the asset library's road asks of a scene it got: each node placed,
// each face's corners, texture and colour corners inside their lists, and a smoothing word on
// each face. Traps otherwise.

#include "host/sim/scene.h"

inline void RequireSceneInRange(sim::Scene& scene) {
  for (sim::Node* node : scene.AllNodes()) {
    (void)node->GetObjectTM(0);
    sim::SceneObject* object = node->BaseObject();
    if (!object) continue;
    const Mesh& mesh = object->GetMesh();
    for (size_t f = 0; f < mesh.faces.size(); ++f) {
      for (uint32_t v : mesh.faces[f].v) {
        if (v >= mesh.verts.size()) __builtin_trap();
      }
      if (mesh.faces[f].smGroup == 0) __builtin_trap();
      if (!mesh.tVerts.empty()) {
        for (uint32_t v : mesh.tvFace.at(f).t) {
          if (v >= mesh.tVerts.size()) __builtin_trap();
        }
      }
      if (!mesh.vertCol.empty()) {
        for (uint32_t v : mesh.vcFace.at(f).t) {
          if (v >= mesh.vertCol.size()) __builtin_trap();
        }
      }
    }
  }
}
