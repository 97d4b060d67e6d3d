#pragma once
// The surface geometry build exactly as first designed: every face of every node tested in all
// 32 passes, each corner searched among every vertex of its pass, each normal added by
// comparing positions with every vertex of the pass. Quadratic, and the reference that the fast
// build must equal bit for bit.

#include <vector>

#include "host/scene.h"
#include "qln/surface_geometry.h"
#include "qln/surface_grouping.h"

struct LiteralNodeMesh {
  Mesh* mesh = nullptr;
  std::vector<uint8_t> taken;
};

std::vector<LiteralNodeMesh> LiteralCollectNodeMeshes(const std::vector<INode*>& nodeList);
SurfaceGeometry LiteralBuildSurfaceGeometry(const Surface& surface,
                                            const std::vector<INode*>& nodeList,
                                            std::vector<LiteralNodeMesh>& nodeMeshes);
