/*
 * Runs one export by working the plug-in as a user would: load the module, open its utility, press
 * the button, click nodes, answer the save dialog. RunQlnExport and RunVueExport settle nodes and
 * path before a Session does any work, and a step whose status is not kExitDone ends the run.
 * Dialog records, queued answers and debug output live outside the Session, so OpenUtility clears
 * leftovers and Result reads what this run left. QLN exports inside the click, VUE when the pick
 * mode ends, which decides when the answer must be queued.
 */
#include "cli/plugin_driver.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/replace_target.h"
#include "cli/node_path.h"
#include "cli/progress.h"
#include "host/sim/debug_output.h"
#include "host/sim/dialogs.h"
#include "host/sim/host_app.h"
#include "host/sim/program_modules.h"
#include "paramfile/ascii_text.h"
#include "resources/resource.h"
#include "shell/pick_rule.h"

namespace {

// The panel's spinner limits.
constexpr int kFrameMin = 0, kFrameMax = 25000, kNthMin = 1, kNthMax = 50;
// The save dialog's path buffer holds 256 characters with the NUL.
constexpr size_t kLongestPath = 255;

// The host and the module it loaded; the host lets go of the module's objects first.
struct Session {
  std::unique_ptr<sim::PluginModule> module;
  std::unique_ptr<sim::HostApp> host;
  ~Session() {
    // Implicit destruction would give the same order, as host is declared last; the explicit
    // resets keep it if the fields are rearranged.
    host.reset();
    module.reset();
  }
};

// Debugger output to standard error, or progress on a terminal, while an export runs.
class Watch {
 public:
  // Verbose output takes precedence over progress, so the two never share the terminal. Without
  // verbose and without a progress terminal, the object does nothing.
  Watch(bool verbose, int nodeCount, int frameCount) : verbose_(verbose) {
    if (verbose) {
      sim::SetDebugEcho(stderr);
    } else if (std::FILE* terminal = ProgressTerminal()) {
      progress_.emplace(terminal, nodeCount, frameCount);
    }
  }
  ~Watch() {
    // The echo is set outside this object, so it would outlast the export if it were not turned
    // off here.
    if (verbose_) sim::SetDebugEcho(nullptr);
  }

 private:
  bool verbose_;
  std::optional<ExportProgress> progress_;
};

// Nodes given as pointers win over names, which are then not looked at. Names resolve in order and
// the first unknown one ends the search; a name given twice yields its node twice. A request with
// neither succeeds with an empty list, so a caller that needs a node must count them.
Outcome FindNodes(const ExportRequest& request, std::vector<sim::Node*>* nodes) {
  if (!request.nodes.empty()) {
    *nodes = request.nodes;
    return {};
  }
  for (const std::string& name : request.nodeNames) {
    sim::Node* node = NamedNode(*request.scene, name);
    if (!node) return {kExitUsage, NoSuchNode(*request.scene, request.sceneName, name)};
    nodes->push_back(node);
  }
  return {};
}

Outcome CheckOutPath(const std::string& path) {
  if (path.empty()) return {kExitUsage, "the output path is empty"};
  // A path of 255 bytes still fits with its NUL; one of 256 is refused here, before the plug-in is
  // involved.
  if (path.size() > kLongestPath) {
    return {kExitUsage, "the output path is " + std::to_string(path.size()) +
                            " characters long; the save dialog takes at most " +
                            std::to_string(kLongestPath)};
  }
  if (path.find('\0') != std::string::npos)
    return {kExitUsage, "the output path holds a NUL character"};
  return {};
}

// The records are cleared first so that Result cannot take an earlier run's message box or save
// dialog for this one's. Whatever was loaded before a failure stays in session, whose destructor
// releases it.
Outcome OpenUtility(const ExportRequest& request, Session& session) {
  sim::ResetDialogs();
  sim::ClearDebugMessages();
  std::string error;
  session.module = sim::PluginModule::Load(request.modulePath, &error);
  if (!session.module) return {kExitRefused, "cannot load the plug-in module: " + error};
  session.host = std::make_unique<sim::HostApp>(request.scene);
  ClassDesc* descriptor = session.module->LibClassDesc(0);
  if (!descriptor) return {kExitRefused, "the plug-in module has no class descriptor"};
  if (!session.host->OpenUtility(descriptor)) {
    return {kExitRefused, "the plug-in's utility did not open"};
  }
  if (session.host->RollupPages().empty())
    return {kExitRefused, "the plug-in's utility added no page"};
  return {};
}

Outcome PressExportButton(Session& session, int controlId) {
  session.host->PressButton(controlId);
  // The pick mode is what receives the node clicks that follow, so its absence ends the run here.
  if (!session.host->ActivePickMode())
    return {kExitRefused, "the export button started no pick mode"};
  return {};
}

std::string PickRefused(const ExportRequest& request, INode* node) {
  return PickRefusedMessage(request.sceneName, node);
}

// Why the path the save dialog is about to hand back must not be written, or "": the save
// dialog asks nothing before replacing a file, so the user's answer is looked at here.
std::string OutputRefusal(const std::string& path, const std::string& scene) {
  namespace fs = std::filesystem;
  if (std::string refusal = OutputPathRefusal(path); !refusal.empty()) return refusal;
  std::error_code ec;
  // equivalent compares the files themselves, so another spelling of the path or a link to the
  // scene is caught too. The exists test comes first because an output that is not there yet
  // cannot be the scene.
  if (!scene.empty() && fs::exists(path, ec) && fs::equivalent(path, scene, ec) && !ec)
    return path + ": is the scene file itself; it would be overwritten";
  return {};
}

// Answers the next save dialog with the request's output path, as the user would type it.
void AnswerSaveDialog(const ExportRequest& request) {
  // The scene path is captured by value, as the check stays installed after this function returns;
  // Result removes it, or the caller on a path that skips Result.
  sim::SetSaveDialogCheck(
      [scene = request.scenePath](const std::string& path) { return OutputRefusal(path, scene); });
  sim::QueueSaveDialogAnswer(request.outPath);
}

// What the run came to: the message boxes the plug-in showed, or the file it wrote.
Outcome Result(Session& session) {
  session.host->CloseUtility();
  sim::SetSaveDialogCheck(nullptr);
  const auto& boxes = sim::MessageBoxes();
  // A message box outranks the save dialog: once one was shown the run counts as refused, even if
  // a path was answered. The final true marks the text as the plug-in's own, which the command
  // line prints without its "orvelle: " prefix.
  if (!boxes.empty()) {
    std::string message;
    for (const sim::MessageBoxCall& box : boxes) {
      if (!message.empty()) message += "\n";
      message += box.title + ": " + box.text;
    }
    return {kExitRefused, message, true};
  }
  const auto& calls = sim::SaveDialogCalls();
  if (calls.empty()) return {kExitRefused, "the plug-in asked for no file; nothing was written"};
  // The last dialog decides when there were several. Its failure and refusal are tested before
  // answered, so that the user gets the specific reason rather than the general one.
  if (calls.back().failed) {
    return {kExitUsage, "the plug-in's save dialog could not take the output path"};
  }
  if (!calls.back().refusal.empty()) return {kExitUsage, calls.back().refusal};
  if (!calls.back().answered)
    return {kExitRefused, "the save dialog was not answered; nothing was written"};
  Outcome done;
  done.written = calls.back().answer;
  return done;
}

// Counts root and everything below it, as the total for the progress display. An explicit stack
// keeps deep hierarchies off the call stack, and the visiting order does not matter to a count.
int CountNodes(sim::Node* root) {
  int count = 0;
  std::vector<sim::Node*> pending{root};
  while (!pending.empty()) {
    sim::Node* node = pending.back();
    pending.pop_back();
    ++count;
    pending.insert(pending.end(), node->Children().begin(), node->Children().end());
  }
  return count;
}

Outcome CheckSpinner(int value, int lo, int hi, const char* option, const char* spinner) {
  // Both limits are inclusive: an Nth Frames value of 50 passes and 51 does not.
  if (value >= lo && value <= hi) return {};
  return {kExitUsage, std::string(option) + " " + std::to_string(value) + " is outside what the " +
                          spinner + " spinner holds (" + std::to_string(lo) + " to " +
                          std::to_string(hi) + ")"};
}

}  // namespace

std::string PickRefusalReason(INode* node) {
  switch (JudgePickNode(node)) {
    case PICK_ACCEPTED:
      return std::string();
    case PICK_NO_OBJECT:
      return "it has no object";
    case PICK_NOT_RENDERABLE:
      return "its geometric object does not render";
    case PICK_NOT_GEOMETRIC:
      break;
  }
  // Just the not-geometric verdict gets this far. The verdict for a node without an object has
  // returned above, so obj can be dereferenced.
  switch (node->EvalWorldState(0, TRUE).obj->SuperClassID()) {
    case CAMERA_CLASS_ID:
      return "it is a camera";
    case LIGHT_CLASS_ID:
      return "it is a light";
    case HELPER_CLASS_ID:
      return "it is a helper (dummy)";
    case SHAPE_CLASS_ID:
      return "it is a shape";
    default:
      return "its object is not geometric";
  }
}

std::string PickRefusedMessage(const std::string& sceneName, INode* node) {
  std::string reason = PickRefusalReason(node);
  // An empty reason means that the pick rule accepts the node although the click on it was
  // refused.
  if (reason.empty()) reason = "the pick mode did not take it";
  return sceneName + ": node " + Quoted(node->GetName()) +
         " cannot be picked: only nodes whose object is geometric and renders can be (" + reason +
         ")";
}

std::string ModulePathNextToProgram() { return sim::ProgramModulePath("Orvelle.dlu"); }

ExportRequest SceneExportRequest(sim::Scene* scene, const std::string& scenePath,
                                 const std::vector<std::string>& nodes, const std::string& outPath,
                                 bool verbose) {
  ExportRequest request;
  request.modulePath = ModulePathNextToProgram();
  request.scene = scene;
  // The same path serves two purposes: sceneName appears in messages, while scenePath is what the
  // output is compared with to protect the scene file.
  request.sceneName = scenePath;
  request.scenePath = scenePath;
  request.nodeNames = nodes;
  request.outPath = outPath;
  request.verbose = verbose;
  return request;
}

// Tests an output path without loading the module, so a caller can refuse it early. It does not
// compare the path with the scene file; that happens when the save dialog is answered.
Outcome CheckExportOutput(const std::string& outPath, const char* defaultExtension) {
  if (Outcome o = CheckOutPath(outPath); o.status != kExitDone) return o;
  // The refusal is asked about the name as the dialog would complete it, since a path typed
  // without an extension is not the one that gets written.
  const std::string refusal =
      OutputPathRefusal(sim::SavePathWithDefaultExtension(outPath, defaultExtension));
  if (!refusal.empty()) return {kExitUsage, refusal};
  return {};
}

Outcome RunQlnExport(const ExportRequest& request) {
  std::vector<sim::Node*> nodes;
  if (Outcome o = FindNodes(request, &nodes); o.status != kExitDone) return o;
  // This catches an empty list as well as several nodes.
  if (nodes.size() != 1) return {kExitUsage, "the QLN export takes exactly one node"};
  if (Outcome o = CheckOutPath(request.outPath); o.status != kExitDone) return o;
  Session session;
  if (Outcome o = OpenUtility(request, session); o.status != kExitDone) return o;
  if (Outcome o = PressExportButton(session, IDC_EXPORT_QLN); o.status != kExitDone) return o;
  // The export runs inside the pick, so the dialog's answer must be ready before the click.
  AnswerSaveDialog(request);
  bool picked;
  {
    // The inner block ends the echo or the progress display before any result is worded. The time
    // measured covers the click alone, and so the whole export, but not loading the module.
    Watch watch(request.verbose, CountNodes(nodes[0]), 0);
    const auto start = std::chrono::steady_clock::now();
    picked = session.host->ClickNode(nodes[0]);
    if (request.exportSeconds) {
      *request.exportSeconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }
  if (!picked) {
    // Result is not reached on this path, so its cleanup is done by hand. The queued answer goes
    // before the pick mode is cleared, so that it cannot serve a later dialog.
    sim::ResetDialogs();
    sim::SetSaveDialogCheck(nullptr);
    session.host->ClearPickMode();
    return {kExitUsage, PickRefused(request, nodes[0])};
  }
  return Result(session);
}

Outcome CheckVueFrames(int startFrame, int endFrame, int nthFrames) {
  if (Outcome o = CheckSpinner(startFrame, kFrameMin, kFrameMax, "--start", "Start Frame");
      o.status != kExitDone) {
    return o;
  }
  if (Outcome o = CheckSpinner(endFrame, kFrameMin, kFrameMax, "--end", "End Frame");
      o.status != kExitDone) {
    return o;
  }
  return CheckSpinner(nthFrames, kNthMin, kNthMax, "--step", "Nth Frames");
}

Outcome RunVueExport(const ExportRequest& request) {
  // The spinner limits are tested before nodes are looked up or the module is loaded. A start
  // after the end is not refused here.
  if (Outcome o = CheckVueFrames(request.startFrame, request.endFrame, request.nthFrames);
      o.status != kExitDone) {
    return o;
  }
  std::vector<sim::Node*> nodes;
  if (Outcome o = FindNodes(request, &nodes); o.status != kExitDone) return o;
  if (Outcome o = CheckOutPath(request.outPath); o.status != kExitDone) return o;
  Session session;
  if (Outcome o = OpenUtility(request, session); o.status != kExitDone) return o;
  const struct {
    int id;
    int value;
    const char* name;
  } spinners[] = {{IDC_START_SPIN, request.startFrame, "Start Frame"},
                  {IDC_END_SPIN, request.endFrame, "End Frame"},
                  {IDC_NTH_SPIN, request.nthFrames, "Nth Frames"}};
  for (const auto& s : spinners) {
    // SetSpinner returns the value the spinner now holds, so a value that was clamped or ignored
    // shows up as a difference instead of exporting other frames.
    if (session.host->SetSpinner(s.id, s.value) != s.value) {
      return {kExitRefused,
              std::string("the ") + s.name + " spinner did not take " + std::to_string(s.value)};
    }
  }
  if (Outcome o = PressExportButton(session, IDC_EXPORT_VUE); o.status != kExitDone) return o;
  // Integer division drops the incomplete last step: frames 0 to 100 by 30 give 100 / 30 + 1 = 4,
  // namely 0, 30, 60 and 90. A start after the end counts as 0 frames.
  const int frames = request.startFrame <= request.endFrame
                         ? (request.endFrame - request.startFrame) / request.nthFrames + 1
                         : 0;
  // Declared at function level, so it covers the clicks as well as the export that the right click
  // starts.
  Watch watch(request.verbose, 0, frames);
  for (sim::Node* node : nodes) {
    if (!session.host->ClickNode(node)) {
      // Ending the pick hands the nodes so far to the export, whose dialog finds no answer and
      // cancels: nothing is written.
      sim::ResetDialogs();
      // No save dialog check has been installed yet at this point, so there is none to remove.
      session.host->ClearPickMode();
      return {kExitUsage, PickRefused(request, node)};
    }
  }
  // The export runs when the pick mode ends.
  AnswerSaveDialog(request);
  session.host->RightClickViewport();
  // A pick mode that outlives the right click is ended here, before Result closes the utility.
  if (session.host->ActivePickMode()) session.host->ClearPickMode();
  return Result(session);
}
