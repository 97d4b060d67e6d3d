#pragma once
// `orvelle gltf`: a QLN file, and the VUE file of its nodes, as glTF 2.0 for any viewer.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/exit_status.h"

struct GltfRequest {
  std::string qlnPath;
  std::string vuePath;  // empty: no animation
  std::string outPath;  // ends in .glb or .gltf
  double fps = 30.0;
  std::vector<std::string> textureFolders;  // --textures: looked in after the QLN file's folder
};

// Reads, converts and writes. Each fault of the input files is printed on err with its file and
// line ("FILE:12: [Block] reason") and gives kExitUsage, with nothing written; what was left out
// or approximated is one warning line each on err. kExitDone when OUT was written.
Outcome GltfCommand(const GltfRequest& request, std::FILE* err);
