/*
 * Finds a texture by trying the path as written, then its bare file name in a list of folders,
 * each searched breadth first. FindTextureFile is the stricter way in: it accepts bare names and
 * puts the QLN file's own folder at the head of the list. Listing errors are not reported: a
 * folder that cannot be read counts as having no further entries, and the search goes on.
 */
#include "qlnfile/texture_files.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <system_error>

#include "paramfile/ascii_text.h"

namespace {

namespace fs = std::filesystem;

// Levels below a searched folder that are looked in: deep enough for a model's texture folders,
// not a walk of a whole disk.
constexpr int kDeepestLevel = 6;

// Both separators and the drive colon count on each platform: "C:wood.png" gives "wood.png", and a
// path ending in a separator gives an empty name.
std::string FileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The first file named like wanted (lower case) in folder, then, when below, in its subfolders
// level by level.
std::string FindByName(const fs::path& folder, const std::string& wanted, bool below) {
  // Taking from the front and adding at the back finishes one level before the next begins, so the
  // shallowest match wins.
  std::deque<std::pair<fs::path, int>> pending{{folder, 0}};
  while (!pending.empty()) {
    const auto [at, level] = pending.front();
    pending.pop_front();
    std::error_code ec;
    std::string found;
    std::vector<fs::path> subfolders;
    for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::error_code kind;
      if (it->is_directory(kind)) {
        // Linked folders are not entered, as they could lead back up into a loop. Folders at level
        // 6 are still searched, but theirs are not queued.
        if (below && level < kDeepestLevel && !it->is_symlink(kind))
          subfolders.push_back(it->path());
        continue;
      }
      if (LowerAscii(name) != wanted || !it->is_regular_file(kind)) continue;
      // Listing order is unspecified, so the whole folder is read and the lowest name in byte
      // order kept: "Wood.png" beats "wood.png".
      if (found.empty() || name < fs::path(found).filename().string()) found = it->path().string();
    }
    if (!found.empty()) return found;
    // Sorted for the same reason: which of two sibling folders is searched first must not depend
    // on the listing.
    std::sort(subfolders.begin(), subfolders.end());
    for (const fs::path& sub : subfolders) pending.emplace_back(sub, level + 1);
  }
  return "";
}

}  // namespace

std::string FindTexture(const std::string& path, const std::vector<TextureFolder>& folders) {
  if (path.empty()) return "";
  std::error_code ec;
  std::string relative = path;
  // Backslashes would be ordinary name characters outside Windows.
  std::replace(relative.begin(), relative.end(), '\\', '/');
  const fs::path asGiven(relative);
  const fs::path first =
      folders.empty() || folders[0].path.empty() ? fs::path(".") : fs::path(folders[0].path);
  const fs::path direct = asGiven.is_absolute() ? asGiven : first / asGiven;
  if (fs::is_regular_file(direct, ec)) return direct.string();
  const std::string name = FileNameOf(path);
  // Nothing here could match a file, so the folders are not walked.
  if (name.empty() || name == "." || name == "..") return "";
  const std::string wanted = LowerAscii(name);
  for (const TextureFolder& folder : folders) {
    const std::string found = FindByName(
        folder.path.empty() ? fs::path(".") : fs::path(folder.path), wanted, folder.below);
    if (!found.empty()) return found;
  }
  return "";
}

std::string FindTextureFile(const std::string& qlnPath, const std::string& textureMap,
                            const std::vector<std::string>& searchFolders) {
  if (textureMap.empty() || textureMap.find_first_of("/\\") != std::string::npos ||
      textureMap == "." || textureMap == "..") {
    return "";
  }
  // The QLN file's folder comes first and without its subfolders; FindTexture also resolves the
  // name as written against this first entry.
  std::vector<TextureFolder> folders{{fs::path(qlnPath).parent_path().string(), false}};
  for (const std::string& folder : searchFolders) folders.push_back({folder, true});
  return FindTexture(textureMap, folders);
}

std::string TextureNotFoundWarning(const std::string& textureMap) {
  return "texture \"" + textureMap +
         "\" is not next to the QLN file nor in a --textures folder; its surfaces show their "
         "material colour";
}
