/*
 * Settles where an export's file goes before the export runs. ResolveOutputPath tests for standard
 * output, then an existing folder, then a missing parent folder, and last the extension; the first
 * test that decides ends it.
 */
#include "cli/output_path.h"

#include <algorithm>
#include <filesystem>

#include "paramfile/ascii_text.h"

std::string SafeFileName(const std::string& name) {
  std::string safe;
  for (char c : name) {
    // Without the cast, bytes above 0x7F would be negative where char is signed, and UTF-8 names
    // would turn into underscores.
    const bool refused = static_cast<unsigned char>(c) < 0x20 ||
                         std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
    safe += refused ? '_' : c;
  }
  if (safe.empty() || safe == "." || safe == "..") safe = "_";
  return safe;
}

Outcome ResolveOutputPath(const std::string& given, const OutputRule& rule, std::string* path) {
  namespace fs = std::filesystem;
  *path = given;
  if (given == "-") {
    return {kExitUsage, std::string(rule.verb) +
                            ": -o - is not taken: the file is written whole under another name "
                            "and then put in place, which standard output cannot be"};
  }
  std::error_code ec;
  // With ec, a failed lookup counts as no folder instead of throwing.
  if (!given.empty() && fs::is_directory(given, ec)) {
    *path = (fs::path(given) / rule.nameInFolder).string();
    return {};
  }
  const fs::path folder = fs::path(given).parent_path();
  // A bare file name has an empty parent path, meaning the current folder, and needs no test.
  if (!folder.empty() && !fs::is_directory(folder, ec))
    return {kExitUsage, given + ": there is no folder " + folder.string()};
  // Lowering the case lets "shot.PNG" match a rule that lists ".png".
  const std::string extension = LowerAscii(fs::path(given).extension().string());
  const bool taken =
      rule.extensions.empty()
          ? std::find(rule.refused.begin(), rule.refused.end(), extension) == rule.refused.end()
          : std::find(rule.extensions.begin(), rule.extensions.end(), extension) !=
                rule.extensions.end();
  if (!taken) {
    std::string wanted;
    for (size_t i = 0; i < rule.extensions.size(); ++i)
      wanted += (i ? i + 1 == rule.extensions.size() ? " or " : ", " : "") + rule.extensions[i];
    return {kExitUsage, given + ": " + std::string(rule.verb) + " does not write " + extension +
                            " files" + (wanted.empty() ? "" : " (it writes " + wanted + ")")};
  }
  return {};
}
