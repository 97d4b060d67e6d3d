// `orvelle qln SCENE NODE... | --all -o OUT [--threads N]`

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/load_options_cli.h"
#include "cli/node_path.h"
#include "cli/output_path.h"
#include "cli/plugin_driver.h"
#include "cli/progress.h"
#include "cli/verb.h"
#include "host/sim/work_threads.h"
#include "paramfile/ascii_text.h"

namespace {

struct QlnOptions {
  std::string scenePath;
  std::string outPath;
  SceneLoadOptions load;
  int threads = 0;  // 0: one per core
  bool all = false;
  bool verbose = false;  // -v given after the verb
};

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
  namespace fs = std::filesystem;
  std::error_code ec;
  if (several) {
    // Several files go into a folder, made when only its last level is missing.
    const fs::path parent = fs::path(options.outPath).parent_path();
    bool folder = false;
    if (options.outPath.empty() || options.outPath == "-")
      folder = false;
    else if (fs::exists(options.outPath, ec))
      folder = fs::is_directory(options.outPath, ec);
    else  // a new folder; a name ending in .qln is taken for a file, not made a folder
      folder = (parent.empty() || fs::is_directory(parent, ec)) &&
               LowerAscii(fs::path(options.outPath).extension().string()) != ".qln";
    if (!folder) {
      return {kExitUsage, "qln: " + options.outPath +
                              ": several nodes are written into a folder (-o DIR), one QLN file "
                              "each; this is no folder"};
    }
  } else {
    const OutputRule rule{"qln",
                          {},
                          {".gltf", ".glb", ".png", ".jpg", ".jpeg", ".vue"},
                          SafeFileName(names[0]) + ".QLN"};
    if (Outcome o = ResolveOutputPath(options.outPath, rule, &options.outPath);
        o.status != kExitDone)
      return o;
    // An output that cannot be written is said before a large scene is read. "QLN" is what the
    // export's save dialog adds to a name typed without an extension.
    if (Outcome o = CheckExportOutput(options.outPath, "QLN"); o.status != kExitDone) return o;
  }
  const bool verbose = global.verbose || options.verbose;
  // The loader converts meshes side by side on the same threads as the export.
  sim::SetWorkThreads(options.threads);
  sim::Scene scene;
  const auto start = std::chrono::steady_clock::now();
  // A scene that did not load whole exports nothing.
  if (Outcome o = LoadSceneForExport(options.scenePath, options.load, &scene, verbose);
      o.status != kExitDone)
    return o;
  const double loadSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::vector<sim::Node*> nodes;
  if (options.all) {
    nodes = TopPickableNodes(scene);
    if (nodes.empty()) return {kExitUsage, options.scenePath + ": no node can be picked"};
  } else {
    for (const std::string& name : names) {
      sim::Node* node = NamedNode(scene, name);
      if (!node) return {kExitUsage, NoSuchNode(scene, options.scenePath, name)};
      nodes.push_back(node);
    }
  }
  // Every node is judged before the first file is written: a run writes all or nothing.
  for (sim::Node* node : nodes) {
    if (!PickRefusalReason(node).empty())
      return {kExitUsage, PickRefusedMessage(options.scenePath, node)};
  }
  std::vector<std::string> files{options.outPath};
  if (several) {
    fs::create_directory(options.outPath, ec);
    files = PartFiles(nodes, options.outPath);
  }
  double exportSeconds = 0;
  Outcome outcome;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (several && !verbose && IsTerminal(stderr)) {
      std::fprintf(stderr, "orvelle: node %zu of %zu: %s\n", i + 1, nodes.size(),
                   Quoted(nodes[i]->Name()).c_str());
    }
    ExportRequest request = SceneExportRequest(&scene, options.scenePath, {}, files[i], verbose);
    request.nodes = {nodes[i]};
    double seconds = 0;
    request.exportSeconds = &seconds;
    outcome = RunQlnExport(request);
    exportSeconds += seconds;
    if (outcome.status != kExitDone) {
      if (several) outcome.message = NodePath(nodes[i]) + ": " + outcome.message;
      return outcome;
    }
    if (several) std::printf("wrote %s\n", outcome.written.c_str());
  }
  if (several) outcome.written.clear();
  // What a benchmark splits the command by; the plug-in's own lines have come before.
  if (verbose) {
    std::fprintf(stderr,
                 "orvelle: scene loaded in %.3f s, QLN export in %.3f s (work threads: %d)\n",
                 loadSeconds, exportSeconds, sim::WorkThreads());
  }
  return outcome;
}

}  // namespace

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
                  "the folder of their files (made when missing)")
      ->required();
  qln->add_flag("--all", options->all,
                "every top-most node that can be picked (no such node above it): together they "
                "hold every face of the scene once");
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
