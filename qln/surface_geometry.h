#pragma once
// The triangle geometry of one surface, gathered from the meshes of every exported node in 32
// smoothing passes: vertices are shared, and normals summed, only among the faces one node
// gives in one pass. A face goes to the first surface, in surface order, that accepts it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/scene.h"
#include "qln/node_mesh.h"
#include "qln/surface_grouping.h"

struct SurfaceVertex {
  Point3 position;        // the mesh vertex position at the corner, untransformed
  Point3 normal;          // (0, 0, 0) when made, then the sum of unit face normals, unit at the end
  UVVert texCoord;        // u, v, w; (0, 0, 0) when the mesh has no texture vertices
  VertColor vertexColor;  // r, g, b; (0, 0, 0) when the mesh has no colour vertices
  Point3 materialColor;   // r, g, b: the diffuse colour of the face's material
};

struct SurfaceFace {
  int32_t v[3];  // indices into the surface's vertex list of the mesh face's corners 0, 1, 2
};

struct SurfaceGeometry {
  std::vector<SurfaceVertex> vertices;
  std::vector<SurfaceFace> faces;
  std::vector<int32_t> firstVertex;  // per node of the node list: the vertex count on reaching it
};

// 1 when position, texture coordinate, vertex colour and material colour are equal component
// by component (exact float comparison; the normal is not compared), else 0.
int SameVertex(const SurfaceVertex& a, const SurfaceVertex& b);
// 1 when the positions are equal component by component, else 0.
int SamePosition(const SurfaceVertex& a, const SurfaceVertex& b);

// The geometry of surface from the faces not yet taken, whose taken flags it sets; called once
// per surface in surface order. nodeMeshes is CollectNodeMeshes(nodeList).
SurfaceGeometry BuildSurfaceGeometry(const Surface& surface, const std::vector<INode*>& nodeList,
                                     std::vector<NodeMesh>& nodeMeshes);
// The same from the faces of nodes firstNode to endNode - 1 only (firstVertex counts from the
// range's start): a node's part depends on that node alone, so the parts of one surface can be
// built apart and joined in node order.
SurfaceGeometry BuildSurfaceGeometryOfNodes(const Surface& surface,
                                            const std::vector<INode*>& nodeList,
                                            std::vector<NodeMesh>& nodeMeshes, size_t firstNode,
                                            size_t endNode);
// The part of surface that one node's mesh gives, as BuildSurfaceGeometryOfNodes gives it for a
// range of that node alone, but with firstVertex left empty.
SurfaceGeometry BuildSurfaceGeometryOfNode(const Surface& surface, NodeMesh& nodeMesh);
