// `orvelle check FILE.qln`

#include <cstdio>
#include <memory>

#include "cli/check_qln.h"
#include "cli/verb.h"

// CLI11 fills the options while parsing, after this function has returned, so they live in shared
// pointers that the returned action also holds. The action reads them when it runs; copied here,
// they would still be empty and false.
Verb DeclareCheckVerb(CLI::App& app, const GlobalOptions& /*global*/) {
  auto filePath = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);
  CLI::App* check =
      app.add_subcommand("check", "verify a QLN or VUE file as its readers rely on it");
  check->add_option("FILE", *filePath, "the QLN or VUE file (told apart by what it holds)")
      ->required();
  check->add_flag("--json", *json,
                  "print one JSON document instead of the text (fields: docs/json-output.md)");
  check->footer("Examples:\n  orvelle check out/demo.qln\n  orvelle check --json out/demo.vue");
  return {check, [filePath, json] { return CheckQlnCommand(*filePath, stdout, *json); }};
}
