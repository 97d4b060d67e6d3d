// orvelle: the command line and its dispatch. Every command's work is in its own unit.

#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "cli/check_qln.h"
#include "cli/demo_scene.h"
#include "cli/dump.h"
#include "cli/exit_status.h"
#include "cli/info.h"
#include "cli/plugin_driver.h"
#include "cli/progress.h"
#include "cli/scene_file.h"

namespace {

constexpr const char* kDescription =
    "Runs the Orvelle plug-in's exports on scene files, as the host and a user would: the plug-in "
    "module is loaded, its utility opened, its panel and pick mode driven and its save dialog "
    "answered.\n\nSCENE is a JSON scene (.json) or a 3D Studio file (.3ds). NODE is a node's exact "
    "name; where names repeat, the first in depth-first order is taken.\n\nExit status: 0 the file "
    "was written (check: no problems), 1 the plug-in refused the scene (check: problems found), 2 "
    "a usage error or a file that cannot be read.";

int Finish(const Outcome& outcome) {
  if (!outcome.written.empty()) std::printf("wrote %s\n", outcome.written.c_str());
  if (!outcome.message.empty()) {
    std::fprintf(stderr, "%s%s\n", outcome.plugInText ? "" : "orvelle: ", outcome.message.c_str());
  }
  return outcome.status;
}

// Scene files from this size on take a moment to read: a terminal is told what is going on.
constexpr std::uintmax_t kLargeSceneFile = 4u << 20;

// Loads a scene for an export: kExitUsage with the loader's message when it does not load whole.
Outcome LoadScene(const std::string& path, sim::Scene* scene, bool verbose) {
  std::error_code ec;
  const bool showReading =
      !verbose && IsTerminal(stderr) && std::filesystem::file_size(path, ec) >= kLargeSceneFile;
  if (showReading) {
    std::fprintf(stderr, "\rorvelle: reading %s\033[K", path.c_str());
    std::fflush(stderr);
  }
  std::string error;
  const bool loaded = LoadSceneFile(path, scene, &error);
  if (showReading) std::fputs("\r\033[K", stderr);
  if (!loaded) return {kExitUsage, error};
  return {};
}

// A frame option's value: decimal digits, with a "-" before them for a negative number.
Outcome ReadDecimal(const std::string& text, const char* option, int* value) {
  long long parsed = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  const bool digitsOnly =
      !text.empty() && text.find_first_not_of("0123456789", text[0] == '-') == std::string::npos &&
      text != "-";
  auto [at, ec] = std::from_chars(begin, end, parsed, 10);
  if (!digitsOnly || ec == std::errc::invalid_argument || at != end) {
    return {kExitUsage, std::string(option) + " " + text + " is not a whole number in decimal"};
  }
  if (ec == std::errc::result_out_of_range || parsed < INT_MIN || parsed > INT_MAX) {
    parsed = text[0] == '-' ? INT_MIN : INT_MAX;  // outside every spinner: refused by range
  }
  *value = static_cast<int>(parsed);
  return {};
}

// The number of arguments before the first "--" (all of them when there is none).
int ArgumentsBeforeNames(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--") return i;
  }
  return argc;
}

// The VUE nodes: the arguments CLI11 left over, then those after "--". A leftover that begins
// with "-" is an unknown option, not a name.
Outcome TakeNodeNames(const std::vector<std::string>& leftover, int argc, char** argv,
                      std::vector<std::string>* names) {
  for (const std::string& name : leftover) {
    if (!name.empty() && name[0] == '-') {
      return {kExitUsage,
              "unknown option " + name + " (a node name that begins with - goes after --)"};
    }
  }
  *names = leftover;
  for (int i = ArgumentsBeforeNames(argc, argv) + 1; i < argc; ++i) names->push_back(argv[i]);
  if (names->empty()) return {kExitUsage, "NODE is required: the nodes to pick, in this order"};
  return {};
}

// The command as the arguments ask for it: its exit status.
int RunCommand(int argc, char** argv) {
  // Every number the command prints or parses is the C locale's, whatever the user's.
  std::setlocale(LC_ALL, "C");

  CLI::App app(kDescription, "orvelle");
  // At most one command; none is reported below, so that a mistyped command is named rather
  // than taken for a missing one.
  app.require_subcommand(0, 1);
  app.set_version_flag("--version", "orvelle 3.0.0");
  bool verbose = false;
  app.add_flag("-v,--verbose", verbose,
               "copy everything the plug-in sends to the debugger output to standard error");

  std::string scenePath, outPath, filePath, demoDir = ".";
  std::vector<std::string> nodeNames;
  std::string qlnNode;
  int startFrame = 0, endFrame = 0, nthFrames = 1;
  // Frame values are read here, in decimal only: CLI11 would take 010 as octal and 0x10 as hex.
  std::string startText = "0", endText = "0", nthText = "1";

  CLI::App* qln = app.add_subcommand("qln", "export NODE and everything below it to a QLN file");
  qln->add_option("SCENE", scenePath, "scene file (.json or .3ds)")->required();
  qln->add_option("NODE", qlnNode, "the node to pick (after -- when its name begins with -)");
  qln->add_option("-o,--output", outPath, "the QLN file to write (replaced when it exists)")
      ->required();

  CLI::App* vue =
      app.add_subcommand("vue", "export the placement of NODEs frame by frame to a VUE file");
  vue->add_option("SCENE", scenePath, "scene file (.json or .3ds)")->required();
  // The NODEs are the arguments left over, taken as written: an option of CLI11 would read
  // "[a,b]" as a list of two names.
  vue->allow_extras();
  vue->footer(
      "NODE...: after SCENE, the nodes to pick, in this order; a name that begins with - goes "
      "after --");
  // Its leftovers stay its own (they are names), so it knows -v itself rather than by falling
  // through to the command.
  vue->add_flag("-v,--verbose", verbose,
                "copy everything the plug-in sends to the debugger output to standard error");
  vue->add_option("-o,--output", outPath, "the VUE file to write (replaced when it exists)")
      ->required();
  vue->add_option("--start", startText, "first frame, 0 to 25000 (default 0)")->type_name("INT");
  vue->add_option("--end", endText, "last frame, 0 to 25000 (default 0)")->type_name("INT");
  vue->add_option("--step", nthText, "frames between two exported frames, 1 to 50 (default 1)")
      ->type_name("INT");

  CLI::App* dump =
      app.add_subcommand("dump", "print the blocks, entries and data lines of a sectioned file");
  dump->add_option("FILE", filePath, "a sectioned file, such as a QLN file")->required();

  CLI::App* check = app.add_subcommand("check", "verify a QLN file as its readers rely on it");
  check->add_option("FILE", filePath, "the QLN file")->required();

  CLI::App* info =
      app.add_subcommand("info", "show what a scene holds and what an export would meet");
  info->add_option("SCENE", scenePath, "scene file (.json or .3ds)")->required();

  CLI::App* demo =
      app.add_subcommand("demo", "export the built-in demo scene to DIR/demo.qln and DIR/demo.vue");
  demo->add_option("DIR", demoDir, "the folder to write to (default: the current folder)");

  for (CLI::App* sub : {qln, dump, check, info, demo}) sub->fallthrough();

  try {
    // What follows "--" is names only, whatever they look like: CLI11 never sees them.
    app.parse(ArgumentsBeforeNames(argc, argv), argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? kExitDone : kExitUsage;
  }
  if (*vue || *qln) {
    std::vector<std::string> leftover = vue->remaining();
    if (*qln && qln->count("NODE")) leftover.push_back(qlnNode);
    if (Outcome o = TakeNodeNames(leftover, argc, argv, &nodeNames); o.status != kExitDone)
      return Finish(o);
    if (*qln && nodeNames.size() != 1) return Finish({kExitUsage, "qln takes exactly one NODE"});
  }
  if (app.get_subcommands().empty()) {
    std::fputs(
        "A command is required: qln, vue, dump, check, info or demo\n"
        "Run with --help for more information.\n",
        stderr);
    return kExitUsage;
  }

  ExportRequest request;
  request.modulePath = ModulePathNextToProgram();
  request.outPath = outPath;
  request.sceneName = scenePath;
  request.scenePath = scenePath;
  request.verbose = verbose;

  if (*qln || *vue) {
    // Values the spinners cannot hold are refused before a large scene is read.
    if (*vue) {
      for (auto [text, option, value] :
           {std::tuple{&startText, "--start", &startFrame},
            std::tuple{&endText, "--end", &endFrame}, std::tuple{&nthText, "--step", &nthFrames}}) {
        if (Outcome o = ReadDecimal(*text, option, value); o.status != kExitDone) return Finish(o);
      }
      if (Outcome o = CheckVueFrames(startFrame, endFrame, nthFrames); o.status != kExitDone)
        return Finish(o);
      if (startFrame > endFrame) {
        std::fprintf(stderr,
                     "orvelle: warning: --start %d is after --end %d: the VUE file has no "
                     "frames\n",
                     startFrame, endFrame);
      }
    }
    sim::Scene scene;
    // A scene that did not load whole exports nothing.
    if (Outcome o = LoadScene(scenePath, &scene, verbose); o.status != kExitDone) return Finish(o);
    request.scene = &scene;
    if (*qln) {
      request.nodeNames = nodeNames;
      return Finish(RunQlnExport(request));
    }
    request.nodeNames = nodeNames;
    request.startFrame = startFrame;
    request.endFrame = endFrame;
    request.nthFrames = nthFrames;
    return Finish(RunVueExport(request));
  }
  if (*dump) return Finish(DumpSectionedFile(filePath, stdout));
  if (*check) return Finish(CheckQlnCommand(filePath, stdout));
  if (*info) return Finish(InfoCommand(scenePath, stdout));
  return Finish(DemoCommand(demoDir, request.modulePath, verbose, stdout));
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
