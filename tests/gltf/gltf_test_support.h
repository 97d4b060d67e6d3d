#pragma once
// What the glTF tests share: the Khronos validator run over written files, and a read-back of a
// written file with tinygltf compared with the QLN and VUE files it came from.

#include <tiny_gltf.h>

#include <string>
#include <vector>

#include "qlnfile/qln_file.h"
#include "qlnfile/vue_file.h"

namespace gltftest {

// Runs the validator over paths in one process: empty when every report has 0 errors and 0
// warnings, else its whole output (every message) or why it could not run.
std::string ValidatorFindings(const std::vector<std::string>& paths);

// Loads a .glb or .gltf with tinygltf; false with error.
bool LoadGltf(const std::string& path, tinygltf::Model& model, std::string& error);

// Every value a model holds, against what it was made from: node names and structure, node
// transforms, every position, normal, texture coordinate, colour and index, and, with vue, every
// animation sample against its VUE line (world placements, within 1e-5 relative).
void ExpectModelMatches(const tinygltf::Model& model, const QlnFile& qln, const VueFile* vue,
                        double fps);

// Reads qlnPath (and vuePath when not empty), loads the written outPath and compares.
void ExpectFileMatches(const std::string& outPath, const std::string& qlnPath,
                       const std::string& vuePath, double fps = 30.0);

// The floats of an accessor, components of each element in turn.
std::vector<float> AccessorFloats(const tinygltf::Model& model, int accessor);
std::vector<uint32_t> AccessorIndices(const tinygltf::Model& model, int accessor);
// The world matrix (column-major) of node at animation sample frame (-1: the rest pose).
void WorldMatrix(const tinygltf::Model& model, int node, int frame, double m[16]);

}  // namespace gltftest
