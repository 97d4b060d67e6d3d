// `orvelle check FILE.qln`

#include <cstdio>
#include <memory>

#include "cli/check_qln.h"
#include "cli/verb.h"

Verb DeclareCheckVerb(CLI::App& app, const GlobalOptions& /*global*/) {
  // Held by shared_ptr because the parser fills the string, and the returned callback reads it,
  // after this function has returned.
  auto filePath = std::make_shared<std::string>();
  CLI::App* check = app.add_subcommand("check", "verify a QLN file as its readers rely on it");
  check->add_option("FILE", *filePath, "the QLN file")->required();
  return {check, [filePath] { return CheckQlnCommand(*filePath, stdout); }};
}
