// `orvelle batch IN... -o OUTDIR [--gltf] [--preview] [--vue]`, and the same batch as a Ninja
// file (--ninja) or a list of commands (--jobs).

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/output_file.h"
#include "cli/batch_plan.h"
#include "cli/gltf_command.h"
#include "cli/progress.h"
#include "cli/scene_exports.h"
#include "cli/verb.h"
#include "host/sim/file_sync.h"
#include "host/sim/work_threads.h"
#include "qlnfile/qln_file.h"
#include "report/batch_report.h"
#include "report/report_json.h"

namespace fs = std::filesystem;

namespace {

struct BatchOptions {
  BatchInputs given;
  BatchOutputs outputs;
  std::string depfile;
  std::string ninjaPath;
  std::string jobsPath;
  std::string program;
  int threads = 0;  // 0: one per core
  bool noReport = false;
  bool reportOnly = false;
  bool verbose = false;
  PreviewRenderer* renderer = nullptr;  // started once for the whole batch
};

// path below the output folder, with "/".
std::string BelowOut(const BatchScene& scene, const std::string& path) {
  return scene.folder + "/" + fs::path(path).filename().generic_string();
}

// The part's counts, from the file as written (read here when models holds none).
void CountPart(const WholeScene& whole, size_t i, ReportPart* part) {
  QlnFile read;
  std::vector<ReadError> errors;
  if (whole.models.empty() && !ReadQlnFile(whole.files[i], read, errors)) return;
  const QlnFile& file = whole.models.empty() ? read : whole.models[i];
  for (const QlnSurface& surface : file.surfaces) {
    part->triangles += static_cast<long long>(surface.faces.size());
    part->vertices += static_cast<long long>(surface.vertices.size());
  }
}

// Why a step failed, as its outcome says (the plug-in's message boxes one a line).
std::string Failure(const Outcome& outcome) {
  return outcome.message.empty() ? std::string("failed") : outcome.message;
}

// The exports of one scene into its folder below outDir: what they wrote, or why they stopped,
// in *asset. sources: the files besides the scene that the conversion read (the loader's,
// where the copied textures came from), also when it failed.
void ConvertScene(const BatchScene& scene, const BatchOptions& options, ReportAsset* asset,
                  std::vector<std::string>* sources) {
  const std::string folder = options.given.outDir + "/" + scene.folder;
  const std::string stem = fs::path(scene.path).stem().string();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    asset->error = "cannot make the folder " + folder + ": " + ec.message();
    return;
  }
  sim::Scene loaded;
  SceneNotes notes;
  const Outcome load =
      LoadSceneForExport(scene.path, SceneLoadOptions{}, &loaded, options.verbose, &notes);
  *sources = notes.openedFiles;
  if (load.status != kExitDone) {
    asset->error = Failure(load);
    return;
  }
  asset->nodes = static_cast<long long>(loaded.AllNodes().size());
  WholeScene whole;
  if (Outcome o = ExportWholeScene(loaded, notes, scene.path, folder, options.verbose, &whole);
      o.status != kExitDone) {
    asset->error = Failure(o);
    return;
  }
  for (size_t i = 0; i < whole.files.size(); ++i) {
    ReportPart part;
    part.node = whole.nodeNames[i];
    part.qln = BelowOut(scene, whole.files[i]);
    CountPart(whole, i, &part);
    asset->triangles += part.triangles;
    asset->parts.push_back(std::move(part));
  }
  for (const std::string& texture : whole.textures)
    asset->textures.push_back(BelowOut(scene, texture));
  sources->insert(sources->end(), whole.textureSources.begin(), whole.textureSources.end());
  const std::string placement = whole.files.size() > 1 ? whole.placement : std::string();
  // Each part is read once, as its textures were copied, for the counts, glTF and picture.
  const std::vector<QlnFile>* models = whole.models.empty() ? nullptr : &whole.models;
  if (options.outputs.gltf) {
    GltfRequest request;
    request.qlnPaths = whole.files;
    request.models = models;
    request.placementPath = placement;
    request.outPath = folder + "/" + stem + ".glb";
    request.namedAfter = scene.path;
    Outcome o = GltfCommand(request, stderr);
    if (o.status != kExitDone) {
      asset->error = "glTF: " + Failure(o);
      return;
    }
    asset->gltf = BelowOut(scene, o.written);
  }
  if (options.outputs.preview) {
    Outcome o = DrawPartsPicture(whole.files, models, placement,
                                 folder + "/" + stem + ".preview.png", options.renderer);
    if (o.status != kExitDone) {
      asset->error = "picture: " + Failure(o);
      return;
    }
    asset->picture = BelowOut(scene, o.written);
  }
  if (options.outputs.vue) {
    Outcome o =
        ExportMovingNodes(loaded, scene.path, folder + "/" + stem + ".vue", options.verbose);
    if (o.status != kExitDone) {
      asset->error = "VUE: " + Failure(o);
      return;
    }
    if (!o.written.empty()) asset->vue = BelowOut(scene, o.written);
  }
}

// text with the paths of this run (the scene file as found, the output folder) written as the
// report writes them, so that the report says the same wherever and however the run was started.
// A path is taken where it begins a word of the text (a longer path that ends in it is another).
std::string ReportText(std::string text, const BatchScene& scene, const std::string& outDir) {
  for (const auto& [from, to] :
       {std::pair{scene.path, scene.name}, {outDir + "/", std::string()}}) {
    for (size_t at = text.find(from); !from.empty() && at != std::string::npos;
         at = text.find(from, at + 1)) {
      if (at > 0 && std::string_view(" \"'(\n").find(text[at - 1]) == std::string_view::npos)
        continue;
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

// The depfile of a scene's record: the files it read besides the scene (material libraries,
// buffers, textures), for Ninja to rerun the scene when one changes.
bool WriteDepfile(const std::string& path, const std::string& record,
                  const std::vector<std::string>& sources, std::string* error) {
  // Ninja (deps = gcc) takes the sources and never looks at the target.
  std::string target = DepfilePath(fs::absolute(record).lexically_normal().string());
  std::string text = (target.empty() ? std::string(ASSET_RECORD_NAME) : target) + ":";
  for (const std::string& source : sources) {
    const std::string listed = DepfilePath(fs::absolute(source).lexically_normal().string());
    if (!listed.empty()) text += " \\\n  " + listed;
  }
  text += "\n";
  ReplaceFailure failure;
  if (ReplaceFileBytes(path, text.data(), text.size(), &failure)) return true;
  *error = "cannot write the depfile " + path;
  return false;
}

// The scene converted and its record written: false only when the record could not be.
bool RunScene(const BatchScene& scene, const BatchOptions& options, ReportAsset* asset) {
  asset->scene = scene.name;
  asset->folder = scene.folder;
  std::vector<std::string> sources;
  {
    WarningRecord warnings(&asset->warnings);
    try {
      ConvertScene(scene, options, asset, &sources);
    } catch (const std::bad_alloc&) {
      asset->error = "out of memory";
    }
  }
  if (!asset->error.empty()) {
    std::fprintf(stderr, "orvelle: %s: %s\n", scene.name.c_str(), asset->error.c_str());
    asset->error = ReportText(asset->error, scene, options.given.outDir);
  }
  for (std::string& warning : asset->warnings)
    warning = ReportText(warning, scene, options.given.outDir);
  const std::string record = options.given.outDir + "/" + scene.folder + "/" + ASSET_RECORD_NAME;
  std::error_code ec;
  fs::create_directories(fs::path(record).parent_path(), ec);
  std::string error;
  if (!WriteAssetJson(*asset, record, &error) ||
      (!options.depfile.empty() && !WriteDepfile(options.depfile, record, sources, &error))) {
    std::fprintf(stderr, "orvelle: %s\n", error.c_str());
    return false;
  }
  if (asset->error.empty()) {
    std::printf("wrote %s/ (%zu %s)\n", (options.given.outDir + "/" + scene.folder).c_str(),
                asset->parts.size(), asset->parts.size() == 1 ? "part" : "parts");
  }
  return true;
}

// report.json and index.html of report in outDir; the batch's outcome.
Outcome WriteReport(const BatchReport& report, const std::string& outDir) {
  std::string error;
  const std::string json = outDir + "/report.json", page = outDir + "/index.html";
  if (!WriteReportJson(report, json, &error) || !WriteReportPage(report, page, &error))
    return {kExitUsage, error};
  std::printf("wrote %s\nwrote %s\n", json.c_str(), page.c_str());
  size_t failed = 0;
  for (const ReportAsset& asset : report.assets) failed += asset.error.empty() ? 0 : 1;
  if (failed == 0) return {};
  return {kExitSomeFailed, std::to_string(failed) + " of " + std::to_string(report.assets.size()) +
                               " scenes failed (see " + json + ")"};
}

// The records of an earlier run gathered into the report, in the order of the scenes.
Outcome GatherReport(const BatchOptions& options, const std::vector<BatchScene>& scenes) {
  BatchReport report;
  for (const BatchScene& scene : scenes) {
    ReportAsset asset;
    std::string error;
    const std::string record = options.given.outDir + "/" + scene.folder + "/" + ASSET_RECORD_NAME;
    const bool read = ReadAssetJson(record, &asset, &error);
    if (!read || asset.scene != scene.name || asset.folder != scene.folder) {
      // A record left by a batch of other inputs is not this scene's.
      if (read) error = record + " is the record of " + asset.scene + " in " + asset.folder;
      asset = ReportAsset{};
      asset.scene = scene.name;
      asset.folder = scene.folder;
      asset.error = "not converted: " + ReportText(error, scene, options.given.outDir);
    }
    report.assets.push_back(std::move(asset));
  }
  return WriteReport(report, options.given.outDir);
}

// outcome, once what the batch wrote below outDir is on the disk (one sync of its file system for
// the whole batch); a failed sync fails the batch.
Outcome SyncOutputs(Outcome outcome, const std::string& outDir) {
  if (const int error = SyncFolderFileSystem(outDir); error != 0) {
    outcome.status = kExitUsage;
    outcome.message =
        "batch: what was written to " + outDir + " may not be on the disk: " + std::strerror(error);
  }
  return outcome;
}

// This program as the commands of a Ninja or jobs file name it.
std::string ThisProgram() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("orvelle") : self.string();
}

Outcome RunBatch(BatchOptions options, const GlobalOptions& global) {
  options.given.inputs.insert(options.given.inputs.end(), global.names.begin(), global.names.end());
  options.verbose = options.verbose || global.verbose;
  // "out/" and "out" are one folder, and its files' paths are written alike.
  std::string& outDir = options.given.outDir;
  while (outDir.size() > 1 && outDir.back() == '/') outDir.pop_back();
  if (options.given.inputs.empty()) return {kExitUsage, "batch: give the scene files and folders"};
  const bool planOnly = !options.ninjaPath.empty() || !options.jobsPath.empty();
  if (options.noReport && options.reportOnly)
    return {kExitUsage, "batch: --no-report and --report-only exclude each other"};
  if (planOnly && (options.noReport || options.reportOnly))
    return {kExitUsage, "batch: --ninja and --jobs write the commands; they run nothing"};
  if (!options.depfile.empty() && !options.noReport)
    return {kExitUsage, "batch: --depfile goes with --no-report (a Ninja file's scene command)"};
  std::vector<BatchScene> scenes;
  if (Outcome o = FindBatchScenes(options.given, &scenes); o.status != kExitDone) return o;
  if (planOnly) {
    const std::string program = options.program.empty() ? ThisProgram() : options.program;
    std::string error;
    for (const auto& [path, write] : {std::pair{options.ninjaPath, &WriteNinjaFile},
                                      std::pair{options.jobsPath, &WriteJobsFile}}) {
      if (path.empty()) continue;
      if (!write(path, program, options.given, scenes, options.outputs, &error))
        return {kExitUsage, error};
      std::printf("wrote %s\n", path.c_str());
    }
    return {};
  }
  std::error_code ec;
  fs::create_directories(options.given.outDir, ec);
  if (!fs::is_directory(options.given.outDir, ec))
    return {kExitUsage, "batch: " + options.given.outDir + ": cannot be made a folder"};
  // Every file of the batch is synced at once at its end, not one by one as it is replaced.
  sim::SetSyncEachFile(false);
  struct SyncEachFileAgain {
    ~SyncEachFileAgain() { sim::SetSyncEachFile(true); }
  } again;
  if (options.reportOnly) return SyncOutputs(GatherReport(options, scenes), options.given.outDir);
  sim::SetWorkThreads(options.threads);
  PreviewRenderer renderer;
  options.renderer = &renderer;
  BatchReport report;
  bool recorded = true;
  const bool lines = !options.verbose && !Quiet() && IsTerminal(stderr);
  for (size_t i = 0; i < scenes.size(); ++i) {
    if (lines)
      std::fprintf(stderr, "orvelle: scene %zu of %zu: %s\n", i + 1, scenes.size(),
                   scenes[i].name.c_str());
    ReportAsset asset;
    recorded = RunScene(scenes[i], options, &asset) && recorded;
    report.assets.push_back(std::move(asset));
  }
  if (options.noReport)
    return SyncOutputs({recorded ? kExitDone : kExitUsage, ""}, options.given.outDir);
  Outcome outcome = WriteReport(report, options.given.outDir);
  if (!recorded && outcome.status == kExitDone) outcome.status = kExitUsage;
  return SyncOutputs(outcome, options.given.outDir);
}

}  // namespace

Verb DeclareBatchVerb(CLI::App& app, const GlobalOptions& global) {
  auto o = std::make_shared<BatchOptions>();
  CLI::App* batch = app.add_subcommand(
      "batch",
      "convert every scene file under folders: each top-most node to QLN, and glTF, a "
      "picture and VUE if asked, with a report");
  batch->add_option("IN", o->given.inputs,
                    "scene files and folders (searched below for scene files); a name that "
                    "begins with - goes after --");
  batch
      ->add_option("-o,--output", o->given.outDir,
                   "the output folder (made when missing): a folder per scene, report.json and "
                   "index.html")
      ->type_name("OUTDIR")
      ->required();
  batch->add_flag("--gltf", o->outputs.gltf, "the parts of each scene joined in one glTF binary");
  batch->add_flag("--preview", o->outputs.preview, "a PNG picture of each scene's parts together");
  batch->add_flag("--vue", o->outputs.vue,
                  "the VUE file of each scene's moving nodes over its animation (as vue --all)");
  batch
      ->add_option("--ninja", o->ninjaPath,
                   "write a Ninja file that runs the batch (a scene an edge), not run it")
      ->type_name("FILE");
  batch
      ->add_option("--jobs", o->jobsPath,
                   "write the batch's commands, one a line (the report's last), not run them")
      ->type_name("FILE");
  batch
      ->add_option("--program", o->program,
                   "the command that --ninja and --jobs name (default: this program's path)")
      ->type_name("CMD");
  batch
      ->add_option("--root", o->given.root,
                   "scene files given are named by their path below DIR, as if found in it")
      ->type_name("DIR");
  batch
      ->add_option("--folder", o->given.folder,
                   "the output folder of the one scene file given, below OUTDIR")
      ->type_name("PATH");
  batch->add_flag("--no-report", o->noReport,
                  "write the scenes' folders and records (asset.json) only, not the report");
  batch->add_flag("--report-only", o->reportOnly,
                  "gather the records that runs with --no-report wrote into the report; convert "
                  "nothing");
  batch
      ->add_option(
          "--depfile", o->depfile,
          "with --no-report: a depfile of the record, listing the files read besides the scene")
      ->type_name("FILE");
  batch->add_option("--threads", o->threads, "work threads, 1 to 1024 (default: one per core)")
      ->check(CLI::Range(1, 1024));
  batch->footer(
      "Each scene's outputs go in OUTDIR/PATH/, PATH being its path below its input folder (a "
      "file given: its name), NAME_2 where one came before. Exit status 1 when a scene "
      "failed (the others are written).\n\nExamples:\n  orvelle batch models/ -o out/ --gltf "
      "--preview\n  orvelle batch models/ -o out/ --ninja batch.ninja && ninja -f batch.ninja\n  "
      "orvelle batch models/ -o out/ --jobs jobs.txt");
  return {batch, [o, &global] { return RunBatch(*o, global); }};
}
