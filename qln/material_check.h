#pragma once
// The material check: every node of an export is checked before the file is created, and the
// first node that fails refuses the whole export with a message box.

#include <string>

#include "host/scene.h"

// What the check finds for a node. The values are the plug-in's result codes.
enum MaterialCheckResult : int {
  MATERIAL_OK = 0,                // also any node without a triangle mesh
  MATERIAL_IDS_OUT_OF_RANGE = 1,  // a face's material ID is not below the sub-material count
  MATERIAL_MISSING = 2,           // a mesh without a material
};

// Whether node may be exported: MATERIAL_IDS_OUT_OF_RANGE when a face's material ID is not below
// the material's sub-material count (a plain material counts as one), MATERIAL_MISSING for a
// mesh without a material, else MATERIAL_OK. node is non-null.
MaterialCheckResult ValidateNodeMaterial(INode* node);

// The text of the message box that refuses an export for node (non-null) with result (not
// MATERIAL_OK), the node's name whole.
std::string MaterialCheckMessage(INode* node, MaterialCheckResult result);
