#pragma once
// Wavefront OBJ files into the host stand-in's scene: the scene that the asset library's own
// OBJ reading gives (loaders/scene_assimp.h), node for node and corner for corner, read with a
// fraction of its memory. The geometry is kept as the file's index lists, not as the library's
// copies per corner; the library itself still reads the material libraries and cuts polygons
// into triangles, so that both rules stay its own. Runs in the loaders' child process.

#include <string>
#include <string_view>

#include "host/sim/scene.h"
#include "loaders/scene_notes.h"

// As LoadAssimpScene for an OBJ file at path: the same checks, the same scene, the same notes;
// false with *error naming the file and what is wrong.
bool LoadObjScene(const std::string& path, const SceneLoadOptions& options, sim::Scene* scene,
                  SceneNotes* notes, std::string* error);

// As LoadAssimpSceneBytes for the bytes of an OBJ file: no material library is read but the
// text itself, as the library reads one from memory.
bool LoadObjSceneBytes(std::string_view bytes, const std::string& displayName,
                       const SceneLoadOptions& options, sim::Scene* scene, SceneNotes* notes,
                       std::string* error);
