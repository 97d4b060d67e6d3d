#pragma once
// The exports of a loaded scene that the verbs share with `orvelle batch`: each is the verb's own
// road (qln --all --copy-textures, vue --all, preview of the parts), on a scene loaded once.

#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "host/sim/scene.h"
#include "loaders/scene_notes.h"
#include "preview/preview.h"
#include "qlnfile/qln_file.h"

// What ExportWholeScene wrote; paths as the folder given was written.
struct WholeScene {
  std::vector<std::string> files;      // one QLN file per top-most pickable node, in node order
  std::vector<std::string> nodeNames;  // the node of each file
  std::string placement;               // the placement of their roots (placement.vue)
  std::vector<std::string> textures;   // the textures copied beside the files
  std::vector<std::string> textureSources;  // where each was copied from
  std::vector<QlnFile> models;  // the files as read back (ReadQlnFile), or none when one did not
};

// `qln SCENE --all --copy-textures -o folder` on scene, loaded from scenePath with notes (its
// embedded images written out as the other textures are copied): every top-most pickable node
// into folder (made when missing), nothing printed but warnings (Warn). The outcome of the export
// that failed otherwise.
Outcome ExportWholeScene(sim::Scene& scene, const SceneNotes& notes, const std::string& scenePath,
                         const std::string& folder, bool verbose, WholeScene* out);

// `vue SCENE --all -o outPath` with the default range (the scene's key frames): kExitDone with
// Outcome::written, or kExitDone with nothing written when no node moves; a failure otherwise.
Outcome ExportMovingNodes(sim::Scene& scene, const std::string& scenePath,
                          const std::string& outPath, bool verbose);

// `preview FILE.qln... --placement P -o outPath` with the default view, size and colours: the
// parts drawn together by renderer (borrowed), kept for many pictures; models (may be null) are
// the files as read already. Warnings go through Warn.
Outcome DrawPartsPicture(const std::vector<std::string>& qlnPaths,
                         const std::vector<QlnFile>* models, const std::string& placement,
                         const std::string& outPath, PreviewRenderer* renderer);
