/*
 * Turns the files and folders given to a batch into a list of scenes, each with an output folder
 * of its own, and that list into command lines, a Ninja file or a list of shell commands.
 * FindBatchScenes comes first, since the other steps read the names, roots and folders it sets.
 * Both writers make the input, scene and output paths absolute, refuse line breaks, and then take
 * their commands from SceneCommands and ReportCommand, so both kinds of file run the same
 * conversions. A scene command, run alone, has to arrive at the name and folder that the whole
 * batch chose, because gathering the report compares both with the record.
 */
#include "cli/batch_plan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "base/output_file.h"
#include "cli/scene_parts.h"
#include "paramfile/ascii_text.h"
#include "report/report_json.h"

namespace fs = std::filesystem;

namespace {

// path as an absolute one without "." and "..", and without a "/" at its end.
std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  std::string absolute = fs::absolute(path, ec).lexically_normal().string();
  // On an error the path stays as given, so callers get a usable string rather than an empty one.
  // Normalizing keeps a final "/" ("out/" stays "out/"), which the loop below strips; the size
  // test leaves the root "/" itself alone.
  if (ec) absolute = path;
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  return absolute;
}

// Compares the folders on the disk, not their spelling, so "out" and "./models/../out" match. An
// output folder that does not exist yet makes equivalent report an error, which counts as not the
// same.
bool SameFolder(const fs::path& a, const std::string& b) {
  std::error_code ec;
  return !b.empty() && fs::equivalent(a, b, ec) && !ec;
}

// The scene files below folder, by their path below it, sorted; the output folder left out.
std::vector<BatchScene> ScenesBelow(const std::string& folder, const std::string& outDir) {
  std::vector<BatchScene> found;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) {
      // Only the descent is stopped: the walk goes on with the folder's siblings. Without this,
      // scene files lying in the output folder would become inputs of the next run.
      if (SameFolder(it->path(), outDir)) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(ec) || !IsSceneFile(it->path().string())) continue;
    BatchScene scene;
    scene.path = it->path().string();
    scene.name = it->path().lexically_relative(folder).generic_string();
    scene.root = folder;
    found.push_back(std::move(scene));
  }
  // A directory walk has no fixed order. Sorting gives the scenes the same order in each run over
  // the same files, and with it the same numbered folders below, which a later --report-only run
  // must work out again.
  std::sort(found.begin(), found.end(),
            [](const BatchScene& a, const BatchScene& b) { return a.name < b.name; });
  return found;
}

}  // namespace

Outcome FindBatchScenes(const BatchInputs& given, std::vector<BatchScene>* scenes) {
  scenes->clear();
  if (!given.folder.empty() && given.inputs.size() != 1)
    return {kExitUsage, "batch: --folder names the output folder of one scene file"};
  for (const std::string& input : given.inputs) {
    std::error_code ec;
    // A missing path is no directory either, so it falls through to the exists test and gets its
    // own message.
    if (fs::is_directory(input, ec)) {
      if (!given.folder.empty())
        return {kExitUsage, "batch: --folder names the output folder of one scene file"};
      std::vector<BatchScene> below = ScenesBelow(input, given.outDir);
      // Nothing removes duplicates: a file reached through two inputs is listed twice, and the
      // second gets a numbered folder.
      scenes->insert(scenes->end(), below.begin(), below.end());
      continue;
    }
    if (!fs::exists(input, ec)) return {kExitUsage, "batch: " + input + ": no such file or folder"};
    if (!IsSceneFile(input)) return {kExitUsage, "batch: " + input + ": not a scene file"};
    BatchScene scene;
    scene.path = input;
    scene.name = fs::path(input).filename().generic_string();
    if (!given.root.empty()) {
      const std::string relative = fs::path(AbsolutePath(input))
                                       .lexically_relative(AbsolutePath(given.root))
                                       .generic_string();
      // The comparison is of the path text, with links not resolved. Below root /a/c, the file
      // /a/c/d/x gets the name "d/x", while /a/b/x gives "../b/x" and is refused: as a folder name
      // it would lead out of the output folder.
      if (relative.empty() || relative == "." || relative.rfind("..", 0) == 0)
        return {kExitUsage, "batch: " + input + ": not below --root " + given.root};
      scene.name = relative;
      scene.root = given.root;
    }
    scenes->push_back(std::move(scene));
  }
  // The report's files are taken first; then each scene its folder, the first one found first.
  std::set<std::string> taken = {"report.json", "index.html"};
  for (BatchScene& scene : *scenes) {
    const std::string base = given.folder.empty() ? scene.name : given.folder;
    scene.folder = base;
    // The insert both tests a name and reserves it, so the loop ends with a folder that no other
    // scene can take. Scenes named "x", "X" and "x" get "x", "X_2" and "x_3": the third finds "x"
    // and then "x_2" taken. A --folder value goes through the same test.
    for (int n = 2; !taken.insert(LowerAscii(scene.folder)).second; ++n)
      scene.folder = base + "_" + std::to_string(n);
  }
  return {};
}

std::string ShellQuoted(const std::string& text) {
  // Empty text is not plain: it must become '' or the shell would drop the argument.
  const bool plain = !text.empty() && text.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789_-+=./,:@%") == std::string::npos;
  if (plain) return text;
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so the quoting is closed, an escaped
  // quote added and the quoting opened again: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string NinjaPath(const std::string& path) {
  std::string out;
  for (const char c : path) {
    switch (c) {
      case '$':
        out += "$$";
        break;
      case ' ':
        out += "$ ";
        break;
      case ':':
        out += "$:";
        break;
      case '|':
        // Works only in a file that defines bar before its build lines, as WriteNinjaFile does.
        out += "${bar}";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string DepfilePath(const std::string& path) {
  // What Ninja's depfile reader takes as it is; the rest it would split a path at.
  static const std::string plain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+,/_:.~(){}%=@[]!-";
  std::string out;
  for (const char c : path) {
    if (c == ' ') {
      out += "\\ ";
    } else if (c == '#') {
      out += "\\#";
    } else if (c == '$') {
      out += "$$";
    } else if (plain.find(c) != std::string::npos || static_cast<unsigned char>(c) >= 0x80) {
      // Bytes from 0x80 up pass unchanged, which keeps UTF-8 names whole.
      out += c;
    } else {
      // One unlisted character gives up the whole path. WriteDepfile then leaves that source out,
      // so a change to it does not make Ninja rerun the scene.
      return {};
    }
  }
  return out;
}

namespace {

void AddOutputs(const BatchOutputs& outputs, std::vector<std::string>* command) {
  if (outputs.gltf) command->push_back("--gltf");
  if (outputs.preview) command->push_back("--preview");
  if (outputs.vue) command->push_back("--vue");
}

// given with every path absolute, so that the commands run from any folder.
BatchInputs Absolute(const BatchInputs& given) {
  BatchInputs absolute = given;
  for (std::string& input : absolute.inputs) input = AbsolutePath(input);
  absolute.outDir = AbsolutePath(given.outDir);
  // An empty root means that --root was not given and has to stay empty. The folder member is not
  // touched, as it is relative to outDir.
  if (!given.root.empty()) absolute.root = AbsolutePath(given.root);
  return absolute;
}

std::string CommandLine(const std::vector<std::string>& command, bool forNinja) {
  std::string line;
  for (const std::string& word : command) {
    if (!line.empty()) line += ' ';
    line += ShellQuoted(word);
  }
  if (!forNinja) return line;
  std::string escaped;
  // The shell quoting comes first and the Ninja escape around it, since Ninja undoes its layer
  // before the shell sees the line: a$b becomes 'a$b', then 'a$$b'.
  for (const char c : line) escaped += c == '$' ? std::string("$$") : std::string(1, c);
  return escaped;
}

// Must build the same path as RunScene, which writes the record, and GatherReport, which reads it;
// Ninja also tracks this path as the edge's output.
std::string RecordPath(const std::string& outDir, const BatchScene& scene) {
  return outDir + "/" + scene.folder + "/" + ASSET_RECORD_NAME;
}

bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

// Refuses what no line of a Ninja file or of commands can hold.
bool CheckLines(const BatchInputs& given, const std::vector<BatchScene>& scenes,
                std::string* error) {
  std::vector<std::string> texts = given.inputs;
  texts.insert(texts.end(), {given.outDir, given.root});
  // Scene names need no test of their own, being part of the scene's path.
  for (const BatchScene& scene : scenes) texts.insert(texts.end(), {scene.path, scene.folder});
  for (const std::string& text : texts) {
    if (HasLineBreak(text)) {
      *error = "a path holds a line break, which no line of commands can hold: " + text;
      return false;
    }
  }
  return true;
}

// found with every path absolute, as the files that run anywhere name them.
std::vector<BatchScene> AbsoluteScenes(const std::vector<BatchScene>& found) {
  std::vector<BatchScene> scenes = found;
  for (BatchScene& scene : scenes) {
    scene.path = AbsolutePath(scene.path);
    if (!scene.root.empty()) scene.root = AbsolutePath(scene.root);
  }
  return scenes;
}

bool WriteText(const std::string& path, const std::string& text, std::string* error) {
  return ReplaceFileSaying(path, text.data(), text.size(), error);
}

}  // namespace

std::vector<std::vector<std::string>> SceneCommands(const std::string& program,
                                                    const BatchInputs& given,
                                                    const std::vector<BatchScene>& scenes,
                                                    const BatchOutputs& outputs, bool depfiles) {
  std::vector<std::vector<std::string>> commands;
  for (const BatchScene& scene : scenes) {
    std::vector<std::string> command = {program, "batch", "--no-report", "-o", given.outDir};
    // Given as a single file, the scene would be named by its file name alone; --root restores its
    // path below the input folder.
    if (!scene.root.empty()) command.insert(command.end(), {"--root", scene.root});
    // A run of one scene sees no earlier scene that took its name, so it could not arrive at a
    // folder such as "X_2" by itself.
    if (scene.folder != scene.name) command.insert(command.end(), {"--folder", scene.folder});
    AddOutputs(outputs, &command);
    if (depfiles)
      command.insert(command.end(), {"--depfile", RecordPath(given.outDir, scene) + ".d"});
    // After "--" a path that begins with "-" is not read as an option.
    command.insert(command.end(), {"--", scene.path});
    commands.push_back(std::move(command));
  }
  return commands;
}

// Passes the inputs, not the scenes found, so the report run searches the folders again through
// FindBatchScenes.
std::vector<std::string> ReportCommand(const std::string& program, const BatchInputs& given,
                                       const BatchOutputs& outputs) {
  std::vector<std::string> command = {program, "batch", "--report-only", "-o", given.outDir};
  if (!given.root.empty()) command.insert(command.end(), {"--root", given.root});
  AddOutputs(outputs, &command);
  command.push_back("--");
  command.insert(command.end(), given.inputs.begin(), given.inputs.end());
  return command;
}

bool WriteNinjaFile(const std::string& path, const std::string& program, const BatchInputs& given,
                    const std::vector<BatchScene>& found, const BatchOutputs& outputs,
                    std::string* error) {
  const BatchInputs absolute = Absolute(given);
  const std::vector<BatchScene> scenes = AbsoluteScenes(found);
  if (!CheckLines(absolute, scenes, error)) return false;
  // The commands keep the order of scenes: commands[i] belongs to scenes[i] in the loop below.
  const auto commands = SceneCommands(program, absolute, scenes, outputs, true);
  std::string text =
      "# orvelle batch as a Ninja file: ninja -f " + ShellQuoted(path) +
      " [-j N]\n# One edge a scene (its record asset.json the output, the textures it used from "
      "its depfile), then the report.\nninja_required_version = 1.3\nbuilddir = " +
      NinjaPath(AbsolutePath(fs::path(path).parent_path().empty()
                                 ? std::string(".")
                                 : fs::path(path).parent_path().string())) +
      "\n# Ninja has no escape for a | in a path: it is written ${bar}.\nbar = |\n\n"
      "rule scene\n  command = $cmd\n  description = $desc\n  depfile = $dep\n  deps = gcc\n\n"
      "rule report\n  command = $cmd\n  description = report\n\n";
  std::string records;
  for (size_t i = 0; i < scenes.size(); ++i) {
    const std::string record = RecordPath(absolute.outDir, scenes[i]);
    records += " " + NinjaPath(record);
    std::string desc;
    for (const char c : scenes[i].name) desc += c == '$' ? std::string("$$") : std::string(1, c);
    std::string dep;
    // Ninja opens this path itself, with no shell between, so it is escaped for Ninja but not
    // quoted. It has to name the file that SceneCommands passes with --depfile.
    for (const char c : record + ".d") dep += c == '$' ? std::string("$$") : std::string(1, c);
    text += "build " + NinjaPath(record) + ": scene " + NinjaPath(scenes[i].path) +
            "\n  cmd = " + CommandLine(commands[i], true) + "\n  desc = " + desc +
            "\n  dep = " + dep + "\n";
  }
  // With all records as its inputs, the report edge waits for every scene. A scene that fails to
  // convert still writes its record and exits with success, so it does not hold up the report.
  text += "\nbuild " + NinjaPath(absolute.outDir + "/report.json") + " " +
          NinjaPath(absolute.outDir + "/index.html") + ": report" + records +
          "\n  cmd = " + CommandLine(ReportCommand(program, absolute, outputs), true) + "\n";
  return WriteText(path, text, error);
}

bool WriteJobsFile(const std::string& path, const std::string& program, const BatchInputs& given,
                   const std::vector<BatchScene>& found, const BatchOutputs& outputs,
                   std::string* error) {
  const BatchInputs absolute = Absolute(given);
  const std::vector<BatchScene> scenes = AbsoluteScenes(found);
  if (!CheckLines(absolute, scenes, error)) return false;
  std::string text;
  // No depfiles here, as they serve only Ninja, and no doubling of "$", as these lines go straight
  // to a shell.
  for (const auto& command : SceneCommands(program, absolute, scenes, outputs, false))
    text += CommandLine(command, false) + "\n";
  text += CommandLine(ReportCommand(program, absolute, outputs), false) + "\n";
  return WriteText(path, text, error);
}
