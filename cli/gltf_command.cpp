/*
 * Turns one or more QLN files, with an optional VUE animation, into one glTF file. GltfCommand
 * first settles the output path and checks the options and the inputs, then has ReadParts give it
 * a single model, and passes that to the writer last, so a fault found earlier returns before the
 * output is written. ReadParts takes models the caller already holds or reads them from their
 * paths, and joins them when there are several. Read errors are printed on err where they are
 * found, which is why those returns carry an empty message.
 */
#include "cli/gltf_command.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/replace_target.h"
#include "cli/output_path.h"
#include "cli/progress.h"
#include "gltf/gltf_export.h"
#include "loaders/scene_file.h"
#include "paramfile/ascii_text.h"
#include "qlnfile/qln_file.h"
#include "qlnfile/qln_join.h"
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

bool ReadParts(const std::vector<std::string>& paths, const std::vector<QlnFile>* models,
               const std::string& placementPath, QlnFile& joined,
               std::vector<std::string>& warnings, std::FILE* err) {
  std::vector<ReadError> errors;
  // A single file is handed back as it stands: nothing is joined and placementPath is not looked
  // at.
  if (paths.size() == 1) {
    if (models != nullptr) {
      joined = models->at(0);
      return true;
    }
    ReadQlnFile(paths[0], joined, errors);
    return Report(paths[0], errors, err);
  }
  std::vector<QlnFile> read;
  if (models == nullptr) {
    read.resize(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
      ReadQlnFile(paths[i], read[i], errors);
      // Stopping at the first file with errors matters because errors is shared by all the reads:
      // going on would print this file's errors again under the next file's name.
      if (!Report(paths[i], errors, err)) return false;
    }
  }
  const std::vector<QlnFile>& parts = models != nullptr ? *models : read;
  VueFile placement;
  if (!placementPath.empty()) {
    ReadVueFile(placementPath, placement, errors);
    if (!Report(placementPath, errors, err)) return false;
  }
  joined = JoinQlnFiles(parts, placementPath.empty() ? nullptr : &placement, warnings);
  return true;
}

Outcome GltfCommand(const GltfRequest& given, std::FILE* err) {
  // A copy, since the output path is resolved and a default placement file may be filled in below.
  GltfRequest request = given;
  // What the command line gets wrong is said before a large file is read.
  const OutputRule rule{"gltf",
                        {},
                        {},
                        std::filesystem::path(request.namedAfter.empty() ? request.qlnPaths.at(0)
                                                                         : request.namedAfter)
                                .stem()
                                .string() +
                            ".glb"};
  // The name in rule comes from namedAfter, or else from the first QLN file: out/demo.qln gives
  // demo.glb.
  if (Outcome o = ResolveOutputPath(given.outPath, rule, &request.outPath); o.status != kExitDone)
    return o;
  if (!HasGltfExtension(request.outPath)) {
    return {kExitUsage, request.outPath + ": the output must end in .glb or .gltf"};
  }
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // too; infinity passes that test and is caught by isfinite.
  if (!(request.fps > 0) || !std::isfinite(request.fps)) {
    return {kExitUsage, "--fps must be a number above 0"};
  }
  if (std::string refusal = OutputPathRefusal(request.outPath); !refusal.empty())
    return {kExitUsage, refusal};
  std::vector<std::string> inputs = request.qlnPaths;
  // vuePath may be empty here, as may the names added later; the loops over inputs skip empty
  // entries.
  inputs.push_back(request.vuePath);
  if (request.qlnPaths.size() > 1) {
    if (request.placementPath.empty()) {
      const std::string beside = PlacementFileBeside(request.qlnPaths[0]);
      // Only a default that exists is taken. Otherwise placementPath stays empty and ReadParts
      // joins the parts without a placement.
      if (std::filesystem::is_regular_file(beside)) request.placementPath = beside;
    }
    inputs.push_back(request.placementPath);
  } else if (!request.placementPath.empty()) {
    return {kExitUsage, "--placement places the parts of a whole scene: give several QLN files"};
  }
  // Only regular files of sensible size are read: a pipe would block, a device never end.
  for (const std::string& input : inputs) {
    if (std::string error; !input.empty() && !CheckInputFile(input, &error))
      return {kExitUsage, error};
  }
  std::vector<std::string> warnings;
  QlnFile qln;
  std::vector<ReadError> errors;
  if (!ReadParts(request.qlnPaths, request.models, request.placementPath, qln, warnings, err))
    return {kExitUsage, ""};
  VueFile vue;
  if (!request.vuePath.empty()) {
    ReadVueFile(request.vuePath, vue, errors);
    if (!Report(request.vuePath, errors, err)) return {kExitUsage, ""};
  }

  GltfOptions options;
  options.qlnPath = request.qlnPaths[0];
  options.fps = request.fps;
  options.textureFolders = PartFolders(request.qlnPaths);
  options.textureFolders.insert(options.textureFolders.end(), request.textureFolders.begin(),
                                request.textureFolders.end());
  options.vuePath = request.vuePath;
  inputs.push_back(request.namedAfter);  // the scene the parts came from
  for (const std::string& input : inputs) {
    // The first QLN file is already named by options.qlnPath, so it is not listed again.
    if (!input.empty() && input != options.qlnPath) options.inputPaths.push_back(input);
  }
  std::string error;
  {
    // The inner block ends the life of progress before the warnings are printed.
    ProgressLine progress("converting to " + request.outPath, true);
    if (!WriteGltfFile(qln, request.vuePath.empty() ? nullptr : &vue, options, request.outPath,
                       warnings, error)) {
      return {kExitUsage, error};
    }
  }
  for (const std::string& warning : warnings) Warn(warning);
  Outcome done;
  done.written = request.outPath;
  return done;
}
