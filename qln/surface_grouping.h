#pragma once
// Surfaces: the distinct combinations of material indices and material among every node's
// slots, in the order they first occur; and the "LOD Information" and "LOD 0" blocks.

#include <cstdint>
#include <vector>

#include "host/scene.h"
#include "paramfile/parameter_block.h"
#include "qln/material_table.h"

struct Surface {
  int32_t indexCount = 0;                // number of entries of materialIndices, 0 or more
  std::vector<int32_t> materialIndices;  // the surface's own copy, in slot order
  Mtl* material = nullptr;               // borrowed from the host; compared by identity
};

// 1 when slot and surface have the same index count, the same indices in the same order and
// the same material object, else 0. Slots without any index follow the same rule, so each such
// material has a surface of its own.
int SameSurfaceKey(const MaterialSlot& slot, const Surface& surface);

// The surface list of an export: the slots of slotLists (one list per node, in node-list
// order) each matched against the surfaces so far, a new surface for every new key.
std::vector<Surface> GroupSurfaces(const std::vector<SlotList>& slotLists);

// Writes "LOD Information" (NumberOfLOD=1) and "LOD 0" (NumberOfSurfaces) through output.
void WriteLodHeaders(ParameterBlock& output, int surfaceCount);
