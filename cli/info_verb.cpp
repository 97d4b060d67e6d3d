// `orvelle info SCENE`

#include <cstdio>
#include <memory>

#include "cli/info.h"
#include "cli/load_options_cli.h"
#include "cli/verb.h"

Verb DeclareInfoVerb(CLI::App& app, const GlobalOptions& /*global*/) {
  // The parser fills these values after this function has returned, so they live on the heap. The
  // closure returned below holds shared copies of the three pointers, which keeps the targets
  // alive through parsing and the run, while AddSceneLoadOptions gets a plain pointer and owns
  // nothing.
  auto scenePath = std::make_shared<std::string>();
  auto load = std::make_shared<SceneLoadOptions>();
  CLI::App* info =
      app.add_subcommand("info", "show what a scene holds and what an export would meet");
  info->add_option("SCENE", *scenePath, "scene file (.json, .3ds, or one the library reads)")
      ->required();
  auto json = std::make_shared<bool>(false);
  info->add_flag("--json", *json,
                 "print one JSON document instead of the text (fields: docs/json-output.md)");
  AddSceneLoadOptions(info, load.get());
  info->footer(
      "Examples:\n  orvelle info scene.json\n  orvelle info --json model.glb | jq '.nodes[] | "
      "select(.pickable) | .path'");
  return {info, [scenePath, load, json] { return InfoCommand(*scenePath, *load, stdout, *json); }};
}
