/*
 * Parses a text of numbered frames into one node list and a placement list per frame, line by line
 * in a single pass. The first frame defines the node names and their order. Lines of later frames
 * are compared with it as they arrive, while a frame's count is compared once the next frame
 * starts or the stream ends. The first fault stops the read, leaving one error and an emptied
 * result. Reading by path only adds opening and closing the stream.
 */
#include "qlnfile/vue_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "host/text_stream.h"
#include "paramfile/ascii_text.h"
#include "paramfile/number_text.h"

namespace {

constexpr int kValues = 12;

std::string Number(int64_t value) {
  std::string text;
  AppendInt(text, value);
  return text;
}

// One line without its line end (NUL bytes kept); false at the end of the stream.
bool ReadLine(std::FILE* stream, std::string& line) {
  line.clear();
  // Set by a line end too, so an empty line is not taken for the end of the stream.
  bool any = false;
  int c;
  while ((c = std::getc(stream)) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  while (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A whole token as a finite decimal number (from_chars reads the C locale's form).
bool ParseValue(std::string_view token, float* value) {
  double parsed = 0.0;
  const auto result = std::from_chars(token.data(), token.data() + token.size(), parsed);
  if (result.ec != std::errc() || result.ptr != token.data() + token.size()) return false;
  *value = static_cast<float>(parsed);
  // from_chars also accepts inf and nan, and 1e300 fits a double but not a float, so the narrowed
  // value is tested.
  return std::isfinite(*value);
}

// `transform "NAME" v1 ... v12`: the twelve numbers are the last twelve blank-separated tokens,
// and the name is everything between the first quote and the quote before them, as written.
bool ParseTransformLine(std::string_view line, std::string& name, float values[kValues],
                        std::string& reason) {
  size_t end = line.size();
  // Walks back from the line's end because the name may hold blanks; end moves to the blank before
  // each token. A doubled or trailing blank gives an empty token, which ParseValue rejects.
  for (int i = kValues - 1; i >= 0; --i) {
    const size_t blank = end == 0 ? std::string_view::npos : line.rfind(' ', end - 1);
    if (blank == std::string_view::npos) {
      reason = "fewer than twelve numbers";
      return false;
    }
    const std::string_view token = line.substr(blank + 1, end - blank - 1);
    // A quote means the walk has run into the name, as happens when only eleven numbers follow it.
    if (token.find('"') != std::string_view::npos) {
      reason = "fewer than twelve numbers after the name";
      return false;
    }
    if (!ParseValue(token, &values[i])) {
      reason = "value " + Number(i + 1) + " " + Quoted(token) + " is not a finite number";
      return false;
    }
    end = blank;
  }
  const std::string_view head = line.substr(0, end);
  constexpr std::string_view kOpen = "transform \"";
  // The extra character keeps the opening quote from also serving as the closing one, which would
  // make the name's length below wrap round.
  if (!StartsWith(head, kOpen) || head.size() < kOpen.size() + 1 || head.back() != '"') {
    reason = "not of the form transform \"NAME\" and twelve numbers";
    return false;
  }
  name.assign(head.substr(kOpen.size(), head.size() - kOpen.size() - 1));
  return true;
}

bool ParseFrameLine(std::string_view line, int64_t* number) {
  constexpr std::string_view kFrame = "FRAME ";
  if (!StartsWith(line, kFrame)) return false;
  const std::string_view digits = line.substr(kFrame.size());
  // from_chars takes a minus sign, so without this test FRAME -0 would pass as frame 0.
  if (digits.empty() || digits[0] == '-' || digits[0] == '+') return false;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), *number);
  return result.ec == std::errc() && result.ptr == digits.data() + digits.size();
}

}  // namespace

bool ReadVueStream(std::FILE* stream, VueFile& file, std::vector<ReadError>& errors) {
  file = VueFile{};
  errors.clear();
  auto fail = [&](int64_t line, std::string reason) {
    errors.push_back({line, "", std::move(reason)});
    file = VueFile{};
    return false;
  };
  // A frame is done when it named as many nodes as the first frame did.
  auto frameComplete = [&](int64_t line) {
    // Frame 0 sets the count, so it has nothing to be compared with.
    if (file.frames.size() < 2) return true;
    const VueFrame& frame = file.frames.back();
    if (frame.placements.size() == file.nodes.size()) return true;
    fail(line, "frame " + Number(static_cast<int64_t>(file.frames.size()) - 1) + " has " +
                   Number(static_cast<int64_t>(frame.placements.size())) +
                   " transform lines, frame 0 has " +
                   Number(static_cast<int64_t>(file.nodes.size())));
    return false;
  };

  std::string line;
  std::string name;
  std::string reason;
  int64_t lineNumber = 0;
  while (ReadLine(stream, line)) {
    ++lineNumber;
    int64_t number = 0;
    if (StartsWith(line, "FRAME")) {
      if (!ParseFrameLine(line, &number)) return fail(lineNumber, "frame line is not FRAME N");
      if (number != static_cast<int64_t>(file.frames.size())) {
        return fail(lineNumber, "frame " + Number(number) + " where frame " +
                                    Number(static_cast<int64_t>(file.frames.size())) + " was due");
      }
      // Checks the frame just ended, so it must run before push_back makes the new one the last.
      if (!frameComplete(lineNumber)) return false;
      file.frames.push_back(VueFrame{{}, lineNumber});
      continue;
    }
    if (!StartsWith(line, "transform ")) {
      return fail(lineNumber, "neither a FRAME line nor a transform line");
    }
    if (file.frames.empty()) return fail(lineNumber, "transform line before the first FRAME line");
    VuePlacement placement;
    placement.line = lineNumber;
    if (!ParseTransformLine(line, name, placement.values, reason)) return fail(lineNumber, reason);
    VueFrame& frame = file.frames.back();
    // Position of this line within its frame. If frame 0 names A and B, a third line in frame 1
    // fails below, while a missing B shows only in frameComplete.
    const size_t k = frame.placements.size();
    if (file.frames.size() == 1) {
      file.nodes.push_back(name);
    } else if (k >= file.nodes.size() || file.nodes[k] != name) {
      return fail(lineNumber, "names " + Quoted(name) + " where frame 0 has " +
                                  (k < file.nodes.size() ? Quoted(file.nodes[k])
                                                         : std::string("no further node")));
    }
    frame.placements.push_back(placement);
  }
  // getc returns EOF on a read error too, so this tells a broken read from a real end.
  if (std::ferror(stream)) return fail(lineNumber, "read error");
  return frameComplete(lineNumber);
}

bool ReadVueFile(const std::string& path, VueFile& file, std::vector<ReadError>& errors) {
  std::FILE* stream = OpenTextStream(path.c_str(), "r");
  if (stream == nullptr) {
    file = VueFile{};
    errors.assign(1, ReadError{0, "", std::string("cannot be opened: ") + std::strerror(errno)});
    return false;
  }
  const bool read = ReadVueStream(stream, file, errors);
  std::fclose(stream);
  return read;
}
