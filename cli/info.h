#pragma once
// `orvelle info`: what a scene holds and what an export of it would meet, without writing
// anything.

#include <cstdio>
#include <string>

#include "cli/exit_status.h"
#include "host/sim/scene.h"
#include "loaders/scene_notes.h"

// The animation of a scene's nodes.
struct AnimationRange {
  int animatedNodes = 0;          // nodes that move: keys of any kind (their own or a controller's)
  int keyedNodes = 0;             // nodes with keys of their own
  int firstKey = 0, lastKey = 0;  // the frames of those keys, first and last (when keyedNodes)
  void Add(sim::Node* node);      // counts node in
};
AnimationRange SceneAnimationRange(sim::Scene& scene);

// Prints to out the node tree of scene (each object's super class and class names as the name
// printers give them, its modifiers, its mesh's vertex and face counts, its material), the
// materials with their values, maps and sub-materials, and the problems: nodes whose material
// an export would refuse, faces of zero area, and bitmap files that are not next to the scene
// file at scenePath (or, by notes, embedded in it), then what notes (may be null) says. scene is
// borrowed.
void PrintSceneInfo(sim::Scene& scene, const std::string& scenePath, std::FILE* out,
                    const SceneNotes* notes = nullptr);

// The same as one JSON document (docs/json-output.md), ending in a line end.
std::string SceneInfoJson(sim::Scene& scene, const std::string& scenePath,
                          const SceneNotes* notes = nullptr);

// Loads the scene file at path and prints its info (as JSON when json); kExitUsage when it does
// not load.
Outcome InfoCommand(const std::string& path, std::FILE* out);
Outcome InfoCommand(const std::string& path, const SceneLoadOptions& options, std::FILE* out,
                    bool json = false);
