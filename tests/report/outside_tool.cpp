/*
 * Quotes words for a shell command, runs the command while collecting its standard output, and
 * explains which program is absent.
 */
#include "tests/report/outside_tool.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes them, adds \' and opens them
  // again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

int RunCapturing(const std::string& command, std::string* output) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) output->append(chunk, n);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MissingProgram(const std::string& path, const std::string& what) {
  if (std::filesystem::exists(path)) return {};
  return what + " is not installed (no " + path + "): run scripts/install-deps.sh";
}
