#pragma once
// Where the command finds the modules it loads (the plug-in, the renderer): beside the running
// program, as in a build folder or a copied program, else in ../lib/orvelle, as installed
// (bin/orvelle with lib/orvelle/). The program is found through /proc/self/exe, so a symbolic
// link to it finds the modules of the file it names.

#include <filesystem>
#include <string>
#include <system_error>

namespace sim {

// The path of the module file name for the running program: the first of the two places that
// holds it; when neither does, the one beside the program, so that the load error names it.
inline std::string ProgramModulePath(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return name;
  const std::filesystem::path beside = self.parent_path() / name;
  if (std::filesystem::exists(beside, ec)) return beside.string();
  const std::filesystem::path installed =
      self.parent_path().parent_path() / "lib" / "orvelle" / name;
  if (std::filesystem::exists(installed, ec)) return installed.string();
  return beside.string();
}

}  // namespace sim
