#pragma once
// `orvelle dump`: a sectioned file read back with the reading side of ParameterBlock and printed
// block by block.

#include <cstdio>
#include <string>

#include "cli/exit_status.h"

// Prints every block of the sectioned file at path to out, in file order: its header, then
// either its entries ("  key = value", the value as GetValue gives it) or its data lines
// ("  N: fields", integers and floats as the reader types them, texts in double quotes). A
// block whose lines all read as entries is an entry block. kExitUsage when the file cannot be
// opened.
Outcome DumpSectionedFile(const std::string& path, std::FILE* out);
