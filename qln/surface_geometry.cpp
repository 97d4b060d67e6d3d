#include "qln/surface_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool HasNaN(const Point3& p) { return std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z); }

bool Finite(const Point3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The unit normal of a face whose float arithmetic overflowed (corners near the float limits):
// the same formula in double, where differences and products of floats cannot overflow. Faces
// that do not overflow keep the float result, and so their bits.
Point3 FaceNormalInDouble(const Point3& p0, const Point3& p1, const Point3& p2) {
  const double a[3] = {double(p1.x) - p0.x, double(p1.y) - p0.y, double(p1.z) - p0.z};
  const double b[3] = {double(p2.x) - p1.x, double(p2.y) - p1.y, double(p2.z) - p1.z};
  const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                       a[0] * b[1] - a[1] * b[0]};
  const double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  if (!(length > 0.0) || !std::isfinite(length)) return Point3(0.0f, 0.0f, 0.0f);
  return Point3(static_cast<float>(c[0] / length), static_cast<float>(c[1] / length),
                static_cast<float>(c[2] / length));
}

// A corner's entry of the mesh's texture or colour vertices; (0, 0, 0) where the mesh names
// none that exists.
Point3 CornerValue(const std::vector<Point3>& values, const std::vector<TVFace>& faces, size_t f,
                   int corner) {
  if (f >= faces.size()) return Point3();
  uint32_t index = faces[f].t[corner];
  return index < values.size() ? values[index] : Point3();
}

// SameVertex's rule, here where the vertex search can have it inline.
inline int VerticesEqual(const SurfaceVertex& a, const SurfaceVertex& b) {
#if defined(__SSE2__)
  // The twelve compared floats at once, with the float comparison's own rule (+0 equals -0, NaN
  // equals nothing): position from the start, the three colours and coordinates from texCoord
  // to the end. A lane beyond them (the normal's x) is masked off; the overlapping last load
  // compares two floats twice.
  static_assert(offsetof(SurfaceVertex, position) == 0 && offsetof(SurfaceVertex, normal) == 12 &&
                    offsetof(SurfaceVertex, texCoord) == 24 &&
                    offsetof(SurfaceVertex, vertexColor) == 36 &&
                    offsetof(SurfaceVertex, materialColor) == 48 && sizeof(SurfaceVertex) == 60,
                "SurfaceVertex's layout is that of its five packed Point3s");
  const char* x = reinterpret_cast<const char*>(&a);
  const char* y = reinterpret_cast<const char*>(&b);
  auto equal = [&](size_t at) {
    return _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(reinterpret_cast<const float*>(x + at)),
                                        _mm_loadu_ps(reinterpret_cast<const float*>(y + at))));
  };
  const int position = equal(0) & 0x7;
  const int rest = equal(24) & equal(40) & equal(44);
  return position == 0x7 && rest == 0xF ? 1 : 0;
#else
  return a.position == b.position && a.texCoord == b.texCoord && a.vertexColor == b.vertexColor &&
                 a.materialColor == b.materialColor
             ? 1
             : 0;
#endif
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
          if (VerticesEqual(vertices[v], candidate)) return v;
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
      if (!Finite(n) && Finite(p0) && Finite(p1) && Finite(p2)) n = FaceNormalInDouble(p0, p1, p2);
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

int SameVertex(const SurfaceVertex& a, const SurfaceVertex& b) { return VerticesEqual(a, b); }

int SamePosition(const SurfaceVertex& a, const SurfaceVertex& b) {
  return a.position == b.position ? 1 : 0;
}

SurfaceGeometry BuildSurfaceGeometry(const Surface& surface, const std::vector<INode*>& nodeList,
                                     std::vector<NodeMesh>& nodeMeshes) {
  return BuildSurfaceGeometryOfNodes(surface, nodeList, nodeMeshes, 0, nodeList.size());
}

namespace {

// Adds the faces of nodeMesh not yet taken that surface accepts, pass by pass.
void AddNodeFaces(Builder& builder, const Surface& surface, NodeMesh& nodeMesh) {
  SurfaceGeometry& geometry = builder.geometry;
  const FaceGroup* group = nullptr;
  for (const FaceGroup& g : nodeMesh.faceGroups) {
    if (g.material == surface.material) {
      group = &g;
      break;
    }
  }
  if (group == nullptr) return;
  const Mesh& mesh = *nodeMesh.mesh;
  bool hasTexture = !mesh.tVerts.empty();
  bool hasColour = !mesh.vertCol.empty();
  if (builder.states.size() < static_cast<size_t>(nodeMesh.positionClassCount)) {
    builder.states.resize(static_cast<size_t>(nodeMesh.positionClassCount));
  }
  // Room at once for every face and, at the mesh's share of positions per face and a quarter
  // more for seams, their vertices, rather than growing copies.
  const size_t faces = static_cast<size_t>(group->passStart[32] - group->passStart[0]);
  const double positionsPerFace = static_cast<double>(nodeMesh.positionClassCount) /
                                  static_cast<double>(std::max<size_t>(mesh.faces.size(), 1));
  const size_t vertices = std::min(
      3 * faces, static_cast<size_t>(1.25 * positionsPerFace * static_cast<double>(faces)));
  geometry.vertices.reserve(geometry.vertices.size() + vertices);
  builder.positionOf.reserve(geometry.vertices.size() + vertices);
  builder.nextAt.reserve(geometry.vertices.size() + vertices);
  geometry.faces.reserve(geometry.faces.size() + faces);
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

}  // namespace

SurfaceGeometry BuildSurfaceGeometryOfNodes(const Surface& surface,
                                            const std::vector<INode*>& nodeList,
                                            std::vector<NodeMesh>& nodeMeshes, size_t firstNode,
                                            size_t endNode) {
  SurfaceGeometry geometry;
  geometry.firstVertex.assign(nodeList.size(), 0);
  Builder builder{geometry, {}, {}, {}, 0};
  for (size_t n = firstNode; n < std::min(endNode, nodeList.size()); ++n) {
    geometry.firstVertex[n] = static_cast<int32_t>(geometry.vertices.size());
    AddNodeFaces(builder, surface, nodeMeshes[n]);
  }
  for (SurfaceVertex& vertex : geometry.vertices) vertex.normal = Normalize(vertex.normal);
  return geometry;
}

SurfaceGeometry BuildSurfaceGeometryOfNode(const Surface& surface, NodeMesh& nodeMesh) {
  SurfaceGeometry geometry;
  Builder builder{geometry, {}, {}, {}, 0};
  AddNodeFaces(builder, surface, nodeMesh);
  for (SurfaceVertex& vertex : geometry.vertices) vertex.normal = Normalize(vertex.normal);
  return geometry;
}
