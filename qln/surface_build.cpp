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

// The surface's geometry as its parts (in node order), written as they are: joining them would
// copy every vertex and face once more.
SurfacePieces PiecesOf(const Part* parts, size_t count, size_t nodeCount) {
  SurfacePieces pieces;
  pieces.pieces.reserve(count);
  pieces.firstVertex.assign(nodeCount, 0);
  size_t p = 0;
  int32_t before = 0;  // vertices of the parts of earlier nodes
  for (size_t n = 0; n < nodeCount; ++n) {
    pieces.firstVertex[n] = before;
    if (p == count || parts[p].node != n) continue;
    pieces.pieces.push_back(&parts[p].geometry);
    before += static_cast<int32_t>(parts[p++].geometry.vertices.size());
  }
  return pieces;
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
  std::vector<size_t> firstPart;
  SurfaceText text;  // per surface of the round: its first part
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
      part.geometry = BuildSurfaceGeometryOfNode(surfaces[part.surface], nodeMeshes[part.node]);
    });
    for (size_t s = first; s < end; ++s) {
      const size_t nodeCount = nodeList.size();
      if (takesFaces[s]) {
        const Part* surfaceParts = parts.data() + firstPart[s - first];
        const size_t count = firstPart[s - first + 1] - firstPart[s - first];
        WriteSurfaceBlocks(output, static_cast<int>(s), surfaces[s],
                           PiecesOf(surfaceParts, count, nodeCount), static_cast<int>(nodeCount),
                           &text);
        for (size_t p = firstPart[s - first]; p < firstPart[s - first + 1]; ++p)
          parts[p].geometry = SurfaceGeometry();
      } else {
        // A repeated material's surface finds every face taken; built whole, as it is cheap.
        WriteSurfaceBlocks(output, static_cast<int>(s), surfaces[s],
                           BuildSurfaceGeometry(surfaces[s], nodeList, nodeMeshes),
                           static_cast<int>(nodeCount), &text);
      }
    }
    first = end;
  }
}
