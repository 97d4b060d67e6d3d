// `orvelle vue SCENE NODE... -o OUT [--start S] [--end E] [--step N]`

#include <memory>
#include <vector>

#include "cli/load_options_cli.h"
#include "cli/plugin_driver.h"
#include "cli/verb.h"

namespace {

struct VueOptions {
  std::string scenePath;
  std::vector<std::string> nodes;
  std::string outPath;
  int startFrame = 0, endFrame = 0, nthFrames = 1;
  SceneLoadOptions load;
};

Outcome RunVue(const VueOptions& options, const GlobalOptions& global) {
  // Values the spinners cannot hold are refused before a large scene is read.
  if (Outcome o = CheckVueFrames(options.startFrame, options.endFrame, options.nthFrames);
      o.status != kExitDone)
    return o;
  sim::Scene scene;
  // A scene that did not load whole exports nothing.
  if (Outcome o = LoadSceneForExport(options.scenePath, options.load, &scene, global.verbose);
      o.status != kExitDone)
    return o;
  ExportRequest request;
  request.modulePath = ModulePathNextToProgram();
  request.scene = &scene;
  request.sceneName = options.scenePath;
  request.nodeNames = options.nodes;
  request.outPath = options.outPath;
  request.startFrame = options.startFrame;
  request.endFrame = options.endFrame;
  request.nthFrames = options.nthFrames;
  request.verbose = global.verbose;
  return RunVueExport(request);
}

}  // namespace

Verb DeclareVueVerb(CLI::App& app, const GlobalOptions& global) {
  auto options = std::make_shared<VueOptions>();
  CLI::App* vue =
      app.add_subcommand("vue", "export the placement of NODEs frame by frame to a VUE file");
  vue->add_option("SCENE", options->scenePath, "scene file (.json, .3ds, or one the library reads)")
      ->required();
  vue->add_option("NODE", options->nodes, "the nodes to pick, in this order")->required();
  vue->add_option("-o,--output", options->outPath,
                  "the VUE file to write (replaced when it exists)")
      ->required();
  vue->add_option("--start", options->startFrame, "first frame, 0 to 25000 (default 0)");
  vue->add_option("--end", options->endFrame, "last frame, 0 to 25000 (default 0)");
  vue->add_option("--step", options->nthFrames,
                  "frames between two exported frames, 1 to 50 (default 1)");
  AddSceneLoadOptions(vue, &options->load);
  return {vue, [options, &global] { return RunVue(*options, global); }};
}
