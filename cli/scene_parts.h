#pragma once
// A scene file given where QLN files are read (gltf, preview): its nodes exported to QLN first,
// as `orvelle qln SCENE NODE... | --all -o DIR` would, into a temporary folder that lasts as long
// as the object.

#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/verb.h"
#include "loaders/scene_notes.h"

struct ScenePartsRequest {
  std::string scenePath;
  std::vector<std::string> nodes;             // as NODE arguments name them; empty with all
  std::vector<std::string> namesAfterDashes;  // NODEs given after "--", however they begin
  bool all = false;
  SceneLoadOptions load;
};

class SceneParts {
 public:
  SceneParts() = default;
  SceneParts(const SceneParts&) = delete;
  SceneParts& operator=(const SceneParts&) = delete;
  ~SceneParts();

  // Runs the export; kExitDone, or the outcome of the export that failed (nothing is kept).
  Outcome Export(const ScenePartsRequest& request);
  // The QLN files written, in node order, and the placement file of several ("" for one).
  const std::vector<std::string>& Files() const { return files_; }
  const std::string& Placement() const { return placement_; }

 private:
  std::string folder_;
  std::vector<std::string> files_;
  std::string placement_;
};

// Whether path names a scene file (by its extension: SceneFileKindOf), not a QLN file.
bool IsSceneFile(const std::string& path);

// When (*files)[0] is a scene file, exports the nodes that the rest of files and global's names
// after "--" name (or, allGiven, every top-most one) through parts, and puts the QLN files in
// *files, the scene's folder first in *textureFolders, the placement file in *placement and the
// scene in *namedAfter. Otherwise --all and the load options are refused as meaningless.
Outcome TakeSceneParts(std::vector<std::string>* files, std::vector<std::string>* textureFolders,
                       std::string* placement, std::string* namedAfter,
                       const ScenePartsRequest& given, bool allGiven, const GlobalOptions& global,
                       SceneParts* parts);
