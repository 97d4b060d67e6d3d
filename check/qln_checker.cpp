#include "check/qln_checker.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "base/byte_search.h"
#include "base/file_bytes.h"
#include "base/text_parts.h"
#include "check/qln_fields.h"
#include "paramfile/ascii_text.h"
#include "paramfile/number_text.h"
#include "paramfile/parameter_block.h"

namespace {

// Entry lines kept per entry block for finding a key's line; QLN entry blocks are a few lines.
constexpr size_t kMaxKeptEntryLines = 10000;

// A header line of the file, from the block index of ParameterBlock (repeated names too).
struct Header {
  std::string_view name;  // the name in the block index's header line
  int64_t line = 0;       // 1-based line of the header
  int64_t keptAt = -1;    // where its lines stand in the kept text: entry blocks' only, else -1
  int32_t lineCount = 0;
  // The line of the first of its lines with each key (in lower case), made when first asked for.
  mutable std::unordered_map<std::string, int64_t> keyLines;
};

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool IsDataBlockName(std::string_view name) { return IsQlnDataBlockName(name); }

bool IsNonFiniteText(std::string_view text) {
  return text == "nan" || text == "-nan" || text == "inf" || text == "-inf";
}

// What is wrong with a field that ReadFixed6Float refuses.
std::string NotFixed6(std::string_view text) {
  if (IsNonFiniteText(text)) return "not a finite number";
  return IsFixed6Text(text) ? "outside the range of a float" : "not a number as %f writes it";
}

bool IsFloatField(std::string_view text) {
  float value = 0.0f;
  return ReadFixed6Float(text, &value);
}

std::string Number(int64_t value) {
  std::string text;
  AppendInt(text, value);
  return text;
}

// The problems found in one part of a block, merged into the checker's in file order. It keeps
// one more than the problems the checker has room for, so that the merge still sees the limit.
struct Findings {
  size_t room = 0;
  std::vector<QlnProblem> problems;
  void Report(std::string_view block, int64_t line, std::string message) {
    if (problems.size() <= room) {
      problems.push_back(QlnProblem{std::string(block), line, std::move(message)});
    }
  }
  bool Full() const { return problems.size() > room; }
};

// Where a file's line ends are not carriage return and line feed: counts and first lines.
struct LineEnds {
  int64_t bareFeeds = 0;
  int64_t firstBareFeed = 0;  // 1-based line
  int64_t bareReturns = 0;
  int64_t firstBareReturn = 0;
  bool lastLineEnded = true;
  int64_t lastLine = 0;
  void Add(const LineEnds& later) {
    if (bareFeeds == 0) firstBareFeed = later.firstBareFeed;
    if (bareReturns == 0) firstBareReturn = later.firstBareReturn;
    bareFeeds += later.bareFeeds;
    bareReturns += later.bareReturns;
  }
};

// The line ends of part p of parts of window, whose first line is firstLine (0-based).
LineEnds ScanLineEnds(std::string_view window, const TextParts& parts, size_t p,
                      int64_t firstLine) {
  LineEnds ends;
  const char* const data = window.data();
  const int64_t end =
      p + 1 < parts.offsets.size() ? parts.offsets[p + 1] : static_cast<int64_t>(window.size());
  int64_t line = firstLine + parts.lines[p];
  // Most parts end every line in a pair: then only their last line is of note.
  const int64_t start = parts.offsets[p];
  if (start < end && LineEndsArePairs(data + start, data + end)) {
    const int64_t feeds =
        (p + 1 < parts.offsets.size() ? parts.lines[p + 1] : parts.lineFeeds) - parts.lines[p];
    ends.lastLineEnded = data[end - 1] == '\n';
    ends.lastLine = line + feeds + (ends.lastLineEnded ? 0 : 1);
    return ends;
  }
  for (int64_t at = parts.offsets[p]; at < end; ++line) {
    const char* feed =
        static_cast<const char*>(std::memchr(data + at, '\n', static_cast<size_t>(end - at)));
    const int64_t stop = feed != nullptr ? feed - data : end;
    // Every carriage return of the line but one just before its line feed stands alone.
    const int64_t lone = feed != nullptr && stop > at && data[stop - 1] == '\r' ? stop - 1 : stop;
    for (const char* r = data + at;
         (r = static_cast<const char*>(
              std::memchr(r, '\r', static_cast<size_t>(data + lone - r)))) != nullptr;
         ++r) {
      if (ends.bareReturns++ == 0) ends.firstBareReturn = line + 1;
    }
    if (feed != nullptr && lone == stop && ends.bareFeeds++ == 0) ends.firstBareFeed = line + 1;
    ends.lastLineEnded = feed != nullptr;
    ends.lastLine = line + 1;
    at = feed != nullptr ? stop + 1 : end;
  }
  return ends;
}

// The line at offset of text as a text-mode stream reads it, without its line end.
std::string_view TextLineAt(std::string_view text, int64_t offset) {
  std::string_view line = text.substr(static_cast<size_t>(offset));
  const size_t feed = line.find('\n');
  line = line.substr(0, feed);
  if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Keys of an entry block, ASCII case ignored: compared one by one while they are few (as most
// blocks' are), by a hash set of their lower-case forms beyond, so that a block of any number
// of keys stays linear. Its storage is kept from block to block.
class KeySet {
 public:
  void Clear() {
    few_.clear();
    many_.clear();
  }
  // false when an equal key is in the set already.
  bool Insert(std::string_view key) {
    if (Contains(key)) return false;
    if (few_.size() < kFew) {
      few_.push_back(key);
    } else {
      many_.insert(LowerAscii(key));
    }
    return true;
  }
  bool Contains(std::string_view key) const {
    for (std::string_view k : few_) {
      if (SameIgnoringCase(k, key)) return true;
    }
    return !many_.empty() && many_.count(LowerAscii(key)) != 0;
  }

 private:
  static constexpr size_t kFew = 16;
  static bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
  }
  std::vector<std::string_view> few_;  // views of the keys' text, which outlives the set's use
  std::unordered_set<std::string> many_;
};

// A file's bytes window by window (WindowEnd's rule), from memory or from disk.
class WindowSource {
 public:
  virtual ~WindowSource() = default;
  // The next window and its offset, valid until the next call: false at the end, or with error.
  virtual bool Next(std::string_view* window, int64_t* offset, std::string& error) = 0;
  // A window handed out before, again, once Next has come to the end.
  virtual bool Again(int64_t offset, size_t size, std::string_view* bytes, std::string& error) = 0;
};

class MemoryWindows : public WindowSource {
 public:
  MemoryWindows(std::string_view bytes, size_t windowBytes)
      : bytes_(bytes), windowBytes_(std::max<size_t>(windowBytes, 1)) {}
  bool Next(std::string_view* window, int64_t* offset, std::string&) override {
    if (at_ >= bytes_.size()) return false;
    const std::string_view rest = bytes_.substr(at_);
    *window = rest.substr(0, WindowEnd(rest, windowBytes_, true));
    *offset = static_cast<int64_t>(at_);
    at_ += window->size();
    return true;
  }
  bool Again(int64_t offset, size_t size, std::string_view* bytes, std::string&) override {
    *bytes = bytes_.substr(static_cast<size_t>(offset), size);
    return true;
  }

 private:
  std::string_view bytes_;
  size_t windowBytes_;
  size_t at_ = 0;
};

#ifndef _WIN32
class DiskWindows : public WindowSource {
 public:
  bool Open(const std::string& path, size_t windowBytes, std::string& error) {
    return file_.Open(path, error, windowBytes);
  }
  bool Next(std::string_view* window, int64_t* offset, std::string& error) override {
    return file_.Next(window, offset, error);
  }
  bool Again(int64_t offset, size_t size, std::string_view* bytes, std::string& error) override {
    return file_.ReadAgain(offset, size, bytes, error);
  }

 private:
  FileWindows file_;
};
#endif

// Where a window of the file lies.
struct Window {
  int64_t offset = 0;
  size_t size = 0;
  int64_t firstLine = 0;  // 0-based
};

// The lines of a vertices or faces block, checked window by window once the rest of the file
// is: what their checks need of the surface, and what they found, in file order.
struct DataCheck {
  enum Kind { kVertices, kFaces } kind = kVertices;
  int64_t surface = 0;
  int record = -1;  // the block's record in the index; -1 while there is none to check
  int64_t vertexCount = 0;
  std::vector<std::pair<int64_t, int64_t>> runs;  // faces: each node's vertex run
  bool runsSound = false;
  std::vector<QlnProblem> found;
};

// A problem as found, or the place where a data check's findings stand among them.
struct Finding {
  QlnProblem problem;
  int64_t dataCheck = -1;  // index in FileState::dataChecks_, or -1: problem itself
};

// What the checks of a file share: its windows, its index, the text of the blocks other than
// vertices and faces (which are few lines), and what the checks before the surfaces found.
struct FileState {
  WindowSource* source_ = nullptr;
  size_t maxProblems_ = 0;
  std::vector<Window> windows_;
  int64_t textSize_ = 0;  // what a text-mode stream reads: the bytes before the first Ctrl-Z
  LineEnds lineEnds_;
  std::vector<Header> headers_;
  std::vector<size_t> firstHeader_;  // the header of each record of index_
  std::string kept_;                 // the lines of every record but vertices and faces
  std::vector<int64_t> keptAt_;      // where each record's lines stand in kept_; -1: not kept
  std::vector<TextParts> windowParts_;
  // What the lines of each vertices record show (block names left empty), by record.
  std::vector<std::vector<QlnProblem>> vertexFound_;
  QlnLineValues* values_ = nullptr;  // takes the values of sound data lines; null: none wanted
  std::vector<char> keepValues_;     // by record: its lines' values go to values_
  const ParameterBlock* index_ = nullptr;  // the text's block index: ownIndex_ or a caller's
  ParameterBlock ownIndex_;
  std::vector<DataCheck> dataChecks_;  // two for each surface: vertices, then faces
  int64_t materialCount_ = 0;
  int64_t surfaceCount_ = 0;
  int64_t nodeCount_ = -1;
};

// Whether a block's lines are checked window by window rather than kept: the vertices and faces
// blocks, which hold nearly all of a file (ASCII case ignored, as FindBlock finds them).
bool EndsIgnoringCase(std::string_view name, std::string_view lowerSuffix) {
  if (name.size() < lowerSuffix.size()) return false;
  for (size_t i = 0; i < lowerSuffix.size(); ++i) {
    if (LowerAscii(name[name.size() - lowerSuffix.size() + i]) != lowerSuffix[i]) return false;
  }
  return true;
}
bool IsVerticesBlockName(std::string_view name) { return EndsIgnoringCase(name, " - vertices"); }
bool IsWindowedBlockName(std::string_view name) {
  return IsVerticesBlockName(name) || EndsIgnoringCase(name, " - faces");
}

// The node whose run holds vertex (runs are sound: consecutive, covering every vertex).
size_t RunOf(const std::vector<std::pair<int64_t, int64_t>>& runs, int64_t vertex) {
  auto after = std::upper_bound(runs.begin(), runs.end(), vertex,
                                [](int64_t v, const auto& run) { return v < run.first; });
  // The last run starting at or before vertex that is not empty holds it.
  while (after != runs.begin() && (after - 1)->second == 0) --after;
  return static_cast<size_t>(after - runs.begin());
}

// A vertex line (raw, without its line end): fifteen numbers as "%f" writes them. true when it
// is sound, its values then in values; else the problem is reported. fields: storage for
// cutting it.
bool CheckVertexLine(const std::string& block, int64_t line, std::string_view raw,
                     std::vector<std::string_view>& fields, Findings& out,
                     float values[kQlnVertexValues]) {
  // Most lines are sound: read in one pass, and cut into fields only to tell what is wrong.
  if (ReadFixed6Line(raw, values, kQlnVertexValues)) return true;
  SplitQlnFields(raw, fields);
  if (fields.size() != kQlnVertexValues) {
    out.Report(
        block, line,
        "vertex line with " + Number(static_cast<int64_t>(fields.size())) + " fields, not 15");
    return false;
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!ReadFixed6Float(fields[i], &values[i])) {
      out.Report(block, line, "value " + Quoted(fields[i]) + " is " + NotFixed6(fields[i]));
      return false;
    }
  }
  return true;
}

// The vertices [first, end) of the node run that last held a face's first corner.
struct RunSpan {
  int64_t first = 0, end = 0;
};

// A face line: three vertex indices in range, within one node's run when the runs are sound.
// true when it is sound, its indices then in values; else the problem is reported. fields:
// storage for cutting it; run: the run of the line before, kept from line to line.
bool CheckFaceLine(const DataCheck& check, const std::string& block, int64_t line,
                   std::string_view raw, std::vector<std::string_view>& fields, Findings& out,
                   int32_t values[kQlnFaceValues], RunSpan& run) {
  int64_t v[3] = {0, 0, 0};
  if (!ReadIntLine(raw, v, 3)) {
    SplitQlnFields(raw, fields);
    if (fields.size() != 3 || !ReadIntText(fields[0], &v[0]) || !ReadIntText(fields[1], &v[1]) ||
        !ReadIntText(fields[2], &v[2])) {
      out.Report(block, line, "face line is not three integers");
      return false;
    }
  }
  for (int64_t index : v) {
    if (index < 0 || index >= check.vertexCount) {
      out.Report(
          block, line,
          "vertex index " + Number(index) + " outside 0 to " + Number(check.vertexCount - 1));
      return false;
    }
  }
  if (check.runsSound) {
    // Runs are sound: consecutive, each vertex in one; the corners share a run when the others
    // lie in the first's. Faces come run by run, so the run before mostly holds it.
    if (v[0] < run.first || v[0] >= run.end) {
      const std::pair<int64_t, int64_t>& holder = check.runs[RunOf(check.runs, v[0]) - 1];
      run = RunSpan{holder.first, holder.first + holder.second};
    }
    for (int c = 1; c < 3; ++c) {
      if (v[c] < run.first || v[c] >= run.end) {
        out.Report(block, line, "face joins vertices of different nodes");
        return false;
      }
    }
  }
  for (int c = 0; c < 3; ++c) values[c] = static_cast<int32_t>(v[c]);
  return true;
}

// A run of a block's lines that lies in one part of a window, and what it shows.
struct LineUnit {
  size_t check = 0;       // what the lines are checked for: a record, or a data check
  LineRange range;        // offset in the window; first: index among the block's lines
  int64_t firstLine = 0;  // 1-based line of its first line
  Findings findings;
  int64_t put = 0;  // lines whose values went to the file's QlnLineValues
};

// The units of the lines [from, to) (0-based, within the window's) of the block whose lines
// begin with line block.line at block.offset, a unit to each part of the window they touch.
void AddLineUnits(const TextParts& parts, const Window& window, const BlockLocation& block,
                  int64_t from, int64_t to, size_t check, size_t room, std::vector<LineUnit>& units,
                  std::vector<std::vector<size_t>>& unitsOfPart) {
  if (from >= to) return;
  const int64_t at = from == block.line ? block.offset - window.offset : 0;
  for (const LineRange& range :
       SplitLines(parts, at, from - window.firstLine, static_cast<int32_t>(to - from))) {
    const size_t part = static_cast<size_t>(
        std::upper_bound(parts.offsets.begin(), parts.offsets.end(), range.offset) -
        parts.offsets.begin() - 1);
    unitsOfPart[part].push_back(units.size());
    LineUnit& unit = units.emplace_back();
    unit.check = check;
    unit.range = LineRange{range.offset, from - block.line + range.first, range.count};
    unit.firstLine = block.line + 1 + unit.range.first;
    unit.findings.room = room;
  }
}

// Checks the lines of the units ofPart of one part of text (a window's, up to the text's end),
// check(unit, k, raw, fields) each line: k its index among the unit's lines, raw its text
// without the line end, fields storage for cutting it, kept from line to line.
template <class Check>
void CheckLineUnits(std::string_view text, std::vector<LineUnit>& units,
                    const std::vector<size_t>& ofPart, Check check) {
  if (ofPart.empty()) return;
  ParameterBlock reader;
  reader.OpenForInput(text, static_cast<int64_t>(text.size()));
  std::vector<std::string_view> fields;
  std::string_view raw;
  for (size_t u : ofPart) {
    LineUnit& unit = units[u];
    reader.EnterDataLines(unit.range.offset, unit.range.count);
    for (int32_t k = 0; k < unit.range.count && !unit.findings.Full(); ++k) {
      if (!reader.ReadRawDataLine(raw)) break;
      check(unit, k, raw, fields);
    }
  }
}

// Tells values of the lines each unit put, in order, from one thread.
void ReportPut(QlnLineValues* values, const std::vector<LineUnit>& units) {
  if (values == nullptr) return;
  for (const LineUnit& unit : units) {
    if (unit.put > 0) values->Filled(unit.check, unit.put);
  }
}

// The lines of a block (0-based, the end excluded) that a window's lines [first, end) hold.
struct LineSpan {
  int64_t from, to;
};
LineSpan SpanInWindow(int64_t blockLine, int64_t blockEnd, int64_t first, int64_t end) {
  return LineSpan{std::max(blockLine, first), std::min(blockEnd, end)};
}

// The first pass over the file's windows: its line ends, its block index (unless the caller's),
// a copy of the lines of every record that is not checked window by window, and the lines of
// every vertices block (they need nothing of the rest of the file; the faces need the pointer
// lists after them, and wait for the second pass).
class FileScan {
 public:
  explicit FileScan(FileState& file) : file_(file) {}

  // false with error when the file cannot be read.
  bool Run(std::string& error) {
    if (file_.index_ == nullptr) {
      file_.ownIndex_.OpenForInputPieces();
      index_ = &file_.ownIndex_;
    }
    const ParameterBlock& index = index_ != nullptr ? *index_ : *file_.index_;
    bool textEnded = false;
    int64_t line = 0;
    std::string_view window;
    int64_t offset = 0;
    std::vector<LineUnit> units;
    std::vector<std::vector<size_t>> unitsOfPart;
    while (file_.source_->Next(&window, &offset, error)) {
      TextParts parts = CutTextParts(window, kTextWindowPartBytes);
      const Window where{offset, window.size(), line};
      std::string_view piece;
      if (!textEnded) {
        // The caller's index knows where the text ends; an own index is made as it is found.
        const size_t stop = index_ == nullptr
                                ? static_cast<size_t>(std::clamp<int64_t>(
                                      static_cast<int64_t>(index.InputText().size()) - offset, 0,
                                      static_cast<int64_t>(window.size())))
                                : std::min(window.find('\x1a'), window.size());
        textEnded = stop < window.size();
        piece = window.substr(0, stop);
        if (index_ != nullptr) index_->IndexPiece(piece, offset);
        Keep(index, piece, offset);
        file_.textSize_ = offset + static_cast<int64_t>(stop);
      }
      // The vertices blocks' lines in this window: up to the next header, or on into the next
      // window while none is indexed yet.
      units.clear();
      unitsOfPart.assign(parts.offsets.size(), {});
      const int64_t windowEnd =
          line + parts.lineFeeds + (!window.empty() && window.back() != '\n' ? 1 : 0);
      size_t kept = 0;
      for (const std::pair<size_t, size_t>& open : vertexBlocks_) {
        const BlockLocation& block = index.blocks[open.first];
        const bool closed = index_ == nullptr || open.second + 1 < index.headers.size();
        const int64_t blockEnd = closed ? block.line + block.lineCount : windowEnd;
        const LineSpan span = SpanInWindow(block.line, blockEnd, line, windowEnd);
        if (!piece.empty() && file_.vertexFound_[open.first].size() <= file_.maxProblems_) {
          AddLineUnits(parts, where, block, span.from, span.to, open.first, file_.maxProblems_,
                       units, unitsOfPart);
        }
        if (!closed || blockEnd > windowEnd) vertexBlocks_[kept++] = open;
      }
      vertexBlocks_.resize(kept);
      std::vector<LineEnds> ends(parts.offsets.size());
      RunParts(ends.size(), [&](size_t p) {
        ends[p] = ScanLineEnds(window, parts, p, line);
        CheckLineUnits(
            piece, units, unitsOfPart[p],
            [&](LineUnit& unit, int32_t k, std::string_view raw, auto& fields) {
              float values[kQlnVertexValues];
              if (CheckVertexLine({}, unit.firstLine + k, raw, fields, unit.findings, values) &&
                  file_.keepValues_[unit.check] != 0) {
                file_.values_->PutVertex(unit.check, unit.range.first + k, values);
                ++unit.put;
              }
            });
      });
      ReportPut(file_.values_, units);
      for (LineUnit& unit : units) {
        std::vector<QlnProblem>& found = file_.vertexFound_[unit.check];
        for (QlnProblem& problem : unit.findings.problems) {
          if (found.size() > file_.maxProblems_) break;
          found.push_back(std::move(problem));
        }
      }
      for (const LineEnds& part : ends) file_.lineEnds_.Add(part);
      file_.lineEnds_.lastLineEnded = ends.back().lastLineEnded;
      file_.lineEnds_.lastLine = ends.back().lastLine;
      file_.windows_.push_back(where);
      line += parts.lineFeeds;
      file_.windowParts_.push_back(std::move(parts));
    }
    if (!error.empty()) return false;
    if (index_ != nullptr) {
      index_->EndPieces();
      file_.index_ = index_;
    }
    return true;
  }

 private:
  // Copies the lines of the kept records that lie in piece (text from offset on): each record's
  // from just after its header line to just after the next header line (whose own line its
  // count leaves out). Takes note of the vertices blocks that begin there.
  void Keep(const ParameterBlock& index, std::string_view piece, int64_t offset) {
    const int64_t end = offset + static_cast<int64_t>(piece.size());
    int64_t from = offset;
    for (; next_ < index.headers.size() && index.headers[next_].offset <= end; ++next_) {
      const HeaderLine& header = index.headers[next_];
      const int64_t to = header.offset;
      if (open_) {
        file_.kept_.append(
            piece.substr(static_cast<size_t>(from - offset), static_cast<size_t>(to - from)));
      }
      const size_t record = static_cast<size_t>(header.block);
      const bool first = index.blocks[record].line == header.line;
      open_ = first && !IsWindowedBlockName(header.name);
      if (file_.keptAt_.size() <= record) {
        file_.keptAt_.resize(record + 1, -1);
        file_.vertexFound_.resize(record + 1);
        file_.keepValues_.resize(record + 1, 0);
      }
      if (open_) file_.keptAt_[record] = static_cast<int64_t>(file_.kept_.size());
      if (first && IsVerticesBlockName(header.name)) {
        vertexBlocks_.emplace_back(record, next_);
        file_.keepValues_[record] = KeepVertexValues(index, next_);
      }
      from = to;
    }
    if (open_) file_.kept_.append(piece.substr(static_cast<size_t>(from - offset)));
  }

  // Whether the values of the lines of the vertices block of header h go to the file's
  // QlnLineValues: only with the caller's index, whole already, and only where the block's
  // bytes can hold its lines as sound ones, so that a block of short lines asks no storage out
  // of proportion to the file.
  bool KeepVertexValues(const ParameterBlock& index, size_t h) const {
    if (file_.values_ == nullptr || index_ != nullptr) return false;
    const HeaderLine& header = index.headers[h];
    const int64_t end = h + 1 < index.headers.size()
                            ? index.headers[h + 1].offset
                            : static_cast<int64_t>(index.InputText().size());
    // A sound line: fifteen numbers of at least eight characters, fourteen commas.
    constexpr int64_t kLeastLineBytes = kQlnVertexValues * 8 + kQlnVertexValues - 1;
    return int64_t{header.lineCount} * kLeastLineBytes <= end - header.offset &&
           file_.values_->StartVertices(static_cast<size_t>(header.block), header.lineCount);
  }

  FileState& file_;
  ParameterBlock* index_ = nullptr;  // the index made here, if not the caller's
  size_t next_ = 0;                  // the first header not yet looked at by Keep
  bool open_ = false;                // the lines read belong to a kept record
  // The vertices blocks whose lines may go on in the next window: record and header.
  std::vector<std::pair<size_t, size_t>> vertexBlocks_;
};

// Surfaces of fewer lines than this in their kept blocks are checked in runs of about this many
// lines, a run to a work item.
constexpr int64_t kSurfaceRunLines = 1024;

class Checker {
 public:
  // A checker of the file, or of some of its surfaces for the file's (Run) once it has checked
  // the rest.
  explicit Checker(FileState& file) : file_(file) {
    reader_.OpenForInput(file_.kept_, static_cast<int64_t>(file_.kept_.size()));
  }

  // The problems of the file in order: those of its blocks (the data lines of vertices and
  // faces checked window by window once the rest is), then those of its line ends. false with
  // error when a window cannot be read again.
  bool Run(std::vector<QlnProblem>* problems, std::string& error) {
    BuildHeaders();
    file_.materialCount_ = ReadCount("Materials", "NumberOfMaterials", "Material - ");
    file_.surfaceCount_ = ReadCount("LOD 0", "NumberOfSurfaces", "LOD 0 - Surface ");
    CheckBlockList();
    CheckMaterials();
    CheckLodInformation();
    CheckHierarchy();
    CheckSurfaces();
    if (!CheckWindowedLines(error)) return false;
    *problems = Gather();
    ReportLineEnds(*problems);
    return true;
  }

 private:
  void Report(std::string_view block, int64_t line, std::string message) {
    // Beyond one more than room for, the rest cannot be reported anyway (Gather).
    if (reported_ > file_.maxProblems_) return;
    ++reported_;
    findings_.push_back(Finding{QlnProblem{std::string(block), line, std::move(message)}, -1});
  }

  // The problems in order, the data checks' findings in their places: at most maxProblems_,
  // then one saying that checking stopped when there are more.
  std::vector<QlnProblem> Gather() {
    std::vector<QlnProblem> problems;
    bool stopped = false;
    auto add = [&](QlnProblem& problem) {
      if (stopped) return;
      if (problems.size() == file_.maxProblems_) {
        problems.push_back(QlnProblem{"", 0, "too many problems; checking stopped"});
        stopped = true;
        return;
      }
      problems.push_back(std::move(problem));
    };
    for (Finding& finding : findings_) {
      if (finding.dataCheck < 0) {
        add(finding.problem);
        continue;
      }
      DataCheck& check = file_.dataChecks_[static_cast<size_t>(finding.dataCheck)];
      if (check.kind == DataCheck::kFaces) {
        for (QlnProblem& problem : check.found) add(problem);
        continue;
      }
      const std::string block = SurfaceBlockName(check, " - Vertices");
      for (QlnProblem& problem : file_.vertexFound_[static_cast<size_t>(check.record)]) {
        problem.block = block;
        add(problem);
      }
    }
    return problems;
  }

  // The headers from the block index, with the kept lines of each entry block, which are few.
  void BuildHeaders() {
    const ParameterBlock& index = *file_.index_;
    file_.keptAt_.resize(index.blocks.size(), -1);
    file_.vertexFound_.resize(index.blocks.size());
    file_.keepValues_.resize(index.blocks.size(), 0);
    file_.headers_.reserve(index.headers.size());
    file_.firstHeader_.assign(index.blocks.size(), 0);
    for (const HeaderLine& line : index.headers) {
      const bool first = index.blocks[static_cast<size_t>(line.block)].line == line.line;
      if (first) file_.firstHeader_[static_cast<size_t>(line.block)] = file_.headers_.size();
      Header& header = file_.headers_.emplace_back();
      header.name = line.name;
      header.line = line.line;
      const int64_t keptAt = file_.keptAt_[static_cast<size_t>(line.block)];
      if (!first || keptAt < 0 || IsDataBlockName(line.name)) continue;
      header.keptAt = keptAt;
      header.lineCount = line.lineCount;
    }
    // Lines of the text before its first header.
    const int64_t before =
        file_.headers_.empty() ? (file_.textSize_ == 0 ? 0 : 1) : file_.headers_[0].line - 1;
    if (before > 0) Report("", 1, "lines before the first block belong to no block");
  }

  // Reports lines that do not end in carriage return and line feed on disk.
  void ReportLineEnds(std::vector<QlnProblem>& problems) const {
    const LineEnds& ends = file_.lineEnds_;
    if (ends.bareFeeds > 0) {
      problems.push_back(
          QlnProblem{"", ends.firstBareFeed,
                     Number(ends.bareFeeds) +
                         " lines end in a line feed without a carriage return, the first here"});
    }
    if (ends.bareReturns > 0) {
      problems.push_back(QlnProblem{
          "", ends.firstBareReturn,
          Number(ends.bareReturns) + " carriage returns without a line feed, the first here"});
    }
    if (!ends.lastLineEnded && !file_.windows_.empty()) {
      problems.push_back(QlnProblem{"", ends.lastLine, "the last line has no line end"});
    }
  }

  // The first header of that name (reader's rule: ASCII case ignored), or null.
  const Header* Find(const std::string& name) const {
    const int index = file_.index_->FindBlock(name.c_str());
    return index < 0 ? nullptr : &file_.headers_[file_.firstHeader_[static_cast<size_t>(index)]];
  }

  // The line of the block's first entry line with key, or the header's line.
  int64_t EntryLine(const Header& header, std::string_view key) const {
    if (header.keyLines.empty() && header.keptAt >= 0) {
      const std::string_view text = file_.kept_;
      size_t at = static_cast<size_t>(header.keptAt);
      const size_t lines =
          std::min<size_t>(static_cast<size_t>(header.lineCount), kMaxKeptEntryLines);
      for (size_t k = 0; k < lines && at < text.size(); ++k) {
        header.keyLines.emplace(EntryLineKey(TextLineAt(text, static_cast<int64_t>(at))),
                                header.line + 1 + static_cast<int64_t>(k));
        const size_t feed = text.find('\n', at);
        at = feed == std::string_view::npos ? text.size() : feed + 1;
      }
    }
    auto found = header.keyLines.find(LowerAscii(key));
    return found != header.keyLines.end() ? found->second : header.line;
  }

  // Reads an entry block; false (reported) when it is absent.
  bool ReadEntries(const std::string& name, const Header** header) {
    const int index = file_.index_->FindBlock(name.c_str());
    if (index < 0) return false;
    *header = &file_.headers_[file_.firstHeader_[static_cast<size_t>(index)]];
    const BlockLocation& block = file_.index_->blocks[static_cast<size_t>(index)];
    reader_.ReadEntryLines(KeptAt(index), block.lineCount);
    IndexValues();
    return true;
  }

  // Where the lines of record index stand in the kept text (its end when they are not kept).
  int64_t KeptAt(int index) const {
    const int64_t at = file_.keptAt_[static_cast<size_t>(index)];
    return at >= 0 ? at : static_cast<int64_t>(file_.kept_.size());
  }

  // Every key's value in the entry block just read, as GetValue gives it (the key's first line
  // wins), by key in lower case. Asking GetValue key by key would scan the block each time, and
  // a surface header may list any number of material indices.
  // The pairs' storage is kept from block to block, so that reading a block's values allocates
  // nothing once blocks of its size have been read.
  void IndexValues() {
    valueCount_ = 0;
    valueIndex_.clear();
    oneLine_.entries.resize(1);
    oneLine_.entryCount = 1;
    for (const std::string& entry : reader_.entries) {
      const std::string& key =
          Lower(std::string_view(entry).substr(0, std::min(entry.find('='), entry.find('\n'))));
      oneLine_.entries[0].assign(entry);  // GetValue over this one line alone
      oneLine_.GetValue(key.c_str(), value_);
      if (valueCount_ == values_.size()) values_.emplace_back();
      values_[valueCount_].first.assign(key);
      values_[valueCount_].second.assign(value_);
      ++valueCount_;
    }
    // Many keys are found through a hash index (the first of a key wins), few by a scan.
    if (valueCount_ > kFewValues) {
      for (size_t v = 0; v < valueCount_; ++v) valueIndex_.emplace(values_[v].first, v);
    }
  }

  // The value of lowerKey (in lower case) in the entry block just read, or null.
  const std::string* FindValue(std::string_view lowerKey) const {
    if (valueCount_ > kFewValues) {
      const auto found = valueIndex_.find(lowerKey);
      return found != valueIndex_.end() ? &values_[found->second].second : nullptr;
    }
    for (size_t v = 0; v < valueCount_; ++v) {
      if (values_[v].first == lowerKey) return &values_[v].second;
    }
    return nullptr;
  }

  // The keys of the entry block just read; reports lines without "=" and repeated keys.
  // The keys view reader_'s entry lines, until the next read.
  std::vector<std::string_view> Keys(const Header& header) {
    std::vector<std::string_view> keys;
    seen_.Clear();
    for (const std::string& entry : reader_.entries) {
      size_t equals = entry.find('=');
      const std::string_view key =
          std::string_view(entry).substr(0, std::min(equals, entry.find('\n')));
      if (equals == std::string::npos) {
        Report(header.name, EntryLine(header, key), "entry line without \"=\": " + Quoted(key));
        continue;
      }
      if (!seen_.Insert(key)) {
        Report(header.name, EntryLine(header, key), "key " + Quoted(key) + " repeated");
        continue;
      }
      keys.push_back(key);
    }
    return keys;
  }

  // The integer value of key in the entry block just read, or -1 (reported) when it is absent
  // or not written as "%i" writes a number of at least min.
  int64_t IntEntry(const Header& header, const std::string& key, int64_t min) {
    const std::string* found = FindValue(Lower(key));
    if (found == nullptr) {
      Report(header.name, header.line, "no " + Quoted(key) + " entry");
      return -1;
    }
    const std::string& value = *found;
    int64_t number = 0;
    if (!ReadIntText(value, &number) || number < min) {
      Report(header.name, EntryLine(header, key),
             Quoted(key) + " is " + Quoted(value) + ", not an integer of at least " + Number(min));
      return -1;
    }
    return number;
  }

  void ReportUnknownKeys(const Header& header, const std::vector<std::string_view>& keys,
                         const std::vector<std::string>& known) {
    known_.Clear();
    for (const std::string& k : known) known_.Insert(k);
    for (std::string_view key : keys) {
      if (!known_.Contains(key)) {
        Report(header.name, EntryLine(header, key), "unexpected key " + Quoted(key));
      }
    }
  }

  // The count that a header block gives for the blocks named prefix + number; when the block
  // or its count is unusable, the number of such blocks present, so the rest is still checked.
  int64_t ReadCount(const std::string& name, const std::string& key, const std::string& prefix) {
    const Header* header = nullptr;
    if (ReadEntries(name, &header)) {
      int64_t count = IntEntry(*header, key, 0);
      ReportUnknownKeys(*header, Keys(*header), {key});
      // Every counted block needs a name of its own, so a count beyond the distinct names
      // cannot be met (the QLN file model bounds it so too); taken as it stands it would have
      // the checker look for billions of blocks.
      int64_t blocks = static_cast<int64_t>(file_.firstHeader_.size());
      if (count > blocks) {
        Report(header->name, EntryLine(*header, key),
               Quoted(key) + " is " + Number(count) + " but the file has only " + Number(blocks) +
                   " blocks");
        count = -1;
      }
      if (count >= 0) return count;
    }
    int64_t present = 0;
    while (Find(prefix + Number(present)) != nullptr) ++present;
    return present;
  }

  // The blocks the file is expected to hold, in order: as many as ExpectedName names.
  size_t ExpectedCount() const {
    return static_cast<size_t>(file_.materialCount_) + 4 +
           4 * static_cast<size_t>(file_.surfaceCount_);
  }

  // The i-th block the file is expected to hold, into name (its storage kept).
  void ExpectedName(size_t i, std::string& name) const {
    const size_t materials = static_cast<size_t>(file_.materialCount_);
    if (i == 0) {
      name = "Materials";
    } else if (i <= materials) {
      name = "Material - ";
      AppendInt(name, static_cast<int64_t>(i - 1));
    } else if (i - materials <= 3) {
      static const char* const kMiddle[] = {"Object Hierarchy", "LOD Information", "LOD 0"};
      name = kMiddle[i - materials - 1];
    } else {
      static const char* const kSuffixes[] = {"", " - Vertices", " - Faces",
                                              " - Object Pointer List"};
      const size_t k = i - materials - 4;
      name = "LOD 0 - Surface ";
      AppendInt(name, static_cast<int64_t>(k / 4));
      name += kSuffixes[k % 4];
    }
  }

  std::string ExpectedName(size_t i) const {
    std::string name;
    ExpectedName(i, name);
    return name;
  }

  // Each header against the expected blocks, told apart by their records in the block index: a
  // header that is not the first of its record repeats a name (ASCII case ignored). The lookups
  // and comparisons, one per block, run in chunks side by side.
  void CheckBlockList() {
    constexpr size_t kNone = static_cast<size_t>(-1);
    constexpr size_t kChunk = 4096;
    const size_t count = ExpectedCount();
    std::vector<int> recordOf(count);
    RunParts((count + kChunk - 1) / kChunk, [&](size_t c) {
      std::string name;
      for (size_t i = c * kChunk; i < std::min(count, (c + 1) * kChunk); ++i) {
        ExpectedName(i, name);
        recordOf[i] = file_.index_->FindBlock(name.c_str());
      }
    });
    std::vector<size_t> expectedAt(file_.index_->blocks.size(), kNone);
    std::vector<size_t> missing;
    for (size_t i = 0; i < count; ++i) {
      const int index = recordOf[i];
      if (index < 0) missing.push_back(i);
      if (index >= 0 && expectedAt[static_cast<size_t>(index)] == kNone) {
        expectedAt[static_cast<size_t>(index)] = i;
      }
    }
    // Whether each first header of a record holds its expected name in other letter case.
    const size_t headers = file_.headers_.size();
    std::vector<char> caseDiffers(headers, 0);
    RunParts((headers + kChunk - 1) / kChunk, [&](size_t c) {
      std::string name;
      for (size_t h = c * kChunk; h < std::min(headers, (c + 1) * kChunk); ++h) {
        const size_t record = static_cast<size_t>(file_.index_->headers[h].block);
        if (file_.firstHeader_[record] != h || expectedAt[record] == kNone) continue;
        ExpectedName(expectedAt[record], name);
        caseDiffers[h] = name != file_.headers_[h].name;
      }
    });
    size_t lastOrder = 0;
    bool orderReported = false;
    for (size_t h = 0; h < headers; ++h) {
      const Header& header = file_.headers_[h];
      const size_t record = static_cast<size_t>(file_.index_->headers[h].block);
      const size_t at = expectedAt[record];
      if (file_.firstHeader_[record] != h) {
        Report(header.name, header.line, "block repeated; a reader reaches only the first");
      } else if (at == kNone) {
        Report(header.name, header.line, "unexpected block");
      } else {
        if (caseDiffers[h]) {
          Report(header.name, header.line,
                 "block name differs in letter case from " + Quoted(ExpectedName(at)));
        }
        if (at < lastOrder && !orderReported) {
          Report(header.name, header.line,
                 "block out of order: it belongs before " + Quoted(ExpectedName(lastOrder)));
          orderReported = true;
        }
        lastOrder = std::max(lastOrder, at);
      }
    }
    for (size_t i : missing) Report(ExpectedName(i), 0, "missing block");
  }

  void CheckMaterials() {
    for (int64_t m = 0; m < file_.materialCount_; ++m) {
      const Header* header = nullptr;
      if (!ReadEntries("Material - " + Number(m), &header)) continue;
      const std::vector<std::string_view> keys = Keys(*header);
      ReportUnknownKeys(*header, keys, {"TextureMap", "TextureFormat", "Alpha", "SpecularPower"});
      std::string value;
      if (!reader_.GetValue("TextureMap", value)) {
        Report(header->name, header->line, "no \"TextureMap\" entry");
      }
      if (reader_.GetValue("TextureFormat", value) && value != "4444") {
        Report(header->name, EntryLine(*header, "TextureFormat"),
               "\"TextureFormat\" is " + Quoted(value) + ", not 4444");
      }
      for (const char* key : {"Alpha", "SpecularPower"}) {
        if (reader_.GetValue(key, value) && !IsFloatField(value)) {
          Report(header->name, EntryLine(*header, key),
                 Quoted(key) + " is " + Quoted(value) + ", " + NotFixed6(value));
        }
      }
    }
  }

  void CheckLodInformation() {
    const Header* header = nullptr;
    if (!ReadEntries("LOD Information", &header)) return;
    int64_t lods = IntEntry(*header, "NumberOfLOD", 0);
    if (lods >= 0 && lods != 1) {
      Report(header->name, EntryLine(*header, "NumberOfLOD"), "\"NumberOfLOD\" is not 1");
    }
    ReportUnknownKeys(*header, Keys(*header), {"NumberOfLOD"});
  }

  // Checks every line of the kept data block name in order: check(line, raw, fields, findings)
  // gets the line's number, its text and its fields (SplitQlnFields), without the line end.
  // Answers the number of lines the block holds, -1 when it is absent.
  template <class Check>
  int64_t CheckDataLines(const std::string& name, Check check) {
    const int index = file_.index_->FindBlock(name.c_str());
    if (index < 0) return -1;
    const Header* header = &file_.headers_[file_.firstHeader_[static_cast<size_t>(index)]];
    const BlockLocation& block = file_.index_->blocks[static_cast<size_t>(index)];
    Findings findings;
    findings.room = file_.maxProblems_ > reported_ ? file_.maxProblems_ - reported_ : 0;
    reader_.EnterDataLines(KeptAt(index), block.lineCount);
    std::string_view raw;
    int64_t lines = block.lineCount;
    for (int32_t k = 0; k < block.lineCount && !findings.Full(); ++k) {
      if (!reader_.ReadRawDataLine(raw)) {
        lines = k;
        break;
      }
      SplitQlnFields(raw, fields_);
      check(header->line + 1 + k, raw, static_cast<const std::vector<std::string_view>&>(fields_),
            findings);
    }
    for (QlnProblem& problem : findings.problems) {
      Report(problem.block, problem.line, std::move(problem.message));
    }
    return lines;
  }

  // Sets data check slot to check the lines of block name (vertices or faces) window by window,
  // its findings to stand here among the problems. Answers the number of lines the block holds,
  // -1 when it is absent.
  int64_t DeferDataLines(const std::string& name, size_t slot) {
    const int index = file_.index_->FindBlock(name.c_str());
    if (index < 0) return -1;
    file_.dataChecks_[slot].record = index;
    if (reported_ <= file_.maxProblems_) {
      findings_.push_back(Finding{QlnProblem{}, static_cast<int64_t>(slot)});
    }
    return file_.index_->blocks[static_cast<size_t>(index)].lineCount;
  }

  void CheckHierarchy() {
    const std::string name = "Object Hierarchy";
    std::unordered_set<std::string> names;
    bool namesKnown = true;  // false once a line's name cannot be told from its fields
    int64_t index = 0;
    std::vector<std::string_view> scratch;
    HierarchyFields fields;
    std::string node, parent;
    file_.nodeCount_ = CheckDataLines(name, [&](int64_t line, std::string_view raw, const auto&,
                                                Findings& out) {
      int64_t k = index++;
      if (!SplitHierarchyLine(raw, scratch, fields)) {
        out.Report(name, line,
                   "hierarchy line with " + Number(static_cast<int64_t>(fields.fieldCount)) +
                       " fields, not 14");
        namesKnown = false;
        return;
      }
      for (std::string_view number : fields.numbers) {
        if (!IsFloatField(number)) {
          out.Report(name, line, "transform value " + Quoted(number) + " is " + NotFixed6(number));
          break;
        }
      }
      SplitNameAndParent(fields.names, names, node, parent);
      if (k > 0 && namesKnown && names.count(parent) == 0) {
        out.Report(name, line, "parent " + Quoted(parent) + " is no node above this line");
      }
      names.insert(node);
    });
  }

  // What a surface's header block says, for the checks of its data blocks.
  struct SurfaceHeader {
    const Header* header = nullptr;  // null when the block is missing
    int64_t vertexCount = -1;        // -1 where the header gives no count
    int64_t faceCount = -1;
  };

  // Each node's run of vertices in a surface, from its pointer list: first vertex and count.
  struct VertexRuns {
    std::vector<std::pair<int64_t, int64_t>> runs;
    bool sound = true;  // consecutive from 0, one per node, covering every vertex
  };

  // The surfaces in order but for the lines of their vertices and faces (CheckWindowedLines):
  // runs of small ones side by side, a run to a work item, and a large one alone here; the
  // problems join in surface order, as one checker going through them would find them.
  void CheckSurfaces() {
    file_.dataChecks_.resize(static_cast<size_t>(file_.surfaceCount_) * 2);
    std::vector<int64_t> runStarts;  // first surface of each run of small ones, then its end
    auto checkRuns = [&] {
      if (runStarts.size() < 2) return;
      std::vector<std::vector<Finding>> found(runStarts.size() - 1);
      RunParts(found.size(), [&](size_t r) {
        Checker part(file_);
        for (int64_t s = runStarts[r]; s < runStarts[r + 1]; ++s) part.CheckSurface(s);
        found[r] = std::move(part.findings_);
      });
      for (std::vector<Finding>& findings : found) {
        for (Finding& finding : findings) {
          if (finding.dataCheck < 0) {
            Report(finding.problem.block, finding.problem.line, std::move(finding.problem.message));
          } else if (reported_ <= file_.maxProblems_) {
            findings_.push_back(std::move(finding));
          }
        }
      }
      runStarts.clear();
    };
    int64_t runLines = 0;
    for (int64_t s = 0; s < file_.surfaceCount_; ++s) {
      const int64_t lines = SurfaceDataLines(s);
      if (lines >= kSurfaceRunLines) {
        if (!runStarts.empty()) runStarts.push_back(s);
        checkRuns();
        CheckSurface(s);
        continue;
      }
      if (runStarts.empty() || runLines + lines > kSurfaceRunLines) {
        runStarts.push_back(s);
        runLines = 0;
      }
      runLines += lines;
    }
    if (!runStarts.empty()) runStarts.push_back(file_.surfaceCount_);
    checkRuns();
  }

  // The lines of a surface's kept blocks, as the index counts them.
  int64_t SurfaceDataLines(int64_t s) const {
    std::string name = "LOD 0 - Surface ";
    AppendInt(name, s);
    int64_t lines = 0;
    for (const char* suffix : {"", " - Object Pointer List"}) {
      const int index = file_.index_->FindBlock((name + suffix).c_str());
      if (index >= 0) lines += file_.index_->blocks[static_cast<size_t>(index)].lineCount;
    }
    return lines;
  }

  void CheckSurface(int64_t s) {
    const std::string headerName = "LOD 0 - Surface " + Number(s);
    const SurfaceHeader header = CheckSurfaceHeader(headerName);
    const int64_t vertexCount = CheckSurfaceVertices(s, headerName, header);
    VertexRuns runs = CheckVertexRuns(headerName, vertexCount);
    CheckSurfaceFaces(s, headerName, header, vertexCount, std::move(runs));
  }

  // The counts and the material indices of the surface's header block.
  SurfaceHeader CheckSurfaceHeader(const std::string& headerName) {
    SurfaceHeader result;
    const Header* header = nullptr;
    if (!ReadEntries(headerName, &header)) return result;
    result.header = header;
    result.vertexCount = IntEntry(*header, "NumberOfVertices", 0);
    result.faceCount = IntEntry(*header, "NumberOfFaces", 0);
    int64_t indexCount = IntEntry(*header, "NumberOfMaterials", 0);
    // Every index needs an entry line of its own; only that many are looked for.
    int64_t entryLines = static_cast<int64_t>(reader_.entries.size());
    if (indexCount > entryLines) {
      Report(headerName, EntryLine(*header, "NumberOfMaterials"),
             "\"NumberOfMaterials\" is " + Number(indexCount) + " but the block has only " +
                 Number(entryLines) + " entry lines");
      indexCount = entryLines;
    }
    std::vector<std::string> known = {"NumberOfVertices", "NumberOfFaces", "NumberOfMaterials"};
    for (int64_t k = 0; k < indexCount; ++k) {
      std::string key = "Material#" + Number(k);
      known.push_back(key);
      int64_t index = IntEntry(*header, key, 0);
      if (index >= 0 && index >= file_.materialCount_) {
        Report(headerName, EntryLine(*header, key),
               Quoted(key) + " names material " + Number(index) + ", which does not exist");
      }
    }
    ReportUnknownKeys(*header, Keys(*header), known);
    return result;
  }

  // The vertex lines against the header's count; answers the vertex count the other blocks are
  // held to (the header's, else the lines there are).
  int64_t CheckSurfaceVertices(int64_t s, const std::string& headerName,
                               const SurfaceHeader& header) {
    const std::string vertices = headerName + " - Vertices";
    DataCheck& check = file_.dataChecks_[static_cast<size_t>(2 * s)];
    check.kind = DataCheck::kVertices;
    check.surface = s;
    const int64_t vertexLines = DeferDataLines(vertices, static_cast<size_t>(2 * s));
    if (header.header != nullptr && header.vertexCount >= 0 && vertexLines >= 0 &&
        vertexLines != header.vertexCount) {
      Report(headerName, EntryLine(*header.header, "NumberOfVertices"),
             "\"NumberOfVertices\" is " + Number(header.vertexCount) + " but " + Quoted(vertices) +
                 " has " + Number(vertexLines) + " lines");
    }
    return header.vertexCount >= 0 ? header.vertexCount : std::max<int64_t>(vertexLines, 0);
  }

  // The pointer list: one run per node, each following the one before, adding up to
  // vertexCount.
  VertexRuns CheckVertexRuns(const std::string& headerName, int64_t vertexCount) {
    const std::string pointers = headerName + " - Object Pointer List";
    VertexRuns result;
    int64_t expectedFirst = 0;
    int64_t pointerLines =
        CheckDataLines(pointers, [&](int64_t line, std::string_view, const auto& f, Findings& out) {
          int64_t first = 0;
          int64_t count = 0;
          if (f.size() != 2 || !ReadIntText(f[0], &first) || !ReadIntText(f[1], &count)) {
            out.Report(pointers, line, "pointer line is not two integers");
            result.sound = false;
            return;
          }
          if (count < 0) {
            out.Report(pointers, line, "negative vertex count");
            result.sound = false;
          }
          if (first != expectedFirst) {
            out.Report(pointers, line,
                       "first vertex " + Number(first) + " does not follow the run before (" +
                           Number(expectedFirst) + ")");
            result.sound = false;
          }
          expectedFirst = first + count;
          result.runs.emplace_back(first, count);
        });
    if (pointerLines < 0) {
      result.sound = false;
      return result;
    }
    if (file_.nodeCount_ >= 0 && pointerLines != file_.nodeCount_) {
      Report(pointers, 0,
             Number(pointerLines) + " pointer lines for " + Number(file_.nodeCount_) +
                 " hierarchy lines");
      result.sound = false;
    }
    if (result.sound && expectedFirst != vertexCount) {
      Report(
          pointers, 0,
          "the runs add up to " + Number(expectedFirst) + " vertices, not " + Number(vertexCount));
      result.sound = false;
    }
    return result;
  }

  // The face lines (CheckFaceLine), as many as the header says.
  void CheckSurfaceFaces(int64_t s, const std::string& headerName, const SurfaceHeader& header,
                         int64_t vertexCount, VertexRuns runs) {
    const std::string faces = headerName + " - Faces";
    DataCheck& check = file_.dataChecks_[static_cast<size_t>(2 * s + 1)];
    check.kind = DataCheck::kFaces;
    check.surface = s;
    check.vertexCount = vertexCount;
    check.runs = std::move(runs.runs);
    check.runsSound = runs.sound;
    const int64_t faceLines = DeferDataLines(faces, static_cast<size_t>(2 * s + 1));
    if (header.header != nullptr && header.faceCount >= 0 && faceLines >= 0 &&
        faceLines != header.faceCount) {
      Report(headerName, EntryLine(*header.header, "NumberOfFaces"),
             "\"NumberOfFaces\" is " + Number(header.faceCount) + " but " + Quoted(faces) +
                 " has " + Number(faceLines) + " lines");
    }
  }

  // The lines of the faces blocks, going over the windows that hold them again: each such
  // window's parts are checked side by side, a part to a work item, and what each block's lines
  // show joins its findings in file order. false with error when a window cannot be read again.
  bool CheckWindowedLines(std::string& error) {
    const std::vector<BlockLocation>& blocks = file_.index_->blocks;
    std::vector<size_t> order;  // the faces checks with lines, in file order
    for (size_t c = 0; c < file_.dataChecks_.size(); ++c) {
      const DataCheck& check = file_.dataChecks_[c];
      if (check.kind == DataCheck::kFaces && check.record >= 0 &&
          blocks[static_cast<size_t>(check.record)].lineCount > 0) {
        order.push_back(c);
      }
    }
    auto blockOf = [&](size_t c) -> const BlockLocation& {
      return blocks[static_cast<size_t>(file_.dataChecks_[c].record)];
    };
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return blockOf(a).line < blockOf(b).line; });
    // By data check: its lines' values go to the file's QlnLineValues. Only while the file is
    // sound so far: a reader takes them only from a sound one.
    std::vector<char> keep(file_.dataChecks_.size(), 0);
    if (file_.values_ != nullptr && SoundSoFar()) {
      for (size_t c : order) {
        keep[c] = file_.values_->StartFaces(static_cast<size_t>(file_.dataChecks_[c].record),
                                            blockOf(c).lineCount);
      }
    }
    std::vector<LineUnit> units;
    std::vector<std::vector<size_t>> unitsOfPart;
    size_t cursor = 0;
    for (size_t w = 0; w < file_.windows_.size() && cursor < order.size(); ++w) {
      const Window& window = file_.windows_[w];
      if (window.offset >= file_.textSize_) break;
      const int64_t first = window.firstLine;
      const int64_t end = w + 1 < file_.windows_.size() ? file_.windows_[w + 1].firstLine
                                                        : std::numeric_limits<int64_t>::max();
      auto endOf = [&](size_t c) { return blockOf(c).line + blockOf(c).lineCount; };
      while (cursor < order.size() && endOf(order[cursor]) <= first) ++cursor;
      if (cursor == order.size() || blockOf(order[cursor]).line >= end) continue;
      const TextParts& parts = file_.windowParts_[w];
      units.clear();
      unitsOfPart.assign(parts.offsets.size(), {});
      for (size_t k = cursor; k < order.size() && blockOf(order[k]).line < end; ++k) {
        if (file_.dataChecks_[order[k]].found.size() > file_.maxProblems_) continue;
        const BlockLocation& block = blockOf(order[k]);
        const LineSpan span = SpanInWindow(block.line, endOf(order[k]), first, end);
        AddLineUnits(parts, window, block, span.from, span.to, order[k], file_.maxProblems_, units,
                     unitsOfPart);
      }
      if (units.empty()) continue;
      std::string_view bytes;
      if (!file_.source_->Again(window.offset, window.size, &bytes, error)) return false;
      const std::string_view text = bytes.substr(
          0, static_cast<size_t>(std::min<int64_t>(file_.textSize_ - window.offset,
                                                   static_cast<int64_t>(bytes.size()))));
      RunParts(unitsOfPart.size(), [&](size_t p) {
        std::string block;  // the name of the block of named's lines
        size_t named = std::numeric_limits<size_t>::max();
        RunSpan run;
        CheckLineUnits(text, units, unitsOfPart[p],
                       [&](LineUnit& unit, int32_t k, std::string_view raw, auto& fields) {
                         const DataCheck& check = file_.dataChecks_[unit.check];
                         if (named != unit.check) {
                           block = SurfaceBlockName(check, " - Faces");
                           named = unit.check;
                           run = RunSpan{};
                         }
                         int32_t values[kQlnFaceValues];
                         if (CheckFaceLine(check, block, unit.firstLine + k, raw, fields,
                                           unit.findings, values, run) &&
                             keep[unit.check] != 0) {
                           file_.values_->PutFace(static_cast<size_t>(check.record),
                                                  unit.range.first + k, values);
                           ++unit.put;
                         }
                       });
      });
      if (file_.values_ != nullptr) {
        for (const LineUnit& unit : units) {
          const size_t record = static_cast<size_t>(file_.dataChecks_[unit.check].record);
          if (unit.put > 0) file_.values_->Filled(record, unit.put);
        }
      }
      for (LineUnit& unit : units) {
        std::vector<QlnProblem>& found = file_.dataChecks_[unit.check].found;
        for (QlnProblem& problem : unit.findings.problems) {
          if (found.size() > file_.maxProblems_) break;
          found.push_back(std::move(problem));
        }
      }
    }
    return true;
  }

  // Whether nothing is found yet but in the faces' lines, which are checked last.
  bool SoundSoFar() const {
    const LineEnds& ends = file_.lineEnds_;
    if (reported_ > 0 || ends.bareFeeds > 0 || ends.bareReturns > 0 || !ends.lastLineEnded) {
      return false;
    }
    for (const std::vector<QlnProblem>& found : file_.vertexFound_) {
      if (!found.empty()) return false;
    }
    return true;
  }

  static std::string SurfaceBlockName(const DataCheck& check, const char* suffix) {
    return "LOD 0 - Surface " + Number(check.surface) + suffix;
  }

  FileState& file_;
  std::vector<Finding> findings_;
  size_t reported_ = 0;    // problems in findings_ (not counting those of data checks)
  ParameterBlock reader_;  // reads the kept lines of file_.index_'s records
  std::vector<std::string_view> fields_;  // CheckDataLines'
  ParameterBlock oneLine_;                // holds one entry line of reader_ at a time
  // IndexValues of reader_: its first valueCount_ pairs of key (in lower case) and value.
  static constexpr size_t kFewValues = 16;
  std::vector<std::pair<std::string, std::string>> values_;
  size_t valueCount_ = 0;
  std::unordered_map<std::string_view, size_t> valueIndex_;
  std::string lower_;  // Lower's
  std::string value_;  // IndexValues'
  KeySet seen_;        // Keys'
  KeySet known_;       // ReportUnknownKeys'

  // text in lower case, in storage kept from call to call (valid until the next call).
  const std::string& Lower(std::string_view text) {
    lower_.assign(text);
    for (char& c : lower_) c = LowerAscii(c);
    return lower_;
  }
};

}  // namespace

bool IsQlnDataBlockName(std::string_view name) {
  return name == "Object Hierarchy" || EndsWith(name, " - Vertices") ||
         EndsWith(name, " - Faces") || EndsWith(name, " - Object Pointer List");
}

namespace {

// The problems of the file that source gives (index: its block index made already, or null),
// or false with error when it cannot be read.
bool CheckWindows(WindowSource& source, const ParameterBlock* index, QlnLineValues* values,
                  size_t maxProblems, std::vector<QlnProblem>* problems, std::string& error) {
  FileState file;
  file.source_ = &source;
  file.maxProblems_ = maxProblems;
  file.index_ = index;
  file.values_ = values;
  return FileScan(file).Run(error) && Checker(file).Run(problems, error);
}

}  // namespace

std::vector<QlnProblem> CheckQlnText(std::string_view bytes, size_t maxProblems,
                                     size_t windowBytes) {
  MemoryWindows source(bytes, windowBytes);
  std::vector<QlnProblem> problems;
  std::string error;
  CheckWindows(source, nullptr, nullptr, maxProblems, &problems, error);
  return problems;
}

std::vector<QlnProblem> CheckQlnText(std::string_view bytes, const ParameterBlock& index,
                                     size_t maxProblems) {
  MemoryWindows source(bytes, kTextWindowBytes);
  std::vector<QlnProblem> problems;
  std::string error;
  CheckWindows(source, &index, nullptr, maxProblems, &problems, error);
  return problems;
}

std::vector<QlnProblem> CheckQlnText(std::string_view bytes, const ParameterBlock& index,
                                     QlnLineValues& values, size_t maxProblems) {
  MemoryWindows source(bytes, kTextWindowBytes);
  std::vector<QlnProblem> problems;
  std::string error;
  CheckWindows(source, &index, &values, maxProblems, &problems, error);
  return problems;
}

std::vector<QlnProblem> CheckQlnFile(const std::string& path, size_t maxProblems,
                                     size_t windowBytes) {
  std::vector<QlnProblem> problems;
  std::string error;
#ifndef _WIN32
  DiskWindows source;
  if (source.Open(path, windowBytes, error) &&
      CheckWindows(source, nullptr, nullptr, maxProblems, &problems, error)) {
    return problems;
  }
#else
  FileBytes bytes;
  if (bytes.Read(path, error)) {
    MemoryWindows source(bytes.View(), windowBytes);
    if (CheckWindows(source, nullptr, nullptr, maxProblems, &problems, error)) return problems;
  }
#endif
  return {QlnProblem{"", 0, "cannot open " + path}};
}

std::string FormatQlnProblem(const QlnProblem& problem) {
  std::string text;
  if (problem.line > 0) {
    text += "line ";
    AppendInt(text, problem.line);
  }
  if (!problem.block.empty()) text += (text.empty() ? "[" : " [") + problem.block + "]";
  if (!text.empty()) text += ": ";
  text += problem.message;
  return text;
}
