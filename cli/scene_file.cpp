#include "cli/scene_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cli/json_scene.h"
#include "cli/scene_3ds.h"
#include "paramfile/ascii_text.h"

namespace {

std::string LowerExtension(const std::string& path) {
  return LowerAscii(std::filesystem::path(path).extension().string());
}

}  // namespace

SceneFileKind SceneFileKindOf(const std::string& path) {
  const std::string ext = LowerExtension(path);
  if (ext == ".json") return SceneFileKind::Json;
  if (ext == ".3ds") return SceneFileKind::Studio3ds;
  return SceneFileKind::Unknown;
}

bool LoadSceneFile(const std::string& path, sim::Scene* scene, std::string* error) {
  switch (SceneFileKindOf(path)) {
    case SceneFileKind::Json:
      return LoadJsonScene(path, scene, error);
    case SceneFileKind::Studio3ds:
      return Load3dsScene(path, scene, error);
    case SceneFileKind::Unknown:
      break;
  }
  *error = path +
           ": not a scene file: the name must end in .json (a JSON scene) or .3ds (a 3D "
           "Studio file)";
  return false;
}

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
  std::error_code ec;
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
  const bool failed = std::ferror(file) != 0;
  const int readErrno = errno;
  std::fclose(file);
  if (failed) {
    *error = path + ": cannot be read: " + std::strerror(readErrno);
    return false;
  }
  return true;
}
