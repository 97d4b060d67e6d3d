// `orvelle info SCENE`

#include <cstdio>
#include <memory>

#include "cli/info.h"
#include "cli/verb.h"

Verb DeclareInfoVerb(CLI::App& app, const GlobalOptions& /*global*/) {
  auto scenePath = std::make_shared<std::string>();
  CLI::App* info =
      app.add_subcommand("info", "show what a scene holds and what an export would meet");
  info->add_option("SCENE", *scenePath, "scene file (.json or .3ds)")->required();
  return {info, [scenePath] { return InfoCommand(*scenePath, stdout); }};
}
