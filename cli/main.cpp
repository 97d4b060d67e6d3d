// orvelle: the command line and its dispatch. Every command's work is in its own unit.

#include <CLI/CLI.hpp>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/check_qln.h"
#include "cli/demo_scene.h"
#include "cli/dump.h"
#include "cli/exit_status.h"
#include "cli/info.h"
#include "cli/load_options_cli.h"
#include "cli/plugin_driver.h"
#include "cli/progress.h"
#include "cli/scene_file.h"

namespace {

constexpr const char* kDescription =
    "Runs the Orvelle plug-in's exports on scene files, as the host and a user would: the plug-in "
    "module is loaded, its utility opened, its panel and pick mode driven and its save dialog "
    "answered.\n\nSCENE is a JSON scene (.json), a 3D Studio file (.3ds) or any file that the Open "
    "Asset Import Library reads (see SCENE FILES below). NODE is a node's exact name; where names "
    "repeat, the first in depth-first order is taken.\n\nExit status: 0 the file "
    "was written (check: no problems), 1 the plug-in refused the scene (check: problems found), 2 "
    "a usage error or a file that cannot be read.";

int Finish(const Outcome& outcome) {
  if (!outcome.message.empty()) {
    std::fprintf(stderr, "%s%s\n", outcome.plugInText ? "" : "orvelle: ", outcome.message.c_str());
  }
  return outcome.status;
}

// Scene files from this size on take a moment to read: a terminal is told what is going on.
constexpr std::uintmax_t kLargeSceneFile = 4u << 20;

// Loads a scene for an export: kExitUsage with the loader's message when it does not load whole.
Outcome LoadScene(const std::string& path, const SceneLoadOptions& options, sim::Scene* scene,
                  bool verbose) {
  std::error_code ec;
  const bool showReading =
      !verbose && IsTerminal(stderr) && std::filesystem::file_size(path, ec) >= kLargeSceneFile;
  if (showReading) {
    std::fprintf(stderr, "\rorvelle: reading %s\033[K", path.c_str());
    std::fflush(stderr);
  }
  std::string error;
  const bool loaded = LoadSceneFile(path, options, scene, nullptr, &error);
  if (showReading) std::fputs("\r\033[K", stderr);
  if (!loaded) return {kExitUsage, error};
  return {};
}

}  // namespace

int main(int argc, char** argv) {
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
  SceneLoadOptions loadOptions;
  app.footer("SCENE FILES: " + SceneFileExtensions() + " (the extension decides, case ignored)");

  CLI::App* qln = app.add_subcommand("qln", "export NODE and everything below it to a QLN file");
  qln->add_option("SCENE", scenePath, "scene file (.json, .3ds, or one the library reads)")
      ->required();
  qln->add_option("NODE", qlnNode, "the node to pick")->required();
  qln->add_option("-o,--output", outPath, "the QLN file to write (replaced when it exists)")
      ->required();

  CLI::App* vue =
      app.add_subcommand("vue", "export the placement of NODEs frame by frame to a VUE file");
  vue->add_option("SCENE", scenePath, "scene file (.json, .3ds, or one the library reads)")
      ->required();
  vue->add_option("NODE", nodeNames, "the nodes to pick, in this order")->required();
  vue->add_option("-o,--output", outPath, "the VUE file to write (replaced when it exists)")
      ->required();
  vue->add_option("--start", startFrame, "first frame, 0 to 25000 (default 0)");
  vue->add_option("--end", endFrame, "last frame, 0 to 25000 (default 0)");
  vue->add_option("--step", nthFrames, "frames between two exported frames, 1 to 50 (default 1)");

  CLI::App* dump =
      app.add_subcommand("dump", "print the blocks, entries and data lines of a sectioned file");
  dump->add_option("FILE", filePath, "a sectioned file, such as a QLN file")->required();

  CLI::App* check = app.add_subcommand("check", "verify a QLN file as its readers rely on it");
  check->add_option("FILE", filePath, "the QLN file")->required();

  CLI::App* info =
      app.add_subcommand("info", "show what a scene holds and what an export would meet");
  info->add_option("SCENE", scenePath, "scene file (.json, .3ds, or one the library reads)")
      ->required();

  CLI::App* demo =
      app.add_subcommand("demo", "export the built-in demo scene to DIR/demo.qln and DIR/demo.vue");
  demo->add_option("DIR", demoDir, "the folder to write to (default: the current folder)");

  for (CLI::App* sub : {qln, vue, info}) AddSceneLoadOptions(sub, &loadOptions);
  for (CLI::App* sub : {qln, vue, dump, check, info, demo}) sub->fallthrough();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? kExitDone : kExitUsage;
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
  request.verbose = verbose;

  if (*qln || *vue) {
    // Values the spinners cannot hold are refused before a large scene is read.
    if (*vue) {
      if (Outcome o = CheckVueFrames(startFrame, endFrame, nthFrames); o.status != kExitDone)
        return Finish(o);
    }
    sim::Scene scene;
    // A scene that did not load whole exports nothing.
    if (Outcome o = LoadScene(scenePath, loadOptions, &scene, verbose); o.status != kExitDone)
      return Finish(o);
    request.scene = &scene;
    if (*qln) {
      request.nodeNames = {qlnNode};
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
  if (*info) return Finish(InfoCommand(scenePath, loadOptions, stdout));
  return Finish(DemoCommand(demoDir, request.modulePath, verbose, stdout));
}
