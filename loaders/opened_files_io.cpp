/*
 * Passes opening on to the library's default and, when it succeeds, adds the path to the caller's
 * list once, compared in lexically normal form and leaving out the scene file; a null list turns
 * the noting off.
 */
#include "loaders/opened_files_io.h"

#include <algorithm>
#include <filesystem>

namespace {

std::string Normal(const std::string& path) {
  return std::filesystem::path(path).lexically_normal().string();
}

}  // namespace

OpenedFilesIo::OpenedFilesIo(const std::string& scenePath, std::vector<std::string>* opened)
    : scene_(Normal(scenePath)), opened_(opened) {}

Assimp::IOStream* OpenedFilesIo::Open(const char* file, const char* mode) {
  Assimp::IOStream* stream = Assimp::DefaultIOSystem::Open(file, mode);
  if (stream != nullptr && opened_ != nullptr) {
    const std::string path = Normal(file);
    if (path != scene_ && std::find(opened_->begin(), opened_->end(), path) == opened_->end())
      opened_->push_back(path);
  }
  return stream;
}
