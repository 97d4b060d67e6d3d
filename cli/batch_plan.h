#pragma once
// What `orvelle batch` converts and where: the scene files under its inputs, each with the folder
// of its outputs, and the same batch written as a Ninja file or as a list of shell commands for
// other runners (one command a scene, then the one that gathers the report).

#include <string>
#include <vector>

#include "cli/exit_status.h"

struct BatchScene {
  std::string path;    // the scene file, as found under its input (or given)
  std::string name;    // its path below its input folder with "/" (a file given: its own name,
                       // or its path below --root)
  std::string root;    // the input folder it was found in; empty for a file given
  std::string folder;  // the folder of its outputs below OUTDIR, with "/"
};

struct BatchInputs {
  std::vector<std::string> inputs;  // files and folders, in the order given
  std::string outDir;               // never searched, when it lies inside an input folder
  std::string root;                 // --root: files given are named by their path below it
  std::string folder;               // --folder: the one scene's output folder (one file only)
};

// Every scene file of inputs: each file given, and the files below each folder (searched
// recursively, by extension: IsSceneFile) sorted by their path below it, byte by byte; inputs
// in the order given. Each scene's folder is its name, unless an earlier one took it (letter
// case ignored, as Windows and macOS folders do; report.json and index.html are the report's):
// then NAME_2, NAME_3, ... kExitUsage for an input that is missing or a file that is no scene.
Outcome FindBatchScenes(const BatchInputs& given, std::vector<BatchScene>* scenes);

// The options of a batch that its scene commands pass on: --gltf, --preview, --vue.
struct BatchOutputs {
  bool gltf = false;
  bool preview = false;
  bool vue = false;
};

// text quoted for a POSIX shell: as it is when it holds only characters no shell reads
// specially, else in single quotes (a ' within as '\'').
std::string ShellQuoted(const std::string& text);

// A path as a Ninja file's build line takes it: "$" as "$$", " " as "$ ", ":" as "$:", "|" by
// the variable $bar (Ninja has no escape for it).
std::string NinjaPath(const std::string& path);

// A path as a depfile (Makefile rule) lists it: " " as "\ ", "#" as "\#", "$" as "$$"; empty
// for a path that Ninja's depfile reader would split (a quote, a backslash, "&", "|", ...).
std::string DepfilePath(const std::string& path);

// The command lines of the batch (argv of each): one per scene that converts it alone into
// outDir (--no-report), each scene's record (asset.json) its own; then the command that gathers
// the records into report.json and index.html (--report-only). program is the command to run.
std::vector<std::vector<std::string>> SceneCommands(const std::string& program,
                                                    const BatchInputs& given,
                                                    const std::vector<BatchScene>& scenes,
                                                    const BatchOutputs& outputs, bool depfiles);
std::vector<std::string> ReportCommand(const std::string& program, const BatchInputs& given,
                                       const BatchOutputs& outputs);

// The Ninja file of the batch: an edge per scene (its record asset.json the output, the scene
// file the input, the textures it used from its depfile), and one that gathers the report from
// the records. Paths made absolute first. false with *error when it cannot be written, or when
// a path holds a newline (no Ninja file nor line of commands can).
bool WriteNinjaFile(const std::string& path, const std::string& program, const BatchInputs& given,
                    const std::vector<BatchScene>& scenes, const BatchOutputs& outputs,
                    std::string* error);
// The same commands, one a line, shell-quoted: every scene's first, in any order or side by side;
// the report's last, once they have all ended.
bool WriteJobsFile(const std::string& path, const std::string& program, const BatchInputs& given,
                   const std::vector<BatchScene>& scenes, const BatchOutputs& outputs,
                   std::string* error);
