#pragma once
// `orvelle check`: a QLN file read back and verified as a reader of the format relies on.

#include <cstdio>
#include <string>

#include "cli/exit_status.h"

// Prints each problem of the QLN file at path to out, one a line ("PATH: line 12 [Block]:
// what"), or "PATH: no problems". kExitDone when there are none, kExitRefused when there are,
// kExitUsage when the file cannot be opened.
Outcome CheckQlnCommand(const std::string& path, std::FILE* out);
