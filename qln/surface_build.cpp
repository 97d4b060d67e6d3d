#include "qln/surface_build.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "host/work_items.h"
#include "qln/surface_blocks.h"

namespace {

// A face goes to the first surface of its material: a later surface of the same material finds
// every such face taken. Surfaces of distinct materials take distinct faces (each sets only its
// own taken flags), and within a surface a node's part depends on that node alone, so every
// (surface, node) part of a round is an independent work item; the parts are joined in node
// order. Rounds of surfaces up to a face budget keep memory near that of the largest surface.
constexpr int64_t kFacesPerRound = 1 << 18;
constexpr size_t kSurfacesPerRound = 64;

struct Part {
  size_t surface;
  size_t node;
  SurfaceGeometry geometry;  // the node's vertices and faces, numbered from 0
};

// The surface's geometry from its parts (in node order), each emptied on the way.
SurfaceGeometry JoinParts(Part* parts, size_t count, size_t nodeCount) {
  SurfaceGeometry geometry;
  size_t vertices = 0, faces = 0;
  for (size_t p = 0; p < count; ++p) {
    vertices += parts[p].geometry.vertices.size();
    faces += parts[p].geometry.faces.size();
  }
  geometry.firstVertex.assign(nodeCount, 0);
  if (count == 1) {
    geometry.vertices = std::move(parts[0].geometry.vertices);
    geometry.faces = std::move(parts[0].geometry.faces);
  } else {
    geometry.vertices.reserve(vertices);
    geometry.faces.reserve(faces);
  }
  size_t p = 0;
  int32_t before = 0;  // vertices of the parts of earlier nodes
  for (size_t n = 0; n < nodeCount; ++n) {
    geometry.firstVertex[n] = before;
    if (p == count || parts[p].node != n) continue;
    SurfaceGeometry& part = parts[p++].geometry;
    if (count > 1) {
      geometry.vertices.insert(geometry.vertices.end(), part.vertices.begin(), part.vertices.end());
      for (SurfaceFace face : part.faces) {
        for (int32_t& v : face.v) v += before;
        geometry.faces.push_back(face);
      }
      before += static_cast<int32_t>(part.vertices.size());
      part = SurfaceGeometry();
    } else {
      before = static_cast<int32_t>(geometry.vertices.size());
    }
  }
  return geometry;
}

}  // namespace

void BuildAndWriteSurfaces(ParameterBlock& output, const std::vector<Surface>& surfaces,
                           const std::vector<INode*>& nodeList, std::vector<NodeMesh>& nodeMeshes) {
  // The nodes with faces of each material, in node order, and their number of faces.
  std::unordered_map<Mtl*, std::vector<size_t>> nodesOf;
  std::unordered_map<Mtl*, int64_t> facesOf;
  for (size_t n = 0; n < nodeMeshes.size(); ++n) {
    for (const FaceGroup& group : nodeMeshes[n].faceGroups) {
      std::vector<size_t>& nodes = nodesOf[group.material];
      if (nodes.empty() || nodes.back() != n) nodes.push_back(n);
      facesOf[group.material] += group.passStart[32] - group.passStart[0];
    }
  }
  // Per surface: whether it is the first of its material, and the faces it will take.
  std::vector<char> takesFaces(surfaces.size(), 0);
  std::vector<int64_t> faceCount(surfaces.size(), 0);
  {
    std::unordered_map<Mtl*, bool> seen;
    for (size_t s = 0; s < surfaces.size(); ++s) {
      if (!seen.emplace(surfaces[s].material, true).second) continue;
      takesFaces[s] = 1;
      auto found = facesOf.find(surfaces[s].material);
      if (found != facesOf.end()) faceCount[s] = found->second;
    }
  }
  static const std::vector<size_t> kNoNodes;
  std::vector<Part> parts;
  std::vector<size_t> firstPart;  // per surface of the round: its first part
  for (size_t first = 0; first < surfaces.size();) {
    size_t end = first;
    int64_t faces = 0;
    while (end < surfaces.size() && end - first < kSurfacesPerRound &&
           (end == first || faces + faceCount[end] <= kFacesPerRound)) {
      faces += faceCount[end++];
    }
    parts.clear();
    firstPart.assign(end - first + 1, 0);
    for (size_t s = first; s < end; ++s) {
      firstPart[s - first] = parts.size();
      if (!takesFaces[s]) continue;
      auto found = nodesOf.find(surfaces[s].material);
      for (size_t n : found != nodesOf.end() ? found->second : kNoNodes) {
        parts.push_back(Part{s, n, {}});
      }
    }
    firstPart[end - first] = parts.size();
    RunWorkItems(static_cast<int>(parts.size()), [&](int i) {
      Part& part = parts[static_cast<size_t>(i)];
      part.geometry = BuildSurfaceGeometryOfNodes(surfaces[part.surface], nodeList, nodeMeshes,
                                                  part.node, part.node + 1);
      std::vector<int32_t>().swap(part.geometry.firstVertex);  // the join makes the surface's
    });
    for (size_t s = first; s < end; ++s) {
      // A repeated material's surface finds every face taken; built whole, as it is cheap.
      SurfaceGeometry geometry =
          takesFaces[s]
              ? JoinParts(parts.data() + firstPart[s - first],
                          firstPart[s - first + 1] - firstPart[s - first], nodeList.size())
              : BuildSurfaceGeometry(surfaces[s], nodeList, nodeMeshes);
      WriteSurfaceBlocks(output, static_cast<int>(s), surfaces[s], geometry,
                         static_cast<int>(nodeList.size()));
    }
    first = end;
  }
}
