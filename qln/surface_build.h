#pragma once
// Every surface's geometry built and its blocks written, in surface order, with the independent
// parts of the work handed to the host as work items.

#include <vector>

#include "host/scene.h"
#include "paramfile/parameter_block.h"
#include "qln/surface_geometry.h"
#include "qln/surface_grouping.h"

// Builds the geometry of each of surfaces (BuildSurfaceGeometry, in effect in surface order)
// and writes its four blocks (WriteSurfaceBlocks) through output. nodeMeshes is
// CollectNodeMeshes(nodeList); its taken flags end up set as the surface-by-surface build sets
// them. The file is the same whatever the host's number of threads.
void BuildAndWriteSurfaces(ParameterBlock& output, const std::vector<Surface>& surfaces,
                           const std::vector<INode*>& nodeList, std::vector<NodeMesh>& nodeMeshes);
