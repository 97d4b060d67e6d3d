#pragma once
// The asset library's own file reading, noting each file it opens besides the scene file itself:
// what a build tool has to watch to convert the scene again when one of them changes (an OBJ's
// material libraries, a glTF's buffers, ...).

#include <assimp/DefaultIOSystem.h>

#include <string>
#include <vector>

class OpenedFilesIo : public Assimp::DefaultIOSystem {
 public:
  // opened (borrowed) gets each file once, as the library named it, when it could be opened.
  OpenedFilesIo(const std::string& scenePath, std::vector<std::string>* opened);
  Assimp::IOStream* Open(const char* file, const char* mode) override;

 private:
  std::string scene_;  // the scene file, lexically normal: never noted
  std::vector<std::string>* opened_;
};
