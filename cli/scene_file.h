#pragma once
// Scene files as the command takes them: JSON scenes, 3D Studio .3ds files and every other
// format that the Open Asset Import Library reads, told apart by their extension.

#include <string>

#include "cli/scene_notes.h"
#include "host/sim/scene.h"

enum class SceneFileKind { Json, Studio3ds, Assimp, Unknown };

// The kind of the scene file at path, from its extension (".json", ".3ds", one the library
// reads; case ignored).
SceneFileKind SceneFileKindOf(const std::string& path);

// Loads the scene file at path into scene (new). Answers true when the whole file loaded;
// false with *error set to a message that names the file, the place and what is wrong (the scene
// then must not be used). scene and error are non-null.
bool LoadSceneFile(const std::string& path, sim::Scene* scene, std::string* error);

// The same with options for files that the library reads (options for another kind are an
// error); notes (may be null) receives what `info` shows beyond the scene.
bool LoadSceneFile(const std::string& path, const SceneLoadOptions& options, sim::Scene* scene,
                   SceneNotes* notes, std::string* error);

// The extensions that the command takes, for messages and help: ".json, .3ds, .3d, ...".
std::string SceneFileExtensions();

// Reads the file at path whole into *bytes: true, or false with *error naming the file and why.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error);
