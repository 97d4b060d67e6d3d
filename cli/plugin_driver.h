#pragma once
// The road through the plug-in, as the host and a user take it: the module loaded through its
// exports, the utility opened from its class descriptor, the panel's spinners set and a button
// pressed, nodes clicked in the viewport, the pick mode ended, the save dialog answered. Whatever
// the plug-in writes, it writes through this road.

#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "host/sim/scene.h"

// Why the pick filter refuses node, in words: the filter's own judgement, with what the object
// is where it is not geometric. Empty when the filter's rule accepts it. node is borrowed.
std::string PickRefusalReason(INode* node);

// "SCENE: node "NAME" cannot be picked: ..." with PickRefusalReason (or, where the filter's rule
// accepts node, that the pick mode did not take it).
std::string PickRefusedMessage(const std::string& sceneName, INode* node);

// The plug-in module of the running program: Orvelle.dlu beside it, or in ../lib/orvelle as
// installed (host/sim/program_modules.h).
std::string ModulePathNextToProgram();

struct ExportRequest {
  std::string modulePath;              // the plug-in module to load
  sim::Scene* scene = nullptr;         // borrowed, loaded whole
  std::string sceneName;               // stands for the scene in messages
  std::string scenePath;               // the scene file (never written over); empty: none
  std::vector<std::string> nodeNames;  // QLN: the one node to pick; VUE: the nodes, in pick order
                                       // (as NODE arguments name them: NamedNode)
  std::vector<sim::Node*> nodes;       // the nodes themselves, borrowed; non-empty: nodeNames
                                       // is not looked at
  std::string outPath;                 // the answer to the save dialog
  int startFrame = 0, endFrame = 0, nthFrames = 1;  // VUE spinners
  bool verbose = false;             // copy the debugger output to standard error as it is sent
  double* exportSeconds = nullptr;  // when non-null, set to the seconds the plug-in's export ran
                                    // (the pick that runs it, to its return); borrowed
};

// The request of a verb that exports nodes of scene, loaded from the file scenePath, to outPath:
// through the module next to the program, the scene named by its file in messages.
ExportRequest SceneExportRequest(sim::Scene* scene, const std::string& scenePath,
                                 const std::vector<std::string>& nodes, const std::string& outPath,
                                 bool verbose);

// The output path of an export against what may be written, before the scene is read: kExitUsage
// for a path the save dialog does not take, or one where no file may be written (a folder, a
// device, a link that leads to no file) once the dialog has added defaultExtension (null: none)
// to a name typed without one.
Outcome CheckExportOutput(const std::string& outPath, const char* defaultExtension);

// The QLN export of nodeNames[0] and everything below it. kExitDone when the file was written
// (Outcome::written names it: the output path, with the save dialog's default extension when it
// had none);
// kExitRefused with the plug-in's message boxes ("title: text", one a line) when it refused;
// kExitUsage for a node that is not there or cannot be picked, or an output path that is the
// scene file or something other than a regular file, with the reason.
Outcome RunQlnExport(const ExportRequest& request);

// The VUE frame values against what the panel's spinners hold: kExitDone, or kExitUsage naming
// the option and its range.
Outcome CheckVueFrames(int startFrame, int endFrame, int nthFrames);

// The VUE export of nodeNames over the frame range; results as for RunQlnExport. Frame values
// that the panel's spinners cannot hold are a usage error.
Outcome RunVueExport(const ExportRequest& request);
