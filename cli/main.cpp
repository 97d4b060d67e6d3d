// orvelle: the command line and its dispatch. Every verb declares its options and does its work
// in its own unit; the exit status is settled here.

#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/nearest.h"
#include "cli/progress.h"
#include "cli/verb.h"
#include "loaders/scene_file.h"

namespace {

constexpr const char* kDescription =
    "Runs the Orvelle plug-in's exports on scene files, as the host and a user would: the plug-in "
    "module is loaded, its utility opened, its panel and pick mode driven and its save dialog "
    "answered.\n\nSCENE is a JSON scene (.json), a 3D Studio file (.3ds) or any file that the Open "
    "Asset Import Library reads (SCENE FILES below). NODE is a node's exact name (where names "
    "repeat, the first in depth-first order), else its path from the top (Car/Wheel 2; a / or \\ "
    "in a name written \\/ or \\\\), else its number as info prints it (#12).\n\nExit status: 0 "
    "the file "
    "was written (check: no problems), 1 the plug-in refused the scene (check: problems found; "
    "batch: a scene failed), 2 "
    "a usage error or a file that cannot be read.";

// The verbs, in the order of the help text.
constexpr DeclareVerbFunction kVerbs[] = {
    DeclareQlnVerb,      // qln_verb.cpp
    DeclareVueVerb,      // vue_verb.cpp
    DeclareDumpVerb,     // dump_verb.cpp
    DeclareCheckVerb,    // check_verb.cpp
    DeclareInfoVerb,     // info_verb.cpp
    DeclareDemoVerb,     // demo_verb.cpp
    DeclareGltfVerb,     // gltf_verb.cpp
    DeclarePreviewVerb,  // preview_verb.cpp
    DeclareBatchVerb,    // batch_verb.cpp
};

int Finish(const Outcome& outcome) {
  if (!outcome.written.empty()) std::printf("wrote %s\n", outcome.written.c_str());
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

// The names nearest to word, close enough to be a slip of the keyboard: "a or b", or "".
std::string Nearest(const std::string& word, const std::vector<std::string>& names) {
  return ListOfWords(NearestNames(word, names));
}

// A mistyped verb or long option among args (those before "--"), named with the names it is
// nearest to; "" when every word is known or none is near anything. A verb's option that
// another option needs is then said to be missing because of the mistyped one.
std::string TypingSlip(CLI::App& app, const std::vector<Verb>& verbs, int argc, char** argv) {
  std::vector<std::string> verbNames;
  for (const Verb& verb : verbs) verbNames.push_back(verb.command->get_name());
  const Verb* chosen = nullptr;
  int at = 1;
  for (; at < argc; ++at) {
    const std::string word = argv[at];
    if (word.rfind("-", 0) == 0) continue;
    for (const Verb& verb : verbs) {
      if (verb.command->get_name() == word) chosen = &verb;
    }
    if (chosen) break;
    if (std::string near = Nearest(word, verbNames); !near.empty())
      return "unknown command " + word + " (did you mean " + near + "?)";
    return "";
  }
  if (!chosen) return "";
  std::vector<std::string> longNames;
  for (const CLI::App* owner :
       {static_cast<const CLI::App*>(chosen->command), static_cast<const CLI::App*>(&app)}) {
    for (const CLI::Option* option : owner->get_options()) {
      for (const std::string& name : option->get_lnames()) longNames.push_back("--" + name);
    }
  }
  for (++at; at < argc; ++at) {
    std::string word = argv[at];
    if (word.rfind("--", 0) != 0 || word == "--") continue;
    word = word.substr(0, word.find('='));
    if (std::find(longNames.begin(), longNames.end(), word) != longNames.end()) continue;
    const std::string near = Nearest(word, longNames);
    if (near.empty()) continue;
    std::string text =
        chosen->command->get_name() + ": unknown option " + word + " (did you mean " + near + "?)";
    const CLI::Option* meant = chosen->command->get_option_no_throw(near);
    if (meant && meant->get_required()) text += "; " + near + " is required";
    return text;
  }
  return "";
}

// The number of arguments before the first "--" (all of them when there is none).
int ArgumentsBeforeNames(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--") return i;
  }
  return argc;
}

// The command as the arguments ask for it: its exit status.
int RunCommand(int argc, char** argv) {
  // Every number the command prints or parses is the C locale's, whatever the user's.
  std::setlocale(LC_ALL, "C");

  CLI::App app(kDescription, "orvelle");
  // At most one verb; none is reported below, so that a mistyped verb is named rather than
  // taken for a missing one.
  app.require_subcommand(0, 1);
  app.set_version_flag("--version", "orvelle 3.0.0");
  GlobalOptions global;
  app.add_flag("-v,--verbose", global.verbose,
               "copy everything the plug-in sends to the debugger output to standard error");
  app.add_flag("-q,--quiet", global.quiet,
               "no warnings and no progress on standard error (errors still print)");

  std::vector<Verb> verbs;
  for (DeclareVerbFunction declare : kVerbs) {
    verbs.push_back(declare(app, global));
    // A verb that takes its leftover arguments (as names) keeps them; the others hand what
    // they do not know (-v after the verb) to the command.
    if (verbs.back().command->get_allow_extras()) {
      // Its leftovers are names, so -q after the verb is an option of its own.
      verbs.back().command->add_flag(
          "-q,--quiet", global.quiet,
          "no warnings and no progress on standard error (errors still print)");
    } else {
      verbs.back().command->fallthrough();
      const std::string footer = verbs.back().command->get_footer();
      verbs.back().command->footer(
          "-v, --verbose (before or after the verb): copy everything the plug-in sends to the "
          "debugger output to standard error\n-q, --quiet (before or after the verb): no warnings "
          "and no progress on standard error (errors still print)" +
          (footer.empty() ? std::string() : "\n\n" + footer));
    }
  }
  // Set after the verbs, which would inherit it: the QLN readers take no scene file.
  app.footer("SCENE FILES: " + SceneFileExtensions() + " (the extension decides, case ignored)");

  // What follows "--" is names only, whatever they look like: CLI11 never sees them.
  const int parsed = ArgumentsBeforeNames(argc, argv);
  global.names.assign(argv + std::min(parsed + 1, argc), argv + argc);
  // "orvelle help VERB" is "orvelle VERB --help".
  std::vector<char*> args(argv, argv + parsed);
  char helpFlag[] = "--help";
  if (args.size() >= 2 && std::string(args[1]) == "help") {
    args.erase(args.begin() + 1);
    args.push_back(helpFlag);
  }
  if (std::string slip = TypingSlip(app, verbs, static_cast<int>(args.size()), args.data());
      !slip.empty()) {
    std::fprintf(stderr, "orvelle: %s\nRun with --help for more information.\n", slip.c_str());
    return kExitUsage;
  }
  try {
    app.parse(static_cast<int>(args.size()), args.data());
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? kExitDone : kExitUsage;
  }
  SetQuiet(global.quiet);
  for (const Verb& verb : verbs) {
    if (*verb.command) return Finish(verb.run());
  }
  std::fprintf(stderr, "A command is required: %s\nRun with --help for more information.\n",
               VerbList(verbs).c_str());
  return kExitUsage;
}

// Standard streams that are closed get a file that takes no writes, so that no file the command
// opens takes their place (and its output): writing to a closed standard output still fails.
void HoldClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int held = open("/dev/null", O_RDONLY);
      if (held >= 0 && held != fd) close(held);
    }
  }
}

// Memory kept back for the way out of an allocation that failed: destructors that run while the
// failure unwinds may allocate themselves (a JSON tree takes itself apart through a vector), and
// an allocation failing there would abort the program instead of ending it with a message.
char* gMemoryReserve = nullptr;
constexpr size_t kMemoryReserve = 64u << 20;

void OnOutOfMemory() {
  if (gMemoryReserve != nullptr) {
    delete[] gMemoryReserve;
    gMemoryReserve = nullptr;
  }
  throw std::bad_alloc();
}

}  // namespace

int main(int argc, char** argv) {
  HoldClosedStandardStreams();
  // Address space only: its pages are never touched.
  gMemoryReserve = new (std::nothrow) char[kMemoryReserve];
  std::set_new_handler(OnOutOfMemory);
  int status;
  try {
    status = RunCommand(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("orvelle: out of memory\n", stderr);
    return kExitUsage;
  } catch (const std::length_error&) {
    std::fputs("orvelle: out of memory (a size beyond what can be allocated)\n", stderr);
    return kExitUsage;
  }
  // What was printed must have reached standard output: a full disk or a closed stream is a
  // failure, not a result.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "orvelle: cannot write to standard output: %s\n", std::strerror(errno));
    return kExitUsage;
  }
  return status;
}
