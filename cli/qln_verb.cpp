// `orvelle qln SCENE NODE... | --all -o OUT [--threads N]`

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/memory_hint.h"
#include "base/output_file.h"
#include "cli/load_options_cli.h"
#include "cli/node_path.h"
#include "cli/output_path.h"
#include "cli/plugin_driver.h"
#include "cli/progress.h"
#include "cli/scene_exports.h"
#include "cli/scene_parts.h"
#include "cli/verb.h"
#include "host/sim/work_threads.h"
#include "loaders/scene_file.h"
#include "paramfile/ascii_text.h"
#include "paramfile/parameter_block.h"
#include "qlnfile/qln_file.h"
#include "qlnfile/qln_join.h"
#include "qlnfile/texture_files.h"

namespace {

struct QlnOptions {
  std::string scenePath;
  std::string outPath;
  SceneLoadOptions load;
  int threads = 0;  // 0: one per core
  bool all = false;
  bool verbose = false;  // -v given after the verb
  bool copyTextures = false;
  // The textures the scene file embeds written beside each part (what gltf and preview of a
  // scene file read), without copying the others.
  bool writeEmbeddedTextures = false;
  bool nodeLines = true;  // "node 3 of 12" on a terminal while several are exported
  std::vector<std::string>* written = nullptr;  // non-null: the files go here, not printed
  std::vector<std::string>* copied = nullptr;   // non-null: the textures copied go here, not
                                                // printed, and where each came from in copiedFrom
  std::vector<std::string>* copiedFrom = nullptr;
  std::vector<QlnFile>* models = nullptr;  // non-null: each file as read back to copy textures
};

// A file written: printed, or kept for the caller.
void Written(const QlnOptions& options, const std::string& path) {
  if (options.written != nullptr) {
    options.written->push_back(path);
  } else {
    std::printf("wrote %s\n", path.c_str());
  }
}

// The files of nodes in folder: each node's safe name with ".QLN", a name that came before
// (letter case ignored, as a Windows or macOS folder does) numbered "NAME_2", "NAME_3", ...
std::vector<std::string> PartFiles(const std::vector<sim::Node*>& nodes,
                                   const std::string& folder) {
  std::set<std::string> taken;
  std::vector<std::string> files;
  for (sim::Node* node : nodes) {
    const std::string base = SafeFileName(node->Name());
    std::string name = base;
    for (int n = 2; !taken.insert(LowerAscii(name)).second; ++n)
      name = base + "_" + std::to_string(n);
    files.push_back((std::filesystem::path(folder) / (name + ".QLN")).string());
  }
  return files;
}

// The bitmap paths of scene's materials as the scene gives them, by their file names as a QLN
// file reads back (blanks stripped, as every entry line is) in lower case (the first of a name).
std::map<std::string, std::string> SceneBitmaps(sim::Scene& scene) {
  std::map<std::string, std::string> bitmaps;
  for (const auto& material : scene.Materials()) {
    for (int channel = 0; channel < NUM_MAP_CHANNELS; ++channel) {
      auto* texture = static_cast<sim::TextureMap*>(material->GetSubTexmap(channel));
      if (!texture || texture->IsProcedural()) continue;
      const std::string path = texture->GetMapName();
      const size_t cut = path.find_last_of("/\\:");
      std::string name;
      StripLine(cut == std::string::npos ? path : path.substr(cut + 1), name);
      bitmaps.emplace(LowerAscii(name), path);
    }
  }
  return bitmaps;
}

// Writes an embedded texture's bytes to target; false with a warning when it cannot.
bool WriteEmbeddedImage(const EmbeddedImage& image, const std::string& target) {
  ReplaceFailure failure;
  if (ReplaceFileBytes(target, image.bytes.data(), image.bytes.size(), &failure)) return true;
  Warn("texture " + Quoted(image.name) + " not written to " + target + ": " +
       std::strerror(failure.error));
  return false;
}

// Copies every texture the QLN file at qlnPath names from where the scene has it (embedded in
// the scene file, else FindTexture, as info looks) to beside the QLN file, under the name the
// file gives; with embeddedOnly, only the embedded ones. A texture not found is a warning, as
// info's problem says. copied holds the targets of this run, each copied (or warned about) once.
void CopyTextures(const QlnOptions& options, const std::string& qlnPath,
                  const std::map<std::string, std::string>& bitmaps, const SceneNotes& notes,
                  bool embeddedOnly, std::set<std::string>* copied) {
  const std::string& scenePath = options.scenePath;
  namespace fs = std::filesystem;
  QlnFile file;
  std::vector<ReadError> errors;
  if (!ReadQlnFile(qlnPath, file, errors)) return;
  const fs::path folder = fs::path(qlnPath).parent_path();
  for (const QlnMaterial& layer : file.materials) {
    const std::string& name = layer.textureMap;
    if (name.empty()) continue;
    const auto known = bitmaps.find(LowerAscii(name));
    const EmbeddedImage* embedded =
        FindEmbeddedImage(notes, known == bitmaps.end() ? name : known->second);
    if ((embeddedOnly && !embedded) || !copied->insert((folder / name).string()).second) continue;
    const fs::path target = (folder.empty() ? fs::path(".") : folder) / name;
    if (embedded) {
      if (!WriteEmbeddedImage(*embedded, target.string()) || embeddedOnly) continue;
      if (options.copied != nullptr) {
        options.copied->push_back(target.string());
        options.copiedFrom->push_back(scenePath);
      } else {
        std::printf("wrote %s (embedded in the scene file)\n", target.string().c_str());
      }
      continue;
    }
    const std::string found = FindTexture(known == bitmaps.end() ? name : known->second,
                                          {{fs::path(scenePath).parent_path().string(), true}});
    if (found.empty()) {
      Warn("texture " + Quoted(name) +
           " is not where the scene says nor in its folder or below; not copied");
      continue;
    }
    std::error_code ec;
    if (fs::exists(target, ec) && fs::equivalent(found, target, ec)) continue;
    if (!fs::copy_file(found, target, fs::copy_options::overwrite_existing, ec)) {
      Warn("texture " + Quoted(name) + " not copied to " + target.string() + ": " + ec.message());
      continue;
    }
    if (options.copied != nullptr) {
      options.copied->push_back(target.string());
      options.copiedFrom->push_back(found);
    } else {
      std::printf("copied %s\n", target.string().c_str());
    }
  }
  if (options.models != nullptr) options.models->push_back(std::move(file));
}

// Each part's root stands relative to a parent outside its file: the VUE export of the roots at
// frame 0 (time 0, when the QLN export samples), placement.vue beside the first part, gives their
// world placements, by which gltf and preview put the parts together.
Outcome WritePlacement(sim::Scene* scene, const QlnOptions& options,
                       const std::vector<sim::Node*>& nodes, const std::string& firstPart,
                       bool verbose) {
  ExportRequest request =
      SceneExportRequest(scene, options.scenePath, {}, PlacementFileBeside(firstPart), verbose);
  request.nodes = nodes;
  Outcome outcome = RunVueExport(request);
  if (outcome.status != kExitDone) {
    outcome.message = "placement file: " + outcome.message;
    return outcome;
  }
  Written(options, outcome.written);
  return outcome;
}

// Whether out can take several parts: an existing folder, or a new one whose parent exists (a
// name ending in .qln is taken for a mistyped file, not made a folder).
bool CanHoldParts(const std::string& out) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (out.empty() || out == "-") return false;
  if (fs::exists(out, ec)) return fs::is_directory(out, ec);
  const fs::path parent = fs::path(out).parent_path();
  return (parent.empty() || fs::is_directory(parent, ec)) &&
         LowerAscii(fs::path(out).extension().string()) != ".qln";
}

// The output path checked before a large scene is read: a folder for several parts, else the
// one file (resolved as the save dialog would name it).
Outcome CheckQlnOutput(bool several, const std::string& firstName, std::string* out) {
  if (several) {
    if (CanHoldParts(*out)) return {};
    return {kExitUsage, "qln: " + *out +
                            ": several nodes are written into a folder (-o DIR), one QLN file "
                            "each; this is no folder"};
  }
  const OutputRule rule{"qln",
                        {},
                        {".gltf", ".glb", ".png", ".jpg", ".jpeg", ".vue"},
                        SafeFileName(firstName) + ".QLN"};
  if (Outcome o = ResolveOutputPath(*out, rule, out); o.status != kExitDone) return o;
  // "QLN" is what the export's save dialog adds to a name typed without an extension.
  return CheckExportOutput(*out, "QLN");
}

// The nodes to export: every top-most pickable one, or those named; each one pickable, so that
// a run writes all or nothing.
Outcome PickQlnNodes(sim::Scene& scene, const QlnOptions& options,
                     const std::vector<std::string>& names, std::vector<sim::Node*>* nodes) {
  if (options.all) {
    *nodes = TopPickableNodes(scene);
    if (nodes->empty()) return {kExitUsage, options.scenePath + ": no node can be picked"};
  }
  for (const std::string& name : names) {
    sim::Node* node = NamedNode(scene, name);
    if (!node) return {kExitUsage, NoSuchNode(scene, options.scenePath, name)};
    nodes->push_back(node);
  }
  for (sim::Node* node : *nodes) {
    if (!PickRefusalReason(node).empty())
      return {kExitUsage, PickRefusedMessage(options.scenePath, node)};
  }
  return {};
}

// Exports nodes[i] to files[i], one after the other, copying textures beside each when asked;
// *exportSeconds adds up the plug-in's time.
Outcome ExportParts(sim::Scene& scene, const QlnOptions& options, const SceneNotes& notes,
                    const std::vector<sim::Node*>& nodes, const std::vector<std::string>& files,
                    bool verbose, double* exportSeconds) {
  const bool several = nodes.size() > 1 || options.all;
  const bool copy = options.copyTextures || options.writeEmbeddedTextures;
  const std::map<std::string, std::string> bitmaps =
      copy ? SceneBitmaps(scene) : std::map<std::string, std::string>{};
  std::set<std::string> copied;
  Outcome outcome;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (several && options.nodeLines && !verbose && !Quiet() && IsTerminal(stderr)) {
      std::fprintf(stderr, "orvelle: node %zu of %zu: %s\n", i + 1, nodes.size(),
                   Quoted(nodes[i]->Name()).c_str());
    }
    ExportRequest request = SceneExportRequest(&scene, options.scenePath, {}, files[i], verbose);
    request.nodes = {nodes[i]};
    double seconds = 0;
    request.exportSeconds = &seconds;
    outcome = RunQlnExport(request);
    *exportSeconds += seconds;
    if (outcome.status != kExitDone) {
      if (several) outcome.message = NodePath(nodes[i]) + ": " + outcome.message;
      return outcome;
    }
    Written(options, outcome.written);
    if (copy) {
      std::fflush(stdout);
      CopyTextures(options, outcome.written, bitmaps, notes, !options.copyTextures, &copied);
    }
  }
  return outcome;
}

// The export of the picked nodes: to outPath itself, or (several) one file each in the folder
// outPath, made when missing, with the placement of their roots.
Outcome ExportPicked(sim::Scene& scene, const QlnOptions& options, const SceneNotes& notes,
                     const std::vector<sim::Node*>& nodes, bool several, bool verbose,
                     double* exportSeconds) {
  std::vector<std::string> files{options.outPath};
  if (several) {
    std::error_code ec;
    std::filesystem::create_directory(options.outPath, ec);
    files = PartFiles(nodes, options.outPath);
  }
  Outcome outcome = ExportParts(scene, options, notes, nodes, files, verbose, exportSeconds);
  if (outcome.status != kExitDone || !several) return outcome;
  return WritePlacement(&scene, options, nodes, files[0], verbose);
}

Outcome RunQln(QlnOptions options, const std::vector<std::string>& leftover,
               const GlobalOptions& global) {
  std::vector<std::string> names;
  if (Outcome o = TakeNodeNames(leftover, global, &names);
      o.status != kExitDone && !(options.all && names.empty() && leftover.empty())) {
    return o;
  }
  if (options.all && !names.empty())
    return {kExitUsage, "qln: --all picks every top-most node; give no NODE with it"};
  const bool several = options.all || names.size() > 1;
  // An output that cannot be written is said before a large scene is read.
  if (Outcome o = CheckQlnOutput(several, several ? std::string() : names[0], &options.outPath);
      o.status != kExitDone)
    return o;
  const bool verbose = global.verbose || options.verbose;
  // The loader converts meshes side by side on the same threads as the export.
  sim::SetWorkThreads(options.threads);
  // The scene and the export's arrays take a few times the scene file's size.
  std::error_code sizeError;
  const std::uintmax_t sceneBytes = std::filesystem::file_size(options.scenePath, sizeError);
  if (!sizeError)
    ReserveHeap(static_cast<size_t>(std::min<std::uintmax_t>(sceneBytes, 1u << 28) * 8));
  sim::Scene scene;
  SceneNotes notes;
  const auto start = std::chrono::steady_clock::now();
  // A scene that did not load whole exports nothing.
  if (Outcome o = LoadSceneForExport(options.scenePath, options.load, &scene, verbose, &notes);
      o.status != kExitDone)
    return o;
  const double loadSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::vector<sim::Node*> nodes;
  if (Outcome o = PickQlnNodes(scene, options, names, &nodes); o.status != kExitDone) return o;
  double exportSeconds = 0;
  Outcome outcome = ExportPicked(scene, options, notes, nodes, several, verbose, &exportSeconds);
  if (outcome.status != kExitDone) return outcome;
  outcome.written.clear();  // each printed as it was written
  // What a benchmark splits the command by; the plug-in's own lines have come before.
  if (verbose) {
    std::fprintf(stderr,
                 "orvelle: scene loaded in %.3f s, QLN export in %.3f s (work threads: %d)\n",
                 loadSeconds, exportSeconds, sim::WorkThreads());
  }
  return outcome;
}

}  // namespace

Outcome ExportWholeScene(sim::Scene& scene, const SceneNotes& notes, const std::string& scenePath,
                         const std::string& folder, bool verbose, WholeScene* out) {
  *out = WholeScene{};
  QlnOptions options;
  options.scenePath = scenePath;
  options.outPath = folder;
  options.all = true;
  options.copyTextures = true;
  options.nodeLines = false;
  std::vector<std::string> written;
  options.written = &written;
  options.copied = &out->textures;
  options.copiedFrom = &out->textureSources;
  options.models = &out->models;
  std::vector<sim::Node*> nodes;
  if (Outcome o = PickQlnNodes(scene, options, {}, &nodes); o.status != kExitDone) return o;
  double exportSeconds = 0;
  Outcome outcome = ExportPicked(scene, options, notes, nodes, true, verbose, &exportSeconds);
  if (outcome.status != kExitDone) return outcome;
  // The placement file comes last, after the parts in node order.
  out->placement = written.back();
  written.pop_back();
  out->files = std::move(written);
  for (sim::Node* node : nodes) out->nodeNames.push_back(node->Name());
  // A file that did not read back is read again by whoever needs it, who says why.
  if (out->models.size() != out->files.size()) out->models.clear();
  outcome.written.clear();
  return outcome;
}

SceneParts::~SceneParts() {
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

Outcome SceneParts::Export(const ScenePartsRequest& request) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string pattern = (fs::temp_directory_path(ec) / "orvelle-parts-XXXXXX").string();
  if (ec || ::mkdtemp(pattern.data()) == nullptr)
    return {kExitUsage, "cannot make a temporary folder for the QLN export: " +
                            std::string(std::strerror(errno))};
  folder_ = pattern;
  QlnOptions options;
  options.scenePath = request.scenePath;
  options.outPath = folder_;
  options.load = request.load;
  options.all = request.all;
  options.writeEmbeddedTextures = true;
  std::vector<std::string> written;
  options.written = &written;
  GlobalOptions global;
  global.names = request.namesAfterDashes;
  Outcome outcome = RunQln(options, request.nodes, global);
  if (outcome.status != kExitDone) return outcome;
  for (const std::string& path : written) {
    if (LowerAscii(fs::path(path).extension().string()) == ".vue") {
      placement_ = path;
    } else {
      files_.push_back(path);
    }
  }
  return outcome;
}

Outcome TakeSceneParts(std::vector<std::string>* files, std::vector<std::string>* textureFolders,
                       std::string* placement, std::string* namedAfter,
                       const ScenePartsRequest& given, bool allGiven, const GlobalOptions& global,
                       SceneParts* parts) {
  if (!IsSceneFile(files->at(0))) {
    if (allGiven || HasLoadOptions(given.load) || !global.names.empty())
      return {kExitUsage,
              "--all, NODEs and the scene's load options need a scene file as the first FILE"};
    return {};
  }
  ScenePartsRequest request = given;
  request.scenePath = files->at(0);
  request.nodes.assign(files->begin() + 1, files->end());
  request.namesAfterDashes = global.names;
  if (request.nodes.empty() && request.namesAfterDashes.empty() && !request.all)
    return {kExitUsage, request.scenePath + ": give the NODEs to export from it, or --all"};
  if (Outcome o = parts->Export(request); o.status != kExitDone) return o;
  *files = parts->Files();
  // A placement file the user gives stands in for the one written.
  if (placement->empty() && files->size() > 1) *placement = parts->Placement();
  const std::string folder = std::filesystem::path(request.scenePath).parent_path().string();
  textureFolders->insert(textureFolders->begin(), folder.empty() ? "." : folder);
  *namedAfter = request.scenePath;
  return {};
}

Verb DeclareQlnVerb(CLI::App& app, const GlobalOptions& global) {
  auto options = std::make_shared<QlnOptions>();
  CLI::App* qln = app.add_subcommand(
      "qln", "export each NODE and everything below it to a QLN file, one file a node");
  qln->add_option("SCENE", options->scenePath, "scene file (.json, .3ds, or one the library reads)")
      ->required();
  // The NODEs are the arguments left over, taken as written (an empty name too): an option of
  // CLI11 would read "[a,b]" as a list of two names.
  qln->allow_extras();
  qln->add_flag("-v,--verbose", options->verbose,
                "copy everything the plug-in sends to the debugger output to standard error");
  qln->add_option("-o,--output", options->outPath,
                  "the QLN file to write (replaced when it exists); for several nodes or --all, "
                  "the folder of their files (made when missing), with placement.vue, the "
                  "placement of their "
                  "roots")
      ->required();
  qln->add_flag("--all", options->all,
                "every top-most node that can be picked (no such node above it): together they "
                "hold every face of the scene once");
  qln->add_flag("--copy-textures", options->copyTextures,
                "copy every texture the QLN file names beside it, found where the scene says or "
                "by name in the scene's folder and below (as info looks)");
  AddSceneLoadOptions(qln, &options->load);
  qln->add_option("--threads", options->threads,
                  "threads that build surfaces and format lines, 1 to 1024 (default: one per "
                  "core); the file is the same for every count")
      ->check(CLI::Range(1, 1024));
  qln->footer(
      "NODE...: after SCENE, the nodes to export, each by its name, its path from the top "
      "(Engine/Piston 2) or its number as info prints it (#12); a name that begins with - goes "
      "after --\n\nExamples:\n  orvelle qln scene.json Box01 -o out/box.qln\n  orvelle qln "
      "model.glb Chair -o out/ --up y --threads 4    (writes out/Chair.QLN)\n  orvelle qln "
      "model.obj --all -o parts/    (one file a top-most node)\n  orvelle qln scene.json -o x.qln "
      "-- -odd-name");
  return {qln, [options, qln, &global] { return RunQln(*options, qln->remaining(), global); }};
}
