#include "paramfile/stream_lines.h"

#ifdef _WIN32
#define ORVELLE_GETC _getc_nolock
#else
#define ORVELLE_GETC getc_unlocked
#endif

bool ReadWholeLine(std::FILE* file, std::string& line) {
  line.clear();
  int c;
  while ((c = ORVELLE_GETC(file)) != EOF) {
    line.push_back(static_cast<char>(c));
    if (c == '\n') return true;
  }
  return !line.empty();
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
