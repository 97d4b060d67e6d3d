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

// The largest file the command reads: 1 GiB, far beyond any scene or export it handles, so that
// a huge file is refused at once rather than read until memory runs out.
inline constexpr unsigned long long kLargestInputFile = 1ull << 30;

// Whether path may be read: it must be a regular file (symbolic links followed) of at most
// kLargestInputFile bytes, so that a device (/dev/zero), a pipe or a folder never is. false with
// *error naming the file and why.
bool CheckInputFile(const std::string& path, std::string* error);

// Reads the file at path whole into *bytes: true, or false with *error naming the file and why
// (CheckInputFile's reasons among them). *bytes has room for spare more bytes behind the file's,
// so that a reader that needs them (simdjson's padding) appends them without a second copy.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error,
                   size_t spare = 0);
