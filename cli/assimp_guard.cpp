#include "cli/assimp_guard.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace {

// The whitespace-separated words of head, up to count of them (comments from '#' to the line's
// end skipped).
std::vector<std::string> Words(std::string_view head, size_t count) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < head.size() && words.size() < count) {
    const unsigned char c = static_cast<unsigned char>(head[at]);
    if (c == '#') {
      while (at < head.size() && head[at] != '\n') ++at;
      continue;
    }
    if (std::isspace(c)) {
      ++at;
      continue;
    }
    const size_t start = at;
    while (at < head.size() && !std::isspace(static_cast<unsigned char>(head[at]))) ++at;
    words.emplace_back(head.substr(start, at - start));
  }
  return words;
}

// An OFF file's header gives its vertex and face counts, and the library allocates for them
// before reading a line: counts that the file's bytes cannot hold (a vertex takes at least six
// bytes, "0 0 0\n", a face eight) are refused here.
bool CheckOff(std::string_view head, uint64_t fileSize, std::string* fault) {
  const std::vector<std::string> words = Words(head, 3);
  if (words.size() < 3 || words[0].find("OFF") == std::string::npos) return true;
  char* end = nullptr;
  const unsigned long long vertices = std::strtoull(words[1].c_str(), &end, 10);
  if (*end) return true;
  const unsigned long long faces = std::strtoull(words[2].c_str(), &end, 10);
  if (*end) return true;
  if (vertices > fileSize / 6 || faces > fileSize / 8) {
    *fault = "its header promises " + words[1] + " vertices and " + words[2] +
             " faces, more than its " + std::to_string(fileSize) + " bytes can hold";
    return false;
  }
  return true;
}

}  // namespace

bool CheckBeforeAssimp(std::string_view head, uint64_t fileSize, const std::string& extension,
                       std::string* fault) {
  if (extension == ".off") return CheckOff(head, fileSize, fault);
  return true;
}
