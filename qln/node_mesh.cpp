#include "qln/node_mesh.h"

#include <cmath>
#include <cstring>

#include "devtools/bit_fields.h"
#include "host/work_items.h"

namespace {

const Class_ID kTriObjectClass(TRIOBJ_CLASS_ID, 0);

// The object as a triangle-mesh object at time 0, or null.
TriObject* ConvertToTriObject(Object* object) {
  if (object == nullptr) return nullptr;
  // The host answers a conversion to the triangle-mesh class with a triangle-mesh object.
  return static_cast<TriObject*>(object->ConvertToType(0, kTriObjectClass));
}

bool HasNaN(const Point3& p) { return std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z); }

// The float's bits with -0 taken as +0, so that equal values hash alike.
uint32_t HashBits(float f) {
  if (f == 0.0f) return 0;
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}

uint32_t PositionHash(const Point3& p) {
  uint32_t h =
      HashBits(p.x) * 0x9E3779B1u ^ HashBits(p.y) * 0x85EBCA77u ^ HashBits(p.z) * 0xC2B2AE3Du;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  return h;
}

// Numbers the mesh's distinct positions, so that the passes find equal positions by index.
void NumberPositions(const std::vector<Point3>& verts, NodeMesh& nodeMesh) {
  nodeMesh.positionClass.assign(verts.size(), -1);
  size_t capacity = 16;
  while (capacity < verts.size() * 2) capacity *= 2;
  std::vector<int32_t> table(capacity, -1);  // the first vertex of each position
  size_t mask = capacity - 1;
  int32_t count = 0;
  for (size_t v = 0; v < verts.size(); ++v) {
    const Point3& p = verts[v];
    if (HasNaN(p)) continue;  // equal to nothing, not even itself
    size_t slot = PositionHash(p) & mask;
    while (table[slot] != -1 && verts[table[slot]] != p) slot = (slot + 1) & mask;
    if (table[slot] == -1) {
      table[slot] = static_cast<int32_t>(v);
      nodeMesh.positionClass[v] = count++;
    } else {
      nodeMesh.positionClass[v] = nodeMesh.positionClass[table[slot]];
    }
  }
  nodeMesh.positionClassCount = count;
}

// The material a face of a node with material (C sub-materials) is tested and coloured with.
Mtl* FaceMaterial(Mtl* material, int subCount, uint16_t materialId) {
  if (subCount == 0) return material;
  Mtl* sub = material->GetSubMtl(materialId);
  return sub != nullptr ? sub : material;
}

// What a node's faces are grouped by, found in two passes of pure arithmetic on the mesh (side
// by side for the nodes) around the host's answers for the materials between them.
struct FaceGrouping {
  std::vector<uint16_t> ids;       // the material IDs of the valid faces, in order of first use
  std::vector<int32_t> groupOfId;  // per material ID: its face group (set for the IDs in ids)
};

bool ValidFace(const Face& face, size_t vertCount) {
  return face.v[0] < vertCount && face.v[1] < vertCount && face.v[2] < vertCount;
}

// The material IDs that the mesh's valid faces use, in order of first use.
void FindMaterialIds(const Mesh& mesh, FaceGrouping& grouping) {
  std::vector<uint8_t> seen;
  const size_t vertCount = mesh.verts.size();
  int32_t lastId = -1;
  for (const Face& face : mesh.faces) {
    if (!ValidFace(face, vertCount)) continue;
    const uint16_t id = face.getMatID();
    if (id == lastId) continue;
    lastId = id;
    if (id >= seen.size()) seen.resize(static_cast<size_t>(id) + 1, 0);
    if (!seen[id]) {
      seen[id] = 1;
      grouping.ids.push_back(id);
    }
  }
}

// The face group of each ID, the groups made in order of first use (host calls: only here).
void MakeFaceGroups(Mtl* material, FaceGrouping& grouping, NodeMesh& nodeMesh) {
  const int subCount = material->NumSubMtls();
  for (uint16_t id : grouping.ids) {
    if (id >= grouping.groupOfId.size()) grouping.groupOfId.resize(static_cast<size_t>(id) + 1, -1);
    Mtl* faceMaterial = FaceMaterial(material, subCount, id);
    size_t g = 0;
    while (g < nodeMesh.faceGroups.size() && nodeMesh.faceGroups[g].material != faceMaterial) ++g;
    if (g == nodeMesh.faceGroups.size()) {
      FaceGroup group;
      group.material = faceMaterial;
      group.diffuse = faceMaterial->GetDiffuse();
      nodeMesh.faceGroups.push_back(group);
    }
    grouping.groupOfId[id] = static_cast<int32_t>(g);
  }
}

void GroupFaces(const FaceGrouping& grouping, NodeMesh& nodeMesh) {
  const Mesh& mesh = *nodeMesh.mesh;
  size_t vertCount = mesh.verts.size();
  std::vector<int32_t> key(mesh.faces.size(), -1);  // group * 32 + pass, -1 for a bad face
  uint32_t lastWord = 0;
  int lastPass = 0;
  for (size_t f = 0; f < mesh.faces.size(); ++f) {
    const Face& face = mesh.faces[f];
    if (!ValidFace(face, vertCount)) continue;
    if (face.smGroup != lastWord) {
      lastWord = face.smGroup;
      lastPass = FirstSmoothingPass(lastWord);
    }
    key[f] = grouping.groupOfId[face.getMatID()] * 32 + lastPass;
  }
  // A counting sort keeps face order within each group and pass.
  std::vector<int32_t> start(nodeMesh.faceGroups.size() * 32 + 1, 0);
  for (int32_t k : key) {
    if (k >= 0) ++start[k + 1];
  }
  for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
  for (size_t g = 0; g < nodeMesh.faceGroups.size(); ++g) {
    for (int p = 0; p <= 32; ++p) nodeMesh.faceGroups[g].passStart[p] = start[g * 32 + p];
  }
  nodeMesh.faceOrder.assign(static_cast<size_t>(start.back()), 0);
  for (size_t f = 0; f < key.size(); ++f) {
    if (key[f] >= 0) nodeMesh.faceOrder[start[key[f]]++] = static_cast<int32_t>(f);
  }
}

}  // namespace

Mesh* GetNodeTriMesh(INode* node) {
  TriObject* tri = ConvertToTriObject(node->GetObjectRef());
  if (tri == nullptr) {
    ObjectState state = node->EvalWorldState(0, TRUE);
    tri = ConvertToTriObject(state.obj);
  }
  return tri != nullptr ? &tri->GetMesh() : nullptr;
}

int InSmoothingPass(uint32_t smGroup, int pass) {
  if (smGroup == 0) return 1;
  const uint8_t bytes[4] = {static_cast<uint8_t>(smGroup), static_cast<uint8_t>(smGroup >> 8),
                            static_cast<uint8_t>(smGroup >> 16),
                            static_cast<uint8_t>(smGroup >> 24)};
  int32_t bitPosition = pass % 8;
  int32_t byteIndex = pass / 8;
  return ReadBit(bytes, bitPosition, byteIndex);
}

int FirstSmoothingPass(uint32_t smGroup) {
  if (smGroup == 0) return 0;
  const uint8_t bytes[4] = {static_cast<uint8_t>(smGroup), static_cast<uint8_t>(smGroup >> 8),
                            static_cast<uint8_t>(smGroup >> 16),
                            static_cast<uint8_t>(smGroup >> 24)};
  int32_t byteIndex = 0;
  while (bytes[byteIndex] == 0) ++byteIndex;  // a byte without bits holds none of its 8 passes
  int32_t bitPosition = 0;
  int pass = byteIndex * 8;
  while (!ReadBit(bytes, bitPosition, byteIndex)) ++pass;
  return pass;
}

std::vector<NodeMesh> CollectNodeMeshes(const std::vector<INode*>& nodeList) {
  std::vector<NodeMesh> nodeMeshes(nodeList.size());
  std::vector<Mtl*> materials(nodeList.size(), nullptr);
  for (size_t n = 0; n < nodeList.size(); ++n) {
    nodeMeshes[n].mesh = GetNodeTriMesh(nodeList[n]);
    // A node without a material has faces that pass no surface's material test.
    if (nodeMeshes[n].mesh != nullptr) materials[n] = nodeList[n]->GetMtl();
  }
  std::vector<FaceGrouping> groupings(nodeList.size());
  const int count = static_cast<int>(nodeList.size());
  RunWorkItems(count, [&](int i) {
    const size_t n = static_cast<size_t>(i);
    NodeMesh& nodeMesh = nodeMeshes[n];
    if (nodeMesh.mesh == nullptr) return;
    nodeMesh.taken.assign(nodeMesh.mesh->faces.size(), 0);
    if (materials[n] != nullptr) FindMaterialIds(*nodeMesh.mesh, groupings[n]);
  });
  for (size_t n = 0; n < nodeList.size(); ++n) {
    if (materials[n] != nullptr) MakeFaceGroups(materials[n], groupings[n], nodeMeshes[n]);
  }
  RunWorkItems(count, [&](int i) {
    const size_t n = static_cast<size_t>(i);
    NodeMesh& nodeMesh = nodeMeshes[n];
    if (materials[n] == nullptr) return;
    GroupFaces(groupings[n], nodeMesh);
    if (!nodeMesh.faceOrder.empty()) NumberPositions(nodeMesh.mesh->verts, nodeMesh);
  });
  return nodeMeshes;
}
