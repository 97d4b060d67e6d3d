#pragma once
// C streams as the host's platform gives them. The exports write their files in text mode ("w"):
// on Windows every line feed reaches the disk as carriage return and line feed, and reading in
// text mode turns them back. The stand-in gives the same bytes on every platform.

#include <cstdio>

#include "host/host_export.h"

// Opens path with a C library mode ("w", "r", "a", with "b" for binary, "+" for update, "t" for
// text, "x" after "w" for a file that must not exist). Text modes translate as the Windows C
// library does: a written "\n" reaches the disk as "\r\n"; reading turns "\r\n" into "\n",
// keeps a lone "\r", and ends at a Ctrl-Z (0x1A) until the next seek. ftell and fseek work in raw
// file offsets, 64-bit; in text mode fseek is for offsets that ftell gave, and for 0 from any
// origin. Binary modes are plain fopen. Answers null when the file cannot be opened (errno tells
// why; EINVAL for a null path or an unknown mode). The caller closes it with fclose.
HOST_API std::FILE* OpenTextStream(const char* path, const char* mode);

// Flushes stream and waits until what it holds is on the disk (fsync; _commit on Windows).
// Answers 0 when done, nonzero when a write or the sync failed (errno tells why).
HOST_API int CommitTextStream(std::FILE* stream);
