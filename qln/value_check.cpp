#include "qln/value_check.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/work_items.h"
#include "paramfile/ascii_text.h"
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

// Whether all of values are finite, in one pass over their bits (an exponent of all ones is an
// infinity or a NaN) that the compiler does many floats at a time.
bool AllFinite(const std::vector<Point3>& values) {
  static_assert(sizeof(Point3) == 3 * sizeof(float), "a Point3 is three packed floats");
  const size_t count = 3 * values.size();
  const float* floats = count != 0 ? &values[0].x : nullptr;
  uint32_t infinite = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t bits;
    std::memcpy(&bits, floats + i, sizeof bits);
    infinite |= static_cast<uint32_t>((bits & 0x7F800000u) == 0x7F800000u);
  }
  return infinite == 0;
}

// Whether every value that a face names through faces (corner indices into values) is finite;
// indices outside values name nothing, and the build writes (0, 0, 0) for them. Values that are
// all finite need no look at the faces.
template <class FaceList, class Corner>
bool FiniteCorners(const std::vector<Point3>& values, const FaceList& faces, Corner corner) {
  if (AllFinite(values)) return true;
  for (const auto& face : faces) {
    for (int c = 0; c < 3; ++c) {
      const auto index = corner(face, c);
      if (index < values.size() && !Finite(values[index])) return false;
    }
  }
  return true;
}

// What of mesh cannot be written, or null. Pure arithmetic on the mesh's arrays.
const char* UnwritableMeshPart(const Mesh& mesh) {
  if (!FiniteCorners(mesh.verts, mesh.faces, [](const Face& f, int c) { return f.v[c]; }))
    return "vertex positions";
  auto tv = [](const TVFace& f, int c) { return f.t[c]; };
  if (!FiniteCorners(mesh.tVerts, mesh.tvFace, tv)) return "texture coordinates";
  if (!FiniteCorners(mesh.vertCol, mesh.vcFace, tv)) return "vertex colours";
  return nullptr;
}

// What of node's transform and material cannot be written, or null; meshPart (null when its
// mesh is whole) comes between them.
const char* UnwritablePart(INode* node, const char* meshPart) {
  if (!Finite(ParentRelativeTransform(node))) return "a transform";
  if (meshPart != nullptr) return meshPart;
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
  // The meshes are asked of the host first and checked side by side: the check of a mesh's
  // arrays is most of the work and touches nothing of the host.
  std::vector<Mesh*> meshes(nodeList.size());
  for (size_t n = 0; n < nodeList.size(); ++n) meshes[n] = GetNodeTriMesh(nodeList[n]);
  std::vector<const char*> meshParts(nodeList.size(), nullptr);
  RunWorkItems(static_cast<int>(nodeList.size()), [&](int n) {
    if (const Mesh* mesh = meshes[static_cast<size_t>(n)])
      meshParts[static_cast<size_t>(n)] = UnwritableMeshPart(*mesh);
  });
  for (size_t n = 0; n < nodeList.size(); ++n) {
    INode* node = nodeList[n];
    if (const char* part = UnwritablePart(node, meshParts[n])) {
      return std::string("Object ") + node->GetName() + " has " + part +
             " that a float cannot hold (not a finite number)";
    }
  }
  return {};
}

std::string FindUnwritableName(const std::vector<INode*>& nodeList,
                               const std::vector<SlotList>& slotLists) {
  auto cannotHold = [](const char* character) {
    return std::string(" that a QLN file cannot hold (") + character + ")";
  };
  for (INode* node : nodeList) {
    if (const char* c = UnwritableCharacter(node->GetName(), true)) {
      return std::string("Object ") + node->GetName() + " has a name" + cannotHold(c);
    }
    // Only a parent that is not exported itself is written under its own name here.
    INode* parent = node->GetParentNode();
    if (parent != nullptr && !parent->IsRootNode()) {
      if (const char* c = UnwritableCharacter(parent->GetName(), false)) {
        return std::string("Object ") + parent->GetName() + " has a name" + cannotHold(c);
      }
    }
  }
  for (size_t n = 0; n < nodeList.size() && n < slotLists.size(); ++n) {
    for (const MaterialSlot& slot : slotLists[n]) {
      for (const std::string& texture : SlotTextureNames(slot)) {
        if (const char* c = UnwritableCharacter(texture, false)) {
          return std::string("Object ") + nodeList[n]->GetName() + " has a texture file name" +
                 cannotHold(c) + ": " + texture;
        }
      }
    }
  }
  return {};
}
