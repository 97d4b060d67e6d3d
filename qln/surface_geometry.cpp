#include "qln/surface_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "devtools/bit_fields.h"
#include "qln/node_mesh.h"

namespace {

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

void GroupFaces(Mtl* material, NodeMesh& nodeMesh) {
  const Mesh& mesh = *nodeMesh.mesh;
  int subCount = material->NumSubMtls();
  size_t vertCount = mesh.verts.size();
  std::vector<int32_t> groupOfId;                   // per material ID: its group, -1 not yet asked
  std::vector<int32_t> key(mesh.faces.size(), -1);  // group * 32 + pass, -1 for a bad face
  uint32_t lastWord = 0;
  int lastPass = 0;
  for (size_t f = 0; f < mesh.faces.size(); ++f) {
    const Face& face = mesh.faces[f];
    if (face.v[0] >= vertCount || face.v[1] >= vertCount || face.v[2] >= vertCount) continue;
    uint16_t id = face.getMatID();
    if (id >= groupOfId.size()) groupOfId.resize(static_cast<size_t>(id) + 1, -1);
    if (groupOfId[id] < 0) {
      Mtl* faceMaterial = FaceMaterial(material, subCount, id);
      size_t g = 0;
      while (g < nodeMesh.faceGroups.size() && nodeMesh.faceGroups[g].material != faceMaterial) ++g;
      if (g == nodeMesh.faceGroups.size()) {
        FaceGroup group;
        group.material = faceMaterial;
        group.diffuse = faceMaterial->GetDiffuse();
        nodeMesh.faceGroups.push_back(group);
      }
      groupOfId[id] = static_cast<int32_t>(g);
    }
    if (face.smGroup != lastWord) {
      lastWord = face.smGroup;
      lastPass = FirstSmoothingPass(lastWord);
    }
    key[f] = groupOfId[id] * 32 + lastPass;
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

// A corner's entry of the mesh's texture or colour vertices; (0, 0, 0) where the mesh names
// none that exists.
Point3 CornerValue(const std::vector<Point3>& values, const std::vector<TVFace>& faces, size_t f,
                   int corner) {
  if (f >= faces.size()) return Point3();
  uint32_t index = faces[f].t[corner];
  return index < values.size() ? values[index] : Point3();
}

// Per position number, what the current pass has of it.
struct PositionState {
  uint32_t pass = 0;  // the pass that last used this state; older states count as empty
  int32_t head = -1;  // the last vertex made at this position in the pass, chained by nextAt
  Point3 normalSum;   // the face normals summed at this position in the pass
};

// The build of one surface: vertices with their position numbers, and the pass states.
struct Builder {
  SurfaceGeometry& geometry;
  std::vector<PositionState> states;
  std::vector<int32_t> positionOf;  // per vertex: its position number, -1 with a NaN
  std::vector<int32_t> nextAt;      // per vertex: the previous vertex of the pass at its position
  uint32_t pass = 0;

  PositionState& Touch(int32_t position) {
    PositionState& state = states[position];
    if (state.pass != pass) {
      state.pass = pass;
      state.head = -1;
      state.normalSum = Point3();
    }
    return state;
  }

  // The index of the pass's vertex equal to candidate, made when there is none. Equal
  // positions have equal numbers, so only the vertices at the same number are compared.
  int32_t FindOrAddVertex(const SurfaceVertex& candidate, int32_t position) {
    std::vector<SurfaceVertex>& vertices = geometry.vertices;
    bool matchable = position >= 0 && !HasNaN(candidate.texCoord) &&
                     !HasNaN(candidate.vertexColor) && !HasNaN(candidate.materialColor);
    int32_t head = -1;
    if (position >= 0) {
      PositionState& state = Touch(position);
      if (matchable) {
        for (int32_t v = state.head; v != -1; v = nextAt[v]) {
          if (SameVertex(vertices[v], candidate)) return v;
        }
      }
      head = state.head;
    }
    int32_t index = static_cast<int32_t>(vertices.size());
    vertices.push_back(candidate);
    positionOf.push_back(position);
    if (matchable) {
      nextAt.push_back(head);
      states[position].head = index;
    } else {
      nextAt.push_back(-1);  // a vertex with a NaN matches no later candidate
    }
    return index;
  }

  // Adds each face's unit normal, once per corner, to every vertex of the pass at that
  // corner's position. All vertices at one position receive the same normals in the same order
  // (face by face, corner by corner), so one sum per position has the same bits as each of
  // theirs. A vertex whose position has a NaN equals no position, its own included: it keeps
  // (0, 0, 0).
  void AccumulateNormals(size_t firstVertex, size_t firstFace) {
    std::vector<SurfaceVertex>& vertices = geometry.vertices;
    for (size_t f = firstFace; f < geometry.faces.size(); ++f) {
      const SurfaceFace& face = geometry.faces[f];
      const Point3& p0 = vertices[face.v[0]].position;
      const Point3& p1 = vertices[face.v[1]].position;
      const Point3& p2 = vertices[face.v[2]].position;
      Point3 n = Normalize((p1 - p0) ^ (p2 - p1));
      for (int c = 0; c < 3; ++c) {
        int32_t position = positionOf[face.v[c]];
        if (position >= 0) states[position].normalSum += n;
      }
    }
    for (size_t v = firstVertex; v < vertices.size(); ++v) {
      if (positionOf[v] >= 0) vertices[v].normal = states[positionOf[v]].normalSum;
    }
  }
};

}  // namespace

int SameVertex(const SurfaceVertex& a, const SurfaceVertex& b) {
  return a.position == b.position && a.texCoord == b.texCoord && a.vertexColor == b.vertexColor &&
                 a.materialColor == b.materialColor
             ? 1
             : 0;
}

int SamePosition(const SurfaceVertex& a, const SurfaceVertex& b) {
  return a.position == b.position ? 1 : 0;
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
  for (size_t n = 0; n < nodeList.size(); ++n) {
    NodeMesh& nodeMesh = nodeMeshes[n];
    nodeMesh.mesh = GetNodeTriMesh(nodeList[n]);
    if (nodeMesh.mesh == nullptr) continue;
    nodeMesh.taken.assign(nodeMesh.mesh->faces.size(), 0);
    Mtl* material = nodeList[n]->GetMtl();
    if (material == nullptr) continue;  // its faces pass no surface's material test
    GroupFaces(material, nodeMesh);
    if (!nodeMesh.faceOrder.empty()) NumberPositions(nodeMesh.mesh->verts, nodeMesh);
  }
  return nodeMeshes;
}

SurfaceGeometry BuildSurfaceGeometry(const Surface& surface, const std::vector<INode*>& nodeList,
                                     std::vector<NodeMesh>& nodeMeshes) {
  return BuildSurfaceGeometryOfNodes(surface, nodeList, nodeMeshes, 0, nodeList.size());
}

SurfaceGeometry BuildSurfaceGeometryOfNodes(const Surface& surface,
                                            const std::vector<INode*>& nodeList,
                                            std::vector<NodeMesh>& nodeMeshes, size_t firstNode,
                                            size_t endNode) {
  SurfaceGeometry geometry;
  geometry.vertices.reserve(500);
  geometry.faces.reserve(500);
  geometry.firstVertex.assign(nodeList.size(), 0);
  Builder builder{geometry, {}, {}, {}, 0};
  for (size_t n = firstNode; n < std::min(endNode, nodeList.size()); ++n) {
    geometry.firstVertex[n] = static_cast<int32_t>(geometry.vertices.size());
    NodeMesh& nodeMesh = nodeMeshes[n];
    const FaceGroup* group = nullptr;
    for (const FaceGroup& g : nodeMesh.faceGroups) {
      if (g.material == surface.material) {
        group = &g;
        break;
      }
    }
    if (group == nullptr) continue;
    const Mesh& mesh = *nodeMesh.mesh;
    bool hasTexture = !mesh.tVerts.empty();
    bool hasColour = !mesh.vertCol.empty();
    if (builder.states.size() < static_cast<size_t>(nodeMesh.positionClassCount)) {
      builder.states.resize(static_cast<size_t>(nodeMesh.positionClassCount));
    }
    SurfaceVertex candidate{};
    candidate.materialColor = Point3(group->diffuse.r, group->diffuse.g, group->diffuse.b);
    for (int p = 0; p < 32; ++p) {
      int32_t begin = group->passStart[p];
      int32_t end = group->passStart[p + 1];
      if (begin == end) continue;
      ++builder.pass;
      size_t passVertex = geometry.vertices.size();
      size_t passFace = geometry.faces.size();
      for (int32_t k = begin; k < end; ++k) {
        int32_t f = nodeMesh.faceOrder[k];
        if (nodeMesh.taken[f]) continue;
        nodeMesh.taken[f] = 1;
        const Face& face = mesh.faces[f];
        SurfaceFace surfaceFace;
        for (int c = 0; c < 3; ++c) {
          candidate.position = mesh.verts[face.v[c]];
          if (hasTexture) candidate.texCoord = CornerValue(mesh.tVerts, mesh.tvFace, f, c);
          if (hasColour) candidate.vertexColor = CornerValue(mesh.vertCol, mesh.vcFace, f, c);
          surfaceFace.v[c] = builder.FindOrAddVertex(candidate, nodeMesh.positionClass[face.v[c]]);
        }
        geometry.faces.push_back(surfaceFace);
      }
      if (geometry.faces.size() > passFace) builder.AccumulateNormals(passVertex, passFace);
    }
  }
  for (SurfaceVertex& vertex : geometry.vertices) vertex.normal = Normalize(vertex.normal);
  return geometry;
}
