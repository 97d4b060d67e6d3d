#pragma once
// Every other scene format that the Open Asset Import Library reads (glTF, FBX, OBJ, COLLADA,
// .blend and the rest), into the host stand-in's scene; the README gives how each item of a file
// maps to the host's. Smoothing words are rebuilt from the file's normals.

#include <string>
#include <string_view>
#include <vector>

#include "host/sim/scene.h"

struct aiScene;
#include "loaders/scene_notes.h"

// The extensions (lower case, with the dot) that go to this loader: every one the library
// reads, but .3ds (lib3ds reads those, with their smoothing groups) and .json.
const std::vector<std::string>& AssimpSceneExtensions();

// Loads the file at path into scene (new); an OBJ file goes to LoadObjScene (loaders/scene_obj.h).
// Answers true when the whole file loaded; false with *error set to a message naming the file and
// what is wrong (the library's own message for a file it cannot read); the scene then must not be
// used. notes (may be null) receives what `info` shows beyond the scene. scene and error are
// non-null.
bool LoadAssimpScene(const std::string& path, const SceneLoadOptions& options, sim::Scene* scene,
                     SceneNotes* notes, std::string* error);

// The same over the bytes of a file, its format told by extension (such as ".gltf"); files
// that it refers to are not read. displayName stands for the file in messages.
bool LoadAssimpSceneBytes(std::string_view bytes, const std::string& extension,
                          const std::string& displayName, const SceneLoadOptions& options,
                          sim::Scene* scene, SceneNotes* notes, std::string* error);

// The library's own reading of every format, OBJ files included: what LoadAssimpScene does
// for every other format, and the reference that the OBJ reader is tested against.
bool LoadAssimpSceneThroughLibrary(const std::string& path, const SceneLoadOptions& options,
                                   sim::Scene* scene, SceneNotes* notes, std::string* error);
bool LoadAssimpSceneBytesThroughLibrary(std::string_view bytes, const std::string& extension,
                                        const std::string& displayName,
                                        const SceneLoadOptions& options, sim::Scene* scene,
                                        SceneNotes* notes, std::string* error);

// The materials of ai added to scene in its order (as every format's are), into *materials;
// false with *error naming displayName where one cannot be. All pointers non-null.
bool AddLibraryMaterials(const aiScene* ai, const std::string& displayName, sim::Scene* scene,
                         SceneNotes* notes, std::vector<sim::Material*>* materials,
                         std::string* error);

// The turn of a file that states no up axis (or of --up), and the note that says so.
Matrix3 UnstatedUpAxis(const SceneLoadOptions& options, SceneNotes* notes);

// The message for --animation NAME over a file without animations.
std::string NoSuchAnimation(const std::string& name);
