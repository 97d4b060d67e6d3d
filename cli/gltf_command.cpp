#include "cli/gltf_command.h"

#include <cmath>
#include <filesystem>

#include "gltf/gltf_export.h"
#include "qlnfile/qln_file.h"
#include "qlnfile/vue_file.h"

namespace {

bool HasGltfExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension == ".glb" || extension == ".gltf";
}

// Prints every error of path; false when there was one.
bool Report(const std::string& path, const std::vector<ReadError>& errors, std::FILE* err) {
  for (const ReadError& error : errors) {
    std::fprintf(err, "orvelle: %s\n", FormatReadError(path, error).c_str());
  }
  return errors.empty();
}

}  // namespace

CLI::App* AddGltfCommand(CLI::App& app, GltfRequest* request) {
  CLI::App* gltf = app.add_subcommand(
      "gltf", "write a QLN file (and its VUE file's frames) as glTF 2.0 (.glb or .gltf)");
  gltf->add_option("FILE", request->qlnPath, "the QLN file")->required();
  gltf->add_option("--vue", request->vuePath, "a VUE file: its frames become one animation");
  gltf->add_option("--fps", request->fps, "frames per second of the animation (default 30)");
  gltf->add_option("-o,--output", request->outPath,
                   "OUT.glb (one file, images inside) or OUT.gltf (with OUT.bin beside it, "
                   "images referenced); replaced when it exists")
      ->required();
  return gltf;
}

Outcome GltfCommand(const GltfRequest& request, std::FILE* err) {
  // What the command line gets wrong is said before a large file is read.
  if (!HasGltfExtension(request.outPath)) {
    return {kExitUsage, request.outPath + ": the output must end in .glb or .gltf"};
  }
  if (!(request.fps > 0) || !std::isfinite(request.fps)) {
    return {kExitUsage, "--fps must be a number above 0"};
  }
  QlnFile qln;
  std::vector<ReadError> errors;
  ReadQlnFile(request.qlnPath, qln, errors);
  if (!Report(request.qlnPath, errors, err)) return {kExitUsage, ""};
  VueFile vue;
  if (!request.vuePath.empty()) {
    ReadVueFile(request.vuePath, vue, errors);
    if (!Report(request.vuePath, errors, err)) return {kExitUsage, ""};
  }

  GltfOptions options;
  options.qlnPath = request.qlnPath;
  options.fps = request.fps;
  if (!request.vuePath.empty()) options.inputPaths.push_back(request.vuePath);
  std::vector<std::string> warnings;
  std::string error;
  if (!WriteGltfFile(qln, request.vuePath.empty() ? nullptr : &vue, options, request.outPath,
                     warnings, error)) {
    return {kExitUsage, error};
  }
  for (const std::string& warning : warnings) {
    std::fprintf(err, "orvelle: warning: %s\n", warning.c_str());
  }
  return {};
}
