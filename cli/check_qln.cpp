/*
 * Turns the checker's list of problems into printed lines and an exit status, once the path has
 * proved readable.
 */
#include "cli/check_qln.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "check/qln_checker.h"
#include "loaders/scene_file.h"

Outcome CheckQlnCommand(const std::string& path, std::FILE* out) {
  if (std::string error; !CheckInputFile(path, &error)) return {kExitUsage, error};
  // Opened only as a probe, so that an unreadable file ends in kExitUsage with errno's text, not
  // kExitRefused.
  if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
    std::fclose(probe);
  } else {
    return {kExitUsage, path + ": cannot be opened: " + std::strerror(errno)};
  }
  const std::vector<QlnProblem> problems = CheckQlnFile(path);
  for (const QlnProblem& problem : problems) {
    std::fprintf(out, "%s: %s\n", path.c_str(), FormatQlnProblem(problem).c_str());
  }
  if (problems.empty()) {
    std::fprintf(out, "%s: no problems\n", path.c_str());
    return {};
  }
  return {kExitRefused, ""};
}
