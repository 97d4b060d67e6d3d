#include "cli/gltf_command.h"

#include <cmath>
#include <filesystem>

#include "base/replace_target.h"
#include "cli/output_path.h"
#include "cli/progress.h"
#include "gltf/gltf_export.h"
#include "loaders/scene_file.h"
#include "paramfile/ascii_text.h"
#include "qlnfile/qln_file.h"
#include "qlnfile/vue_file.h"

namespace {

bool HasGltfExtension(const std::string& path) {
  const std::string extension = LowerAscii(std::filesystem::path(path).extension().string());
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

Outcome GltfCommand(const GltfRequest& given, std::FILE* err) {
  GltfRequest request = given;
  // What the command line gets wrong is said before a large file is read.
  const OutputRule rule{
      "gltf", {}, {}, std::filesystem::path(request.qlnPath).stem().string() + ".glb"};
  if (Outcome o = ResolveOutputPath(given.outPath, rule, &request.outPath); o.status != kExitDone)
    return o;
  if (!HasGltfExtension(request.outPath)) {
    return {kExitUsage, request.outPath + ": the output must end in .glb or .gltf"};
  }
  if (!(request.fps > 0) || !std::isfinite(request.fps)) {
    return {kExitUsage, "--fps must be a number above 0"};
  }
  if (std::string refusal = OutputPathRefusal(request.outPath); !refusal.empty())
    return {kExitUsage, refusal};
  // Only regular files of sensible size are read: a pipe would block, a device never end.
  for (const std::string& input : {request.qlnPath, request.vuePath}) {
    if (std::string error; !input.empty() && !CheckInputFile(input, &error))
      return {kExitUsage, error};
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
  options.textureFolders = request.textureFolders;
  options.vuePath = request.vuePath;
  if (!request.vuePath.empty()) options.inputPaths.push_back(request.vuePath);
  std::vector<std::string> warnings;
  std::string error;
  {
    ProgressLine progress("converting to " + request.outPath, true);
    if (!WriteGltfFile(qln, request.vuePath.empty() ? nullptr : &vue, options, request.outPath,
                       warnings, error)) {
      return {kExitUsage, error};
    }
  }
  for (const std::string& warning : warnings) {
    if (!Quiet()) std::fprintf(err, "orvelle: warning: %s\n", warning.c_str());
  }
  Outcome done;
  done.written = request.outPath;
  return done;
}
