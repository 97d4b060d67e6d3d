#pragma once
// The command's exit statuses.

#include <string>

// The file was written (or, for check, the file is sound; for the other commands, done).
inline constexpr int kExitDone = 0;
// The plug-in refused the scene (its message box is printed), or check found problems.
inline constexpr int kExitRefused = 1;
// batch: some scenes failed (each reported), the others were written.
inline constexpr int kExitSomeFailed = 1;
// A usage error, or a file that cannot be read.
inline constexpr int kExitUsage = 2;

// An outcome: an exit status and what to print on standard error (nothing when empty), after
// "orvelle: " unless the text is the plug-in's own (its message boxes).
struct Outcome {
  int status = kExitDone;
  std::string message;
  bool plugInText = false;
  std::string written{};  // the file an export wrote, when it wrote one
};
