#pragma once
// C streams as the host's platform gives them. The exports write their files in text mode ("w"):
// on Windows every line feed reaches the disk as carriage return and line feed, and reading in
// text mode turns them back. The stand-in gives the same bytes on every platform.

#include <cstdio>

#include "host/host_export.h"

// Opens path with a C library mode ("w", "r", "a", with "b" for binary, "+" for update).
// Text modes translate line ends as the Windows C library does; binary modes do not.
// Answers null when the file cannot be opened (errno tells why). The caller closes it with fclose.
HOST_API std::FILE* OpenTextStream(const char* path, const char* mode);
