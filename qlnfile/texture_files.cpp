#include "qlnfile/texture_files.h"

#include <filesystem>
#include <system_error>

#include "paramfile/ascii_text.h"

std::string FindTextureFile(const std::string& qlnPath, const std::string& textureMap) {
  namespace fs = std::filesystem;
  if (textureMap.empty() || textureMap.find_first_of("/\\") != std::string::npos ||
      textureMap == "." || textureMap == "..") {
    return "";
  }
  std::error_code ec;
  fs::path folder = fs::path(qlnPath).parent_path();
  if (folder.empty()) folder = ".";
  const fs::path exact = folder / textureMap;
  if (fs::is_regular_file(exact, ec)) return exact.string();
  const std::string wanted = LowerAscii(textureMap);
  std::string found;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (LowerAscii(name) != wanted || !it->is_regular_file(ec)) continue;
    if (found.empty() || name < fs::path(found).filename().string()) found = it->path().string();
  }
  return found;
}

std::string TextureNotFoundWarning(const std::string& textureMap) {
  return "texture \"" + textureMap +
         "\" is not next to the QLN file; its surfaces show their material colour";
}
