#pragma once
// `orvelle dump`: a sectioned file read back with the reading side of ParameterBlock and printed
// block by block.

#include <cstdio>
#include <string>

#include "cli/exit_status.h"

// Prints every block of the sectioned file at path to out, in file order: its header, then
// either its entries ("  key = value", the value as GetValue gives it) or its data lines
// ("  N: fields", integers and floats as the reader types them, texts in double quotes). A
// QLN data block (by its name) is a data block; another block whose lines all read as entries
// is an entry block. When the text ends early (a Ctrl-Z) or a line holds a NUL, a closing note
// in parentheses says where and why. kExitUsage when the file cannot be read.
Outcome DumpSectionedFile(const std::string& path, std::FILE* out);
