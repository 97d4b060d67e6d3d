#pragma once
// `orvelle check`: a QLN or VUE file read back and verified as a reader of the format relies on.

#include <cstdio>
#include <string>

#include "cli/exit_status.h"

// Prints each problem of the QLN or VUE file at path (told apart by KindOfExportFile) to out,
// one a line as FormatReadError writes it ("PATH:12: [Block] what"), or "PATH: no problems";
// with json, one JSON document instead (docs/json-output.md). kExitDone when there are none,
// kExitRefused when there are, kExitUsage when the file cannot be opened.
Outcome CheckQlnCommand(const std::string& path, std::FILE* out, bool json = false);
