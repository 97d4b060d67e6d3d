#pragma once
// Scene files as the command takes them: JSON scenes and 3D Studio .3ds files, told apart by
// their extension.

#include <string>

#include "host/sim/scene.h"

enum class SceneFileKind { Json, Studio3ds, Unknown };

// The kind of the scene file at path, from its extension (".json", ".3ds"; case ignored).
SceneFileKind SceneFileKindOf(const std::string& path);

// Loads the scene file at path into scene (new). Answers true when the whole file loaded;
// false with *error set to a message that names the file, the place and what is wrong (the scene
// then must not be used). scene and error are non-null.
bool LoadSceneFile(const std::string& path, sim::Scene* scene, std::string* error);

// Reads the file at path whole into *bytes: true, or false with *error naming the file and why.
// *bytes has room for spare more bytes behind the file's, so that a reader that needs them
// (simdjson's padding) appends them without a second copy of the file.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error,
                   size_t spare = 0);
