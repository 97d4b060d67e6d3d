#pragma once
// What `-o` names, made into the file a verb writes: a folder takes the file the verb names in
// it, and what no export can replace is refused before anything is read.

#include <string>
#include <vector>

#include "cli/exit_status.h"

struct OutputRule {
  const char* verb;                     // for messages: "qln", "preview", ...
  std::vector<std::string> extensions;  // the only ones taken (lower case, with the dot);
                                        // empty: any that refused does not hold
  std::vector<std::string> refused;     // extensions of other verbs' files
  std::string nameInFolder;             // the file written when -o names a folder
};

// *path is given, or given/rule.nameInFolder when given is an existing folder. kExitUsage for
// "-" (an export replaces its file whole, which standard output cannot be), for a folder that
// does not exist, and for an extension the rule does not take.
Outcome ResolveOutputPath(const std::string& given, const OutputRule& rule, std::string* path);

// name made safe as a file name: "/", "\", NUL, control characters and the characters that
// Windows refuses become "_", and "", "." and ".." become "_".
std::string SafeFileName(const std::string& name);
