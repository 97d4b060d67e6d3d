// orvelle: the command line and its dispatch. Every verb declares its options and does its work
// in its own unit; the exit status is settled here.

#include <CLI/CLI.hpp>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/scene_file.h"
#include "cli/verb.h"

namespace {

constexpr const char* kDescription =
    "Runs the Orvelle plug-in's exports on scene files, as the host and a user would: the plug-in "
    "module is loaded, its utility opened, its panel and pick mode driven and its save dialog "
    "answered.\n\nSCENE is a JSON scene (.json), a 3D Studio file (.3ds) or any file that the Open "
    "Asset Import Library reads (SCENE FILES below). NODE is a node's exact name; where names "
    "repeat, the first in depth-first order is taken.\n\nExit status: 0 the file "
    "was written (check: no problems), 1 the plug-in refused the scene (check: problems found), 2 "
    "a usage error or a file that cannot be read.";

// The verbs, in the order of the help text.
constexpr DeclareVerbFunction kVerbs[] = {
    DeclareQlnVerb,    // qln_verb.cpp
    DeclareVueVerb,    // vue_verb.cpp
    DeclareDumpVerb,   // dump_verb.cpp
    DeclareCheckVerb,  // check_verb.cpp
    DeclareInfoVerb,   // info_verb.cpp
    DeclareDemoVerb,   // demo_verb.cpp
    DeclareGltfVerb,   // gltf_verb.cpp
};

int Finish(const Outcome& outcome) {
  if (!outcome.message.empty()) {
    std::fprintf(stderr, "%s%s\n", outcome.plugInText ? "" : "orvelle: ", outcome.message.c_str());
  }
  return outcome.status;
}

// "a, b or c"
std::string VerbList(const std::vector<Verb>& verbs) {
  std::string list;
  for (size_t i = 0; i < verbs.size(); ++i) {
    if (i > 0) list += i + 1 == verbs.size() ? " or " : ", ";
    list += verbs[i].command->get_name();
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  // Every number the command prints or parses is the C locale's, whatever the user's.
  std::setlocale(LC_ALL, "C");

  CLI::App app(kDescription, "orvelle");
  // At most one verb; none is reported below, so that a mistyped verb is named rather than
  // taken for a missing one.
  app.require_subcommand(0, 1);
  app.set_version_flag("--version", "orvelle 3.0.0");
  app.footer("SCENE FILES: " + SceneFileExtensions() + " (the extension decides, case ignored)");
  GlobalOptions global;
  app.add_flag("-v,--verbose", global.verbose,
               "copy everything the plug-in sends to the debugger output to standard error");

  std::vector<Verb> verbs;
  for (DeclareVerbFunction declare : kVerbs) {
    verbs.push_back(declare(app, global));
    verbs.back().command->fallthrough();
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? kExitDone : kExitUsage;
  }
  for (const Verb& verb : verbs) {
    if (*verb.command) return Finish(verb.run());
  }
  std::fprintf(stderr, "A command is required: %s\nRun with --help for more information.\n",
               VerbList(verbs).c_str());
  return kExitUsage;
}
