// `orvelle dump FILE`

#include <cstdio>
#include <memory>

#include "cli/dump.h"
#include "cli/verb.h"

// Registers the dump subcommand, with its one required file argument, and returns it with the
// action that prints that file to standard output; filePath is shared because parsing fills it
// after this function has returned.
Verb DeclareDumpVerb(CLI::App& app, const GlobalOptions& /*global*/) {
  auto filePath = std::make_shared<std::string>();
  CLI::App* dump = app.add_subcommand(
      "dump",
      "print the blocks, entries and data lines of a sectioned file (or the frames of a VUE file)");
  dump->add_option(
          "FILE", *filePath,
          "a sectioned file, such as a QLN file, or a VUE file (told apart by what it holds)")
      ->required();
  dump->footer("Examples:\n  orvelle dump out/demo.qln\n  orvelle dump out/demo.vue");
  return {dump, [filePath] { return DumpSectionedFile(*filePath, stdout); }};
}
