// `orvelle vue SCENE NODE... -o OUT [--start S] [--end E] [--step N]`

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/info.h"
#include "cli/load_options_cli.h"
#include "cli/output_path.h"
#include "cli/plugin_driver.h"
#include "cli/progress.h"
#include "cli/scene_exports.h"
#include "cli/verb.h"

namespace {

struct VueOptions {
  std::string scenePath;
  std::string outPath;
  // Frame values are read here, in decimal only: CLI11 would take 010 as octal and 0x10 as hex.
  std::string startText = "0", endText = "0", nthText = "1";
  bool verbose = false;     // -v given after the verb
  bool all = false;         // every node that moves
  bool rangeGiven = false;  // --start or --end given
  SceneLoadOptions load;
};

// A frame option's value: decimal digits, with a "-" before them for a negative number.
Outcome ReadDecimal(const std::string& text, const char* option, int* value) {
  const bool digitsOnly =
      !text.empty() && text != "-" &&
      text.find_first_not_of("0123456789", text[0] == '-' ? 1 : 0) == std::string::npos;
  long long parsed = 0;
  const auto [at, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed, 10);
  if (!digitsOnly || ec == std::errc::invalid_argument || at != text.data() + text.size()) {
    return {kExitUsage, std::string(option) + " " + text + " is not a whole number in decimal"};
  }
  if (ec == std::errc::result_out_of_range || parsed < INT_MIN || parsed > INT_MAX) {
    parsed = text[0] == '-' ? INT_MIN : INT_MAX;  // outside every spinner: refused by range
  }
  *value = static_cast<int>(parsed);
  return {};
}

// The three spinners' values from their options, refused before a large scene is read when
// the panel cannot hold them.
Outcome ReadVueFrames(const VueOptions& options, int* startFrame, int* endFrame, int* nthFrames) {
  const struct {
    const std::string& text;
    const char* option;
    int* value;
  } frames[] = {{options.startText, "--start", startFrame},
                {options.endText, "--end", endFrame},
                {options.nthText, "--step", nthFrames}};
  for (const auto& f : frames) {
    if (Outcome o = ReadDecimal(f.text, f.option, f.value); o.status != kExitDone) return o;
  }
  return CheckVueFrames(*startFrame, *endFrame, *nthFrames);
}

// Without --start and --end, the frames of the scene's keys (cut to what the spinners hold),
// said on standard error.
Outcome TakeSceneFrames(sim::Scene& scene, int* startFrame, int* endFrame, int nthFrames,
                        bool say = true) {
  const AnimationRange animation = SceneAnimationRange(scene);
  if (animation.keyedNodes == 0) return {};
  *startFrame = std::clamp(animation.firstKey, 0, 25000);
  *endFrame = std::clamp(animation.lastKey, 0, 25000);
  if (say && !Quiet())
    std::fprintf(stderr, "orvelle: frames %d to %d, the scene's animation (--start, --end)\n",
                 *startFrame, *endFrame);
  return CheckVueFrames(*startFrame, *endFrame, nthFrames);
}

// Every node that moves, with its keys or those of a node above it, and that the pick mode can
// pick.
std::vector<sim::Node*> NodesThatMove(sim::Scene& scene) {
  std::vector<sim::Node*> nodes;
  for (sim::Node* node : scene.AllNodes()) {
    bool moves = false;
    for (sim::Node* at = node; at && !moves; at = at->Parent()) moves = at->KeyCount() > 0;
    if (moves && PickRefusalReason(node).empty()) nodes.push_back(node);
  }
  return nodes;
}

Outcome RunVue(VueOptions options, const std::vector<std::string>& leftover,
               const GlobalOptions& global) {
  std::vector<std::string> nodes;
  if (Outcome o = TakeNodeNames(leftover, global, &nodes);
      o.status != kExitDone && !(options.all && nodes.empty() && leftover.empty())) {
    return o;
  }
  if (options.all && !nodes.empty())
    return {kExitUsage, "vue: --all picks every node that moves; give no NODE with it"};
  const OutputRule rule{"vue",
                        {},
                        {".qln", ".gltf", ".glb", ".png", ".jpg", ".jpeg"},
                        options.all ? std::string("scene.vue") : SafeFileName(nodes[0]) + ".vue"};
  if (Outcome o = ResolveOutputPath(options.outPath, rule, &options.outPath); o.status != kExitDone)
    return o;
  int startFrame = 0, endFrame = 0, nthFrames = 1;
  if (Outcome o = ReadVueFrames(options, &startFrame, &endFrame, &nthFrames); o.status != kExitDone)
    return o;
  if (Outcome o = CheckExportOutput(options.outPath, nullptr); o.status != kExitDone) return o;
  if (startFrame > endFrame && options.rangeGiven) {
    Warn("--start " + std::to_string(startFrame) + " is after --end " + std::to_string(endFrame) +
         ": the VUE file has no frames");
  }
  const bool verbose = global.verbose || options.verbose;
  sim::Scene scene;
  // A scene that did not load whole exports nothing.
  if (Outcome o = LoadSceneForExport(options.scenePath, options.load, &scene, verbose);
      o.status != kExitDone)
    return o;
  if (!options.rangeGiven) {
    if (Outcome o = TakeSceneFrames(scene, &startFrame, &endFrame, nthFrames);
        o.status != kExitDone)
      return o;
  }
  ExportRequest request =
      SceneExportRequest(&scene, options.scenePath, nodes, options.outPath, verbose);
  if (options.all) {
    request.nodes = NodesThatMove(scene);
    if (request.nodes.empty()) return {kExitUsage, options.scenePath + ": no node moves"};
  }
  request.startFrame = startFrame;
  request.endFrame = endFrame;
  request.nthFrames = nthFrames;
  return RunVueExport(request);
}

}  // namespace

Outcome ExportMovingNodes(sim::Scene& scene, const std::string& scenePath,
                          const std::string& outPath, bool verbose) {
  ExportRequest request = SceneExportRequest(&scene, scenePath, {}, outPath, verbose);
  request.nodes = NodesThatMove(scene);
  if (request.nodes.empty()) return {};
  // The range is the scene's, said in the files rather than on standard error.
  if (Outcome o = TakeSceneFrames(scene, &request.startFrame, &request.endFrame, 1, false);
      o.status != kExitDone)
    return o;
  return RunVueExport(request);
}

Verb DeclareVueVerb(CLI::App& app, const GlobalOptions& global) {
  auto options = std::make_shared<VueOptions>();
  CLI::App* vue =
      app.add_subcommand("vue", "export the placement of NODEs frame by frame to a VUE file");
  vue->add_option("SCENE", options->scenePath, "scene file (.json, .3ds, or one the library reads)")
      ->required();
  // The NODEs are the arguments left over, taken as written: an option of CLI11 would read
  // "[a,b]" as a list of two names.
  vue->allow_extras();
  vue->footer(
      "NODE...: after SCENE, the nodes to pick, in this order; a name that begins with - goes "
      "after --\n\nExamples:\n  orvelle vue scene.json Box01 Lid -o out/box.vue --end 100 --step "
      "5\n  orvelle vue model.fbx Arm -o out/ --animation Walk    (writes out/Arm.vue)");
  // Its leftovers stay its own (they are names), so it knows -v itself rather than by falling
  // through to the command.
  vue->add_flag("-v,--verbose", options->verbose,
                "copy everything the plug-in sends to the debugger output to standard error");
  vue->add_option("-o,--output", options->outPath,
                  "the VUE file to write (replaced when it exists)")
      ->required();
  CLI::Option* start =
      vue->add_option("--start", options->startText,
                      "first frame, 0 to 25000 (default: the first of the scene's keys, else 0)")
          ->type_name("INT");
  CLI::Option* end =
      vue->add_option("--end", options->endText,
                      "last frame, 0 to 25000 (default: the last of the scene's keys, else 0)")
          ->type_name("INT");
  vue->add_flag("--all", options->all,
                "every node that can be picked and moves (its keys or those of a node above it), "
                "in the order of info");
  vue->add_option("--step", options->nthText,
                  "frames between two exported frames, 1 to 50 (default 1)")
      ->type_name("INT");
  AddSceneLoadOptions(vue, &options->load);
  return {vue, [options, vue, start, end, &global] {
            options->rangeGiven = start->count() > 0 || end->count() > 0;
            return RunVue(*options, vue->remaining(), global);
          }};
}
