/*
 * Picks a scene loader by the ending of a file's name, and reads files into memory within one size
 * limit. LoadSceneFile has CheckInputFile look at the path first, then asks SceneFileKindOf which
 * loader it goes to; files for the asset library go through a child process. ReadWholeFile makes
 * the same check before it opens anything, and holds to the limit again as the bytes come in.
 * Failures answer false with a message in *error that starts with the path.
 */
#include "loaders/scene_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/file_bytes.h"
#include "loaders/assimp_child.h"
#include "loaders/json_scene.h"
#include "loaders/scene_3ds.h"
#include "loaders/scene_assimp.h"
#include "paramfile/ascii_text.h"

namespace {

std::string LowerExtension(const std::string& path) {
  // The dot stays in the result: "a/Part.OBJ" gives ".obj". A name that is nothing but ".obj" has
  // no extension to std::filesystem and gives an empty string.
  return LowerAscii(std::filesystem::path(path).extension().string());
}

}  // namespace

SceneFileKind SceneFileKindOf(const std::string& path) {
  const std::string ext = LowerExtension(path);
  if (ext == ".json") return SceneFileKind::Json;
  if (ext == ".3ds") return SceneFileKind::Studio3ds;
  const auto& others = AssimpSceneExtensions();
  // The search needs AssimpSceneExtensions() to be sorted; an entry out of order could be missed
  // and its files refused as unknown.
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
  if (!CheckInputFile(path, error)) return false;
  const SceneFileKind kind = SceneFileKindOf(path);
  // An unknown ending passes here even with options set, so that the message about the name is the
  // one given.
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
      return LoadAssimpSceneInChild(path, options, scene, notes, error);
    case SceneFileKind::Unknown:
      break;
  }
  *error = path + ": not a scene file: the name must end in one of " + SceneFileExtensions();
  return false;
}

bool CheckInputFile(const std::string& path, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Follows symbolic links, so a link is judged by what it points to.
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) {
    *error = path + ": cannot be opened: " + (ec ? ec.message() : std::strerror(ENOENT));
    return false;
  }
  if (fs::is_directory(status)) {
    *error = path + ": is a folder, not a file";
    return false;
  }
  if (!fs::is_regular_file(status)) {
    *error = path + ": is not a regular file (a device, a pipe or a socket); only files are read";
    return false;
  }
  const std::uintmax_t size = fs::file_size(path, ec);
  // A size that cannot be told is let through; ReadWholeFile still counts the bytes as they
  // arrive.
  if (!ec && size > kLargestInputFile) {
    *error = path + ": is " + std::to_string(size) + " bytes long; files of more than " +
             std::to_string(kLargestInputFile) + " bytes are not read";
    return false;
  }
  return true;
}

// At least spare bytes of capacity are left past the content when the file keeps the length it was
// sized by, so a caller can append that many without a reallocation. After a failure *bytes may
// hold part of the file.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error, size_t spare) {
  if (!CheckInputFile(path, error)) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *error = path + ": cannot be opened: " + std::strerror(errno);
    return false;
  }
  bytes->clear();
  // Sized once from the file's length and read in place: no growing copies of a large file.
  std::error_code ec;
  const std::uintmax_t length = std::filesystem::file_size(path, ec);
  if (!ec && length <= kLargestInputFile) bytes->reserve(static_cast<size_t>(length) + spare);
  bool tooLong = false;
  for (;;) {
    const size_t at = bytes->size();
    // A file that grows while it is read is held to the same limit.
    if (at > kLargestInputFile) {
      tooLong = true;
      break;
    }
    // With a capacity of 116 and spare 16, an empty string has room for 100 bytes; once those are
    // in, room is 0 and a single fgetc tells the end from a file that grew.
    const size_t room = bytes->capacity() > at + spare ? bytes->capacity() - spare - at : 0;
    if (room == 0) {
      // Full as sized: the end, or a file that grew meanwhile.
      const int c = std::fgetc(file);
      if (c == EOF) break;
      bytes->push_back(static_cast<char>(c));
      continue;
    }
    bytes->resize(at + room);
    size_t got;
    if (at == 0) {
      // The first read takes the file as sized, in parts side by side.
      int failure = 0;
      const int64_t parts = ReadFileParts(fileno(file), bytes->data(), room, &failure);
      // The parts are read through the descriptor, behind the stream's back; without the seek, the
      // next fgetc or fread could start at the wrong place.
      if (parts < 0 || fseeko(file, static_cast<off_t>(parts), SEEK_SET) != 0) {
        std::fclose(file);
        *error = path + ": cannot be read: " + std::strerror(parts < 0 ? failure : errno);
        return false;
      }
      got = static_cast<size_t>(parts);
    } else {
      got = std::fread(bytes->data() + at, 1, room, file);
    }
    // Cuts off the zeros that resize put where a short read left no data.
    bytes->resize(at + got);
    if (got == 0) break;
  }
  const bool failed = std::ferror(file) != 0;
  // Kept before fclose, which may change errno.
  const int readErrno = errno;
  std::fclose(file);
  if (tooLong) {
    *error = path + ": grew past " + std::to_string(kLargestInputFile) + " bytes while read";
    return false;
  }
  if (failed) {
    *error = path + ": cannot be read: " + std::strerror(readErrno);
    return false;
  }
  return true;
}
