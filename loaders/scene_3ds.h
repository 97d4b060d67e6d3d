#pragma once
// 3D Studio .3ds files, read with lib3ds into the host stand-in's scene (the README gives how
// each item of the file maps to the host's).

#include <string>
#include <string_view>

#include "host/sim/scene.h"

// Loads the .3ds file at path into scene (new). Its chunk structure is checked first
// (Check3dsChunks); a fault is reported with the chunk and its offset. Answers true when the
// whole file loaded; false with *error set to a message naming the file (the scene then must not
// be used). scene and error are non-null.
bool Load3dsScene(const std::string& path, sim::Scene* scene, std::string* error);

// Who reads the meshes' points, faces (with their smoothing groups and material lists) and
// texture coordinates: the loader, straight from the file's bytes, while lib3ds reads the rest;
// or lib3ds, value by value, as it reads everything else. The scenes are the same.
enum class MeshArrayReader { kFileBytes, kLib3ds };

// The same over the bytes of a file; displayName stands for the file in messages.
bool Load3dsSceneBytes(std::string_view bytes, const std::string& displayName, sim::Scene* scene,
                       std::string* error, MeshArrayReader reader = MeshArrayReader::kFileBytes);

// Name of the material that faces without a material get: lib3ds's default material.
inline constexpr const char* kDefault3dsMaterialName = "3DS Default";
