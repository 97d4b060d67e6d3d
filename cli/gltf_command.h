#pragma once
// `orvelle gltf`: a QLN file, and the VUE file of its nodes, as glTF 2.0 for any viewer.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "qlnfile/qln_file.h"

struct GltfRequest {
  std::vector<std::string> qlnPaths;  // one, or the parts of a whole scene (JoinQlnFiles)
  const std::vector<QlnFile>* models = nullptr;  // qlnPaths as read already (ReadQlnFile), in
                                                 // order, borrowed; null: read here
  std::string placementPath;  // several parts: their placement file; empty: placement.vue beside
                              // the first, when it is there
  std::string vuePath;        // empty: no animation
  std::string outPath;        // ends in .glb or .gltf
  double fps = 30.0;
  std::vector<std::string> textureFolders;  // --textures: looked in after the QLN file's folder
  std::string namedAfter;  // the scene the QLN files came from, never overwritten; -o a folder:
                           // the output is named after it (default: the first QLN file)
};

// Reads, converts and writes. Each fault of the input files is printed on err with its file and
// line ("FILE:12: [Block] reason") and gives kExitUsage, with nothing written; what was left out
// or approximated is one warning each (Warn). kExitDone when OUT was written.
Outcome GltfCommand(const GltfRequest& request, std::FILE* err);

// The QLN files at paths read, and when there are several, joined (JoinQlnFiles) with the
// placement file at placementPath (empty: none). false when one does not read: its errors are
// printed on err as GltfCommand prints them.
// models (may be null): the files at paths as read already.
bool ReadParts(const std::vector<std::string>& paths, const std::vector<QlnFile>* models,
               const std::string& placementPath, QlnFile& joined,
               std::vector<std::string>& warnings, std::FILE* err);
