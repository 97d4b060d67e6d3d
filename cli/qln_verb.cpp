// `orvelle qln SCENE NODE -o OUT [--threads N]`

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/load_options_cli.h"
#include "cli/output_path.h"
#include "cli/plugin_driver.h"
#include "cli/verb.h"
#include "host/sim/work_threads.h"

namespace {

struct QlnOptions {
  std::string scenePath;
  std::string node;
  std::string outPath;
  SceneLoadOptions load;
  int threads = 0;  // 0: one per core
};

Outcome RunQln(QlnOptions options, const GlobalOptions& global) {
  std::vector<std::string> nodes;
  std::vector<std::string> given;
  if (!options.node.empty()) given.push_back(options.node);
  if (Outcome o = TakeNodeNames(given, global, &nodes); o.status != kExitDone) return o;
  if (nodes.size() != 1) return {kExitUsage, "qln takes exactly one NODE"};
  const OutputRule rule{"qln",
                        {},
                        {".gltf", ".glb", ".png", ".jpg", ".jpeg", ".vue"},
                        SafeFileName(nodes[0]) + ".QLN"};
  if (Outcome o = ResolveOutputPath(options.outPath, rule, &options.outPath); o.status != kExitDone)
    return o;
  // An output that cannot be written is said before a large scene is read. "QLN" is what the
  // export's save dialog adds to a name typed without an extension.
  if (Outcome o = CheckExportOutput(options.outPath, "QLN"); o.status != kExitDone) return o;
  // The loader converts meshes side by side on the same threads as the export.
  sim::SetWorkThreads(options.threads);
  sim::Scene scene;
  const auto start = std::chrono::steady_clock::now();
  // A scene that did not load whole exports nothing.
  if (Outcome o = LoadSceneForExport(options.scenePath, options.load, &scene, global.verbose);
      o.status != kExitDone)
    return o;
  const double loadSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double exportSeconds = 0;
  ExportRequest request =
      SceneExportRequest(&scene, options.scenePath, nodes, options.outPath, global.verbose);
  request.exportSeconds = &exportSeconds;
  Outcome outcome = RunQlnExport(request);
  // What a benchmark splits the command by; the plug-in's own lines have come before.
  if (global.verbose && outcome.status == kExitDone) {
    std::fprintf(stderr,
                 "orvelle: scene loaded in %.3f s, QLN export in %.3f s (work threads: %d)\n",
                 loadSeconds, exportSeconds, sim::WorkThreads());
  }
  return outcome;
}

// NODE is taken as a positional or after "--", where the parser does not see it: the help shows
// it as required, as it is.
class QlnFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* app, std::string name) const override {
    std::string usage = CLI::Formatter::make_usage(app, name);
    if (const size_t at = usage.find("[NODE]"); at != std::string::npos)
      usage.replace(at, 6, "NODE");
    return usage;
  }
  std::string make_option_opts(const CLI::Option* option) const override {
    std::string opts = CLI::Formatter::make_option_opts(option);
    if (option->get_name() == "NODE") opts += " REQUIRED";
    return opts;
  }
};

}  // namespace

Verb DeclareQlnVerb(CLI::App& app, const GlobalOptions& global) {
  auto options = std::make_shared<QlnOptions>();
  CLI::App* qln = app.add_subcommand("qln", "export NODE and everything below it to a QLN file");
  qln->add_option("SCENE", options->scenePath, "scene file (.json, .3ds, or one the library reads)")
      ->required();
  qln->add_option("NODE", options->node, "the node to pick (after -- when its name begins with -)");
  qln->add_option("-o,--output", options->outPath,
                  "the QLN file to write (replaced when it exists)")
      ->required();
  AddSceneLoadOptions(qln, &options->load);
  qln->add_option("--threads", options->threads,
                  "threads that build surfaces and format lines, 1 to 1024 (default: one per "
                  "core); the file is the same for every count")
      ->check(CLI::Range(1, 1024));
  qln->formatter(std::make_shared<QlnFormatter>());
  qln->footer(
      "Examples:\n  orvelle qln scene.json Box01 -o out/box.qln\n  orvelle qln model.glb Chair -o "
      "out/ --up y --threads 4    (writes out/Chair.QLN)\n  orvelle qln scene.json -o x.qln -- "
      "-odd-name");
  return {qln, [options, &global] { return RunQln(*options, global); }};
}
