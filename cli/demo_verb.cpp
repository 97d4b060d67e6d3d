// `orvelle demo [DIR]`

#include <cstdio>
#include <memory>

#include "cli/demo_scene.h"
#include "cli/plugin_driver.h"
#include "cli/verb.h"

Verb DeclareDemoVerb(CLI::App& app, const GlobalOptions& global) {
  auto dir = std::make_shared<std::string>(".");
  CLI::App* demo =
      app.add_subcommand("demo", "export the built-in demo scene to DIR/demo.qln and DIR/demo.vue");
  demo->add_option("DIR", *dir, "the folder to write to (default: the current folder)");
  demo->footer("Examples:\n  orvelle demo\n  orvelle demo out    (out/demo.qln, out/demo.vue)");
  // The action shares ownership of the folder name, which parsing fills in later, but holds global
  // by reference: global must outlive the verb, and its verbose flag is read when the action runs.
  return {demo, [dir, &global] {
            return DemoCommand(*dir, ModulePathNextToProgram(), global.verbose, stdout);
          }};
}
