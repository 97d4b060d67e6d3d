/*
 * Gathers the problems of one file into a single list of ReadError, prints that list as text or
 * JSON, and takes the exit status from whether it is empty. The kind of file decides what fills
 * the list: the QLN checker alone, or the VUE reader followed by a scan of the raw bytes for line
 * ends. A path that fails the input check or cannot be opened returns before anything is printed.
 */
#include "cli/check_qln.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "check/qln_checker.h"
#include "cli/file_kind.h"
#include "loaders/scene_file.h"
#include "qlnfile/vue_file.h"

namespace {

// Lines of bytes that do not end in carriage return and line feed, in the QLN checker's words.
void CheckLineEnds(const std::string& bytes, std::vector<ReadError>* problems) {
  int64_t line = 1, bareFeeds = 0, firstBareFeed = 0, bareReturns = 0, firstBareReturn = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      if ((i == 0 || bytes[i - 1] != '\r') && bareFeeds++ == 0) firstBareFeed = line;
      ++line;
    } else if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) {
      if (bareReturns++ == 0) firstBareReturn = line;
    }
  }
  if (bareFeeds > 0) {
    problems->push_back(
        {firstBareFeed, "",
         std::to_string(bareFeeds) +
             " lines end in a line feed without a carriage return, the first here"});
  }
  if (bareReturns > 0) {
    problems->push_back(
        {firstBareReturn, "",
         std::to_string(bareReturns) + " carriage returns without a line feed, the first here"});
  }
  // Only feeds advance line, so here it names the unfinished last line. Bytes ending in a lone
  // carriage return are reported both above and here.
  if (!bytes.empty() && bytes.back() != '\n')
    problems->push_back({line, "", "the last line has no line end"});
}

// The problems of the VUE file at path: the reader's first fault, and its line ends.
std::vector<ReadError> CheckVueFile(const std::string& path, VueFile* vue) {
  std::vector<ReadError> problems;
  ReadVueFile(path, *vue, problems);
  std::string bytes, error;
  if (ReadWholeFile(path, &bytes, &error)) CheckLineEnds(bytes, &problems);
  return problems;
}

}  // namespace

Outcome CheckQlnCommand(const std::string& path, std::FILE* out, bool json) {
  if (std::string error; !CheckInputFile(path, &error)) return {kExitUsage, error};
  // Opened once just to tell a file that cannot be read, a usage error, from one with problems.
  if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
    std::fclose(probe);
  } else {
    return {kExitUsage, path + ": cannot be opened: " + std::strerror(errno)};
  }
  const ExportFileKind kind = KindOfExportFile(path);
  std::vector<ReadError> problems;
  VueFile vue;
  if (kind == ExportFileKind::Vue) {
    problems = CheckVueFile(path, &vue);
  } else {
    for (const QlnProblem& p : CheckQlnFile(path)) problems.push_back({p.line, p.block, p.message});
  }
  if (json) {
    nlohmann::ordered_json doc;
    doc["file"] = path;
    doc["format"] = kind == ExportFileKind::Vue ? "VUE" : "QLN";
    doc["problems"] = nlohmann::ordered_json::array();
    for (const ReadError& p : problems) {
      doc["problems"].push_back(
          {{"line", p.line > 0 ? nlohmann::ordered_json(p.line) : nullptr},
           {"block", p.block.empty() ? nullptr : nlohmann::ordered_json(p.block)},
           {"text", p.reason},
           {"message", FormatReadError(path, p)}});
    }
    doc["summary"] = {{"problems", problems.size()}, {"sound", problems.empty()}};
    // Even a line-end problem leaves these counts out, so they appear only for a VUE file with an
    // empty list.
    if (kind == ExportFileKind::Vue && problems.empty()) {
      doc["summary"]["frames"] = vue.frames.size();
      doc["summary"]["nodes"] = vue.nodes.size();
    }
    // With the default handler dump throws on bytes that are not UTF-8, which a path or message
    // may hold; replace substitutes them.
    std::fputs(
        (doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n").c_str(),
        out);
  } else {
    for (const ReadError& p : problems) std::fprintf(out, "%s\n", FormatReadError(path, p).c_str());
    if (problems.empty()) std::fprintf(out, "%s: no problems\n", path.c_str());
  }
  return problems.empty() ? Outcome{} : Outcome{kExitRefused, ""};
}
