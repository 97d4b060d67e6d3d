/*
 * Reads whole lines from C streams and handles their 64-bit positions on Windows and elsewhere.
 * The two ReadWholeLine overloads swap roles by platform: on Windows the string overload reads and
 * the other views its storage; elsewhere the view overload reads and the string one copies the
 * result.
 */
#include "paramfile/stream_lines.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
// This read takes no stream lock, so two threads must not read one stream at once.
#define ORVELLE_GETC _getc_nolock
#else
#include <sys/types.h>

#include <cstdlib>
#endif

bool ReadWholeLine(std::FILE* file, std::string& line) {
#ifndef _WIN32
  std::string_view view;
  const bool read = ReadWholeLine(file, line, view);
  line.assign(view);
  return read;
#else
  line.clear();
  int c;
  while ((c = ORVELLE_GETC(file)) != EOF) {
    line.push_back(static_cast<char>(c));
    if (c == '\n') return true;
  }
  // A last line without a line feed still counts as read.
  return !line.empty();
#endif
}

bool ReadWholeLine(std::FILE* file, [[maybe_unused]] std::string& storage, std::string_view& line) {
#ifndef _WIN32
  // getline finds the line feed in the stream's buffer at once and keeps NUL bytes; its buffer
  // is kept from line to line.
  struct LineBuffer {
    char* data = nullptr;
    size_t capacity = 0;
    ~LineBuffer() { std::free(data); }
  };
  thread_local LineBuffer buffer;
  const ssize_t length = getline(&buffer.data, &buffer.capacity, file);
  if (length <= 0) {
    line = {};
    return false;
  }
  line = std::string_view(buffer.data, static_cast<size_t>(length));
  return true;
#else
  const bool read = ReadWholeLine(file, storage);
  line = storage;
  return read;
#endif
}

bool SeekStream(std::FILE* file, int64_t offset) {
  if (offset < 0) return false;
#ifdef _WIN32
  return _fseeki64(file, offset, SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

int64_t TellStream(std::FILE* file) {
#ifdef _WIN32
  return _ftelli64(file);
#else
  return static_cast<int64_t>(ftello(file));
#endif
}
