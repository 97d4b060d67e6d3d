/*
 * Extends a parent's pointer by one object key or array index.
 */
#include "loaders/json_pointer.h"

std::string MemberPointer(const std::string& path, std::string_view key) {
  std::string out = path;
  out += '/';
  // Key "a/b~1" gives "a~1b~01": a tilde added here is not escaped again.
  for (char c : key) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

std::string ElementPointer(const std::string& path, size_t index) {
  return path + "/" + std::to_string(index);
}
