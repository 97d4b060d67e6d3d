/*
 * Chooses a loader for a scene file by its extension alone and hands it the caller's scene and
 * error pointers, so the loader's answer is the caller's answer. The same classification decides
 * whether load options are acceptable, before any loader runs. A separate helper reads a file's
 * raw bytes into a string.
 */
#include "cli/scene_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cli/json_scene.h"
#include "cli/scene_3ds.h"
#include "cli/scene_assimp.h"
#include "paramfile/ascii_text.h"

namespace {

// "a/B.GLTF" gives ".gltf"; a file named just ".json" has no extension to std::filesystem and
// gives an empty string.
std::string LowerExtension(const std::string& path) {
  return LowerAscii(std::filesystem::path(path).extension().string());
}

}  // namespace

SceneFileKind SceneFileKindOf(const std::string& path) {
  const std::string ext = LowerExtension(path);
  if (ext == ".json") return SceneFileKind::Json;
  if (ext == ".3ds") return SceneFileKind::Studio3ds;
  const auto& others = AssimpSceneExtensions();
  // The binary search needs the list in ascending std::string order; out of order, it could miss a
  // listed extension.
  if (std::binary_search(others.begin(), others.end(), ext)) return SceneFileKind::Assimp;
  return SceneFileKind::Unknown;
}

std::string SceneFileExtensions() {
  std::string list = ".json, .3ds";
  for (const std::string& ext : AssimpSceneExtensions()) list += ", " + ext;
  return list;
}

bool LoadSceneFile(const std::string& path, sim::Scene* scene, std::string* error) {
  return LoadSceneFile(path, SceneLoadOptions{}, scene, nullptr, error);
}

bool LoadSceneFile(const std::string& path, const SceneLoadOptions& options, sim::Scene* scene,
                   SceneNotes* notes, std::string* error) {
  const SceneFileKind kind = SceneFileKindOf(path);
  // Unknown passes this check so that it gets the message about its extension below instead.
  if (kind != SceneFileKind::Assimp && kind != SceneFileKind::Unknown && HasLoadOptions(options)) {
    *error = path +
             ": --up, --scale, --animation and --smooth-angle apply only to files that the Open "
             "Asset Import Library reads, not to .json or .3ds files";
    return false;
  }
  switch (kind) {
    case SceneFileKind::Json:
      return LoadJsonScene(path, scene, error);
    case SceneFileKind::Studio3ds:
      return Load3dsScene(path, scene, error);
    case SceneFileKind::Assimp:
      return LoadAssimpScene(path, options, scene, notes, error);
    case SceneFileKind::Unknown:
      break;
  }
  *error = path + ": not a scene file: the name must end in one of " + SceneFileExtensions();
  return false;
}

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
  std::error_code ec;
  // With ec the test doesn't throw; a missing path answers false here, and fopen then supplies the
  // reason.
  if (std::filesystem::is_directory(path, ec)) {
    *error = path + ": is a folder, not a file";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *error = path + ": cannot be opened: " + std::strerror(errno);
    return false;
  }
  bytes->clear();
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->append(buffer, got);
  // fread gives 0 both at the end and on an error; only ferror tells them apart.
  const bool failed = std::ferror(file) != 0;
  // Saved before fclose, which may overwrite errno.
  const int readErrno = errno;
  std::fclose(file);
  if (failed) {
    *error = path + ": cannot be read: " + std::strerror(readErrno);
    // *bytes still holds whatever was read before the failure.
    return false;
  }
  return true;
}
