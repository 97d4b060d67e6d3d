#pragma once
// The asset library's loader run in a sandboxed child process (sandbox/sandboxed_child.h): the
// library parses files from anywhere, and a crash, a hang or a runaway allocation in it must
// end in a message, not take the command with it. The child loads the scene as
// LoadAssimpScene does and hands it over as bytes (loaders/scene_wire.h); the parent builds the
// same scene from them.

#include <cstdint>
#include <string>
#include <string_view>

#include "host/sim/scene.h"
#include "loaders/scene_notes.h"

// The memory the child may take beyond what the command holds when it starts it, for a file of
// fileBytes: 4 GiB, and 16 bytes more for each byte of the file (the library's own structures,
// its post-processing copies and the stand-in's meshes for a large text file).
uint64_t AssimpChildMemoryLimit(uint64_t fileBytes);

// As LoadAssimpScene (loaders/scene_assimp.h), in the child, under options.loadSeconds and
// AssimpChildMemoryLimit. A child that crashes, is stopped by its sandbox, runs out of time or
// of memory gives false with *error naming the file and what happened.
bool LoadAssimpSceneInChild(const std::string& path, const SceneLoadOptions& options,
                            sim::Scene* scene, SceneNotes* notes, std::string* error);

// As LoadAssimpSceneBytes, in the child.
bool LoadAssimpSceneBytesInChild(std::string_view bytes, const std::string& extension,
                                 const std::string& displayName, const SceneLoadOptions& options,
                                 sim::Scene* scene, SceneNotes* notes, std::string* error);
