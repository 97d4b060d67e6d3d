#pragma once
// A verb of the command: its unit (NAME_verb.cpp) declares its subcommand and options, and
// gives the run that uses them once the command line is parsed. Adding a verb is adding such a
// unit, its declaration here and its line in the table of main.cpp.

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "host/sim/scene.h"
#include "loaders/scene_notes.h"

// The options before the verb, parsed once for every verb.
struct GlobalOptions {
  bool verbose = false;  // copy the plug-in's debugger output to standard error
  bool quiet = false;    // no warnings, no progress
  // The arguments after "--", which no option parser sees: node names, however they begin.
  std::vector<std::string> names;
};

struct Verb {
  CLI::App* command = nullptr;   // the subcommand, owned by the app it was added to
  std::function<Outcome()> run;  // runs the verb with the values parsed into its options
};

// Declares a verb on app; global outlives the returned run.
using DeclareVerbFunction = Verb (*)(CLI::App& app, const GlobalOptions& global);

Verb DeclareQlnVerb(CLI::App& app, const GlobalOptions& global);
Verb DeclareVueVerb(CLI::App& app, const GlobalOptions& global);
Verb DeclareDumpVerb(CLI::App& app, const GlobalOptions& global);
Verb DeclareCheckVerb(CLI::App& app, const GlobalOptions& global);
Verb DeclareInfoVerb(CLI::App& app, const GlobalOptions& global);
Verb DeclareDemoVerb(CLI::App& app, const GlobalOptions& global);
Verb DeclareGltfVerb(CLI::App& app, const GlobalOptions& global);
Verb DeclarePreviewVerb(CLI::App& app, const GlobalOptions& global);
Verb DeclareBatchVerb(CLI::App& app, const GlobalOptions& global);

// The nodes an export picks, taken as written: leftover (what the verb's parser did not take as
// an option) then the names after "--". A leftover that begins with "-" is an unknown option,
// not a name: kExitUsage saying so, as for no name at all.
Outcome TakeNodeNames(const std::vector<std::string>& leftover, const GlobalOptions& global,
                      std::vector<std::string>* names);

// Loads a scene for an export, with a reading line on a terminal for a large file (unless
// verbose): kExitUsage with the loader's message when it does not load whole. scene is new.
Outcome LoadSceneForExport(const std::string& path, sim::Scene* scene, bool verbose);
// The same with the options for files that the library reads (--up, --scale, ...).
// notes (may be null) receives the loader's notes, the file's embedded images among them.
Outcome LoadSceneForExport(const std::string& path, const SceneLoadOptions& options,
                           sim::Scene* scene, bool verbose, SceneNotes* notes = nullptr);
