#pragma once
// Every other scene format that the Open Asset Import Library reads (glTF, FBX, OBJ, COLLADA,
// .blend and the rest), into the host stand-in's scene; the README gives how each item of a file
// maps to the host's. Smoothing words are rebuilt from the file's normals.

#include <string>
#include <string_view>
#include <vector>

#include "cli/scene_notes.h"
#include "host/sim/scene.h"

// The extensions (lower case, with the dot) that go to this loader: every one the library
// reads, but .3ds (lib3ds reads those, with their smoothing groups) and .json.
const std::vector<std::string>& AssimpSceneExtensions();

// Loads the file at path into scene (new). Answers true when the whole file loaded; false with
// *error set to a message naming the file and what is wrong (the library's own message for a
// file it cannot read); the scene then must not be used. notes (may be null) receives what
// `info` shows beyond the scene. scene and error are non-null.
bool LoadAssimpScene(const std::string& path, const SceneLoadOptions& options, sim::Scene* scene,
                     SceneNotes* notes, std::string* error);

// The same over the bytes of a file, its format told by extension (such as ".gltf"); files
// that it refers to are not read. displayName stands for the file in messages.
bool LoadAssimpSceneBytes(std::string_view bytes, const std::string& extension,
                          const std::string& displayName, const SceneLoadOptions& options,
                          sim::Scene* scene, SceneNotes* notes, std::string* error);
