#include "qln/value_check.h"

#include <cmath>

#include "qln/node_mesh.h"
#include "qln/object_hierarchy.h"

namespace {

bool Finite(const Point3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool Finite(const Matrix3& m) {
  for (const Point3& row : m.rows) {
    if (!Finite(row)) return false;
  }
  return true;
}

bool FiniteMaterial(Mtl* material) {
  const Color c = material->GetDiffuse();
  return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) &&
         std::isfinite(material->GetXParency()) && std::isfinite(material->GetSpecularPower());
}

// Whether every value that a face names through faces (corner indices into values) is finite;
// indices outside values name nothing, and the build writes (0, 0, 0) for them.
template <class FaceList, class Corner>
bool FiniteCorners(const std::vector<Point3>& values, const FaceList& faces, Corner corner) {
  for (const auto& face : faces) {
    for (int c = 0; c < 3; ++c) {
      const auto index = corner(face, c);
      if (index < values.size() && !Finite(values[index])) return false;
    }
  }
  return true;
}

// What of node cannot be written, or null.
const char* UnwritablePart(INode* node) {
  if (!Finite(ParentRelativeTransform(node))) return "a transform";
  if (Mesh* mesh = GetNodeTriMesh(node)) {
    if (!FiniteCorners(mesh->verts, mesh->faces, [](const Face& f, int c) { return f.v[c]; }))
      return "vertex positions";
    auto tv = [](const TVFace& f, int c) { return f.t[c]; };
    if (!FiniteCorners(mesh->tVerts, mesh->tvFace, tv)) return "texture coordinates";
    if (!FiniteCorners(mesh->vertCol, mesh->vcFace, tv)) return "vertex colours";
  }
  if (Mtl* material = node->GetMtl()) {
    if (!FiniteMaterial(material)) return "a material colour or value";
    for (int i = 0; i < material->NumSubMtls(); ++i) {
      Mtl* sub = material->GetSubMtl(i);
      if (sub != nullptr && !FiniteMaterial(sub)) return "a material colour or value";
    }
  }
  return nullptr;
}

}  // namespace

std::string FindUnwritableValue(const std::vector<INode*>& nodeList) {
  for (INode* node : nodeList) {
    if (const char* part = UnwritablePart(node)) {
      return std::string("Object ") + node->GetName() + " has " + part +
             " that a float cannot hold (not a finite number)";
    }
  }
  return {};
}
