/*
 * Compares the material IDs on a node's faces with the sub-materials its material offers, and
 * words the refusal when they do not fit.
 */
#include "qln/material_check.h"

#include <algorithm>

#include "qln/node_mesh.h"

MaterialCheckResult ValidateNodeMaterial(INode* node) {
  Mesh* mesh = GetNodeTriMesh(node);
  if (mesh == nullptr) return MATERIAL_OK;
  Mtl* material = node->GetMtl();
  if (material == nullptr) return MATERIAL_MISSING;
  int count = material->NumSubMtls();
  if (count == 0) count = 1;
  // Stays 0 for a mesh without faces, which then passes; with three sub-materials, ID 2 passes and
  // ID 3 is refused.
  int largest = 0;
  for (const Face& face : mesh->faces)
    largest = std::max(largest, static_cast<int>(face.getMatID()));
  return largest >= count ? MATERIAL_IDS_OUT_OF_RANGE : MATERIAL_OK;
}

std::string MaterialCheckMessage(INode* node, MaterialCheckResult result) {
  std::string name = node->GetName();
  if (result == MATERIAL_IDS_OUT_OF_RANGE)
    return "Object " + name + " has invalid Material IDS assigned to faces";
  return "Object " + name + " has no material applied";
}
