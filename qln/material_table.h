#pragma once
// The material table: the deduplicated texture layers of the exported nodes ("Materials" and
// "Material - %i" blocks), and per node the slots of the sub-materials it really uses.

#include <cstdint>
#include <string>
#include <vector>

#include "host/scene.h"
#include "paramfile/parameter_block.h"

// One used sub-material of one node.
struct MaterialSlot {
  int32_t indexCount = 0;                // number of entries of materialIndices
  std::vector<int32_t> materialIndices;  // positions in the material table, channels 1, 2, 9
  Mtl* material = nullptr;               // whose maps were read; borrowed from the host, never null
};

// A node's slots in ascending sub-material index; empty for a node without a material.
using SlotList = std::vector<MaterialSlot>;

// The file name and extension of a bitmap map's path (what follows the last backslash or
// slash, or the drive colon), case kept; answers 1. A map without a bitmap file (a procedural
// map) answers 0 with name empty. map is non-null.
int TextureFileName(Texmap* map, std::string& name);

// The texture file names (TextureFileName) that slot's layers write, in channel order 1, 2, 9.
std::vector<std::string> SlotTextureNames(const MaterialSlot& slot);

// Fills materialTable (entry sets, each position a material index) and slotLists (one per node
// of nodeList, in its order). scratch is the run's unattached block that assembles each entry
// set. Both outputs start empty.
void BuildMaterialTable(const std::vector<INode*>& nodeList, ParameterBlock& scratch,
                        std::vector<ParameterBlock>& materialTable,
                        std::vector<SlotList>& slotLists);

// Writes the "Materials" block and one "Material - %i" block per table entry through output.
void WriteMaterialBlocks(ParameterBlock& output, const std::vector<ParameterBlock>& materialTable);
