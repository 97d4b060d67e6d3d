/*
 * Tells a VUE file from a QLN file by the first characters that are not blank, with the extension
 * as the fallback, and tells whether a path is a scene file from the kind the loaders give it.
 */
#include "cli/file_kind.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "cli/scene_parts.h"
#include "loaders/scene_file.h"
#include "paramfile/ascii_text.h"

ExportFileKind KindOfExportFile(const std::string& path) {
  const bool vueName = LowerAscii(std::filesystem::path(path).extension().string()) == ".vue";
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return vueName ? ExportFileKind::Vue : ExportFileKind::Qln;
  // The start is enough: a first line of blanks only is passed over.
  char head[4096];
  const size_t n = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  size_t at = 0;
  while (at < n && std::isspace(static_cast<unsigned char>(head[at]))) ++at;
  // When the bytes read were all blank, at equals n and start is empty, so the extension decides.
  const std::string start(head + at, std::min<size_t>(n - at, 5));
  if (start == "FRAME") return ExportFileKind::Vue;
  if (!start.empty() && start[0] == '[') return ExportFileKind::Qln;
  return vueName ? ExportFileKind::Vue : ExportFileKind::Qln;
}

bool IsSceneFile(const std::string& path) {
  return SceneFileKindOf(path) != SceneFileKind::Unknown;
}
