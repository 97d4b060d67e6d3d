#include "check/qln_checker.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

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
  std::string_view name;                // the name in the block index's header line
  int64_t line = 0;                     // 1-based line of the header
  std::vector<std::string_view> lines;  // the block's raw lines (views into the text), kept for
                                        // entry blocks only
  // The line of the first of lines with each key (in lower case), made when first asked for.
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

// The line ends of part p of parts of bytes.
LineEnds ScanLineEnds(std::string_view bytes, const TextParts& parts, size_t p) {
  LineEnds ends;
  const char* const data = bytes.data();
  const int64_t end =
      p + 1 < parts.offsets.size() ? parts.offsets[p + 1] : static_cast<int64_t>(bytes.size());
  int64_t line = parts.lines[p];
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

// What the checks of a file share: its text, its index, and what the checks before the
// surfaces found.
struct FileState {
  std::string_view bytes_;  // the file as on disk
  std::string_view text_;   // what a text-mode stream reads of it
  size_t maxProblems_ = 0;
  TextParts parts_;
  LineEnds lineEnds_;
  std::vector<Header> headers_;
  std::vector<size_t> firstHeader_;  // the header of each record of index_
  std::vector<std::string> expected_;
  const ParameterBlock* index_ = nullptr;  // the text's block index: ownIndex_ or a caller's
  ParameterBlock ownIndex_;
  int64_t materialCount_ = 0;
  int64_t surfaceCount_ = 0;
  int64_t nodeCount_ = -1;
};

// Surfaces of fewer vertex and face lines than this are checked in runs of about this many
// lines, a run to a work item; a larger one alone, its blocks in parts.
constexpr int64_t kSurfaceRunLines = 8192;

class Checker {
 public:
  // part: a checker of some surfaces, for the file's (Run) once it has checked the rest.
  Checker(FileState& file, bool part) : file_(file), part_(part) {
    reader_.OpenForInput(file_.text_, static_cast<int64_t>(file_.text_.size()));
  }

  // The problems of the file, then those of its line ends when asked for.
  std::vector<QlnProblem> Run(bool checkLineEnds) {
    IndexFile();
    file_.materialCount_ = ReadCount("Materials", "NumberOfMaterials", "Material - ");
    file_.surfaceCount_ = ReadCount("LOD 0", "NumberOfSurfaces", "LOD 0 - Surface ");
    BuildExpected();
    CheckBlockList();
    CheckMaterials();
    CheckLodInformation();
    CheckHierarchy();
    CheckSurfaces();
    if (checkLineEnds) ReportLineEnds();
    return std::move(problems_);
  }

 private:
  void Report(std::string_view block, int64_t line, std::string message) {
    if (problems_.size() > file_.maxProblems_) return;
    // A part keeps one more, so that the merge still sees the limit.
    if (problems_.size() == file_.maxProblems_ && !part_) {
      problems_.push_back(QlnProblem{"", 0, "too many problems; checking stopped"});
      return;
    }
    problems_.push_back(QlnProblem{std::string(block), line, std::move(message)});
  }

  // The line ends of the whole file, part by part side by side; the header lines from the
  // block index, with the raw lines of each entry block, which are few.
  void IndexFile() {
    file_.parts_ = CutTextParts(file_.bytes_);
    std::vector<LineEnds> ends(file_.parts_.offsets.size());
    RunParts(ends.size(), [&](size_t p) { ends[p] = ScanLineEnds(file_.bytes_, file_.parts_, p); });
    for (const LineEnds& part : ends) file_.lineEnds_.Add(part);
    if (file_.index_ == nullptr) {
      file_.ownIndex_.OpenForInput(file_.text_, 0);
      file_.index_ = &file_.ownIndex_;
    }
    if (!ends.empty() && !file_.bytes_.empty()) {
      file_.lineEnds_.lastLineEnded = ends.back().lastLineEnded;
      file_.lineEnds_.lastLine = ends.back().lastLine;
    }
    file_.headers_.reserve(file_.index_->headers.size());
    file_.firstHeader_.assign(file_.index_->blocks.size(), 0);
    for (const HeaderLine& line : file_.index_->headers) {
      if (file_.index_->blocks[static_cast<size_t>(line.block)].line == line.line) {
        file_.firstHeader_[static_cast<size_t>(line.block)] = file_.headers_.size();
      }
      Header& header = file_.headers_.emplace_back();
      header.name = line.name;
      header.line = line.line;
      if (IsDataBlockName(line.name)) continue;
      size_t at = static_cast<size_t>(line.offset);
      const size_t kept = std::min<size_t>(static_cast<size_t>(line.lineCount), kMaxKeptEntryLines);
      header.lines.reserve(kept);
      for (size_t k = 0; k < kept && at < file_.text_.size(); ++k) {
        header.lines.push_back(TextLineAt(file_.text_, static_cast<int64_t>(at)));
        const size_t feed = file_.text_.find('\n', at);
        at = feed == std::string_view::npos ? file_.text_.size() : feed + 1;
      }
    }
    // Lines of the text before its first header.
    const int64_t before =
        file_.headers_.empty() ? (file_.text_.empty() ? 0 : 1) : file_.headers_[0].line - 1;
    if (before > 0) Report("", 1, "lines before the first block belong to no block");
  }

  // Reports lines that do not end in carriage return and line feed on disk.
  void ReportLineEnds() {
    if (file_.lineEnds_.bareFeeds > 0) {
      problems_.push_back(QlnProblem{"", file_.lineEnds_.firstBareFeed,
                                     Number(file_.lineEnds_.bareFeeds) +
                                         " lines end in a line feed without a carriage return, "
                                         "the first here"});
    }
    if (file_.lineEnds_.bareReturns > 0) {
      problems_.push_back(QlnProblem{"", file_.lineEnds_.firstBareReturn,
                                     Number(file_.lineEnds_.bareReturns) +
                                         " carriage returns without a line feed, the first here"});
    }
    if (!file_.lineEnds_.lastLineEnded) {
      problems_.push_back(
          QlnProblem{"", file_.lineEnds_.lastLine, "the last line has no line end"});
    }
  }

  // The first header of that name (reader's rule: ASCII case ignored), or null.
  const Header* Find(const std::string& name) const {
    const int index = file_.index_->FindBlock(name.c_str());
    return index < 0 ? nullptr : &file_.headers_[file_.firstHeader_[static_cast<size_t>(index)]];
  }

  // The line of the block's first entry line with key, or the header's line.
  int64_t EntryLine(const Header& header, std::string_view key) const {
    if (header.keyLines.empty()) {
      for (size_t i = 0; i < header.lines.size(); ++i) {
        header.keyLines.emplace(EntryLineKey(header.lines[i]),
                                header.line + 1 + static_cast<int64_t>(i));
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
    reader_.ReadEntryLines(block.offset, block.lineCount);
    IndexValues();
    return true;
  }

  // Every key's value in the entry block just read, as GetValue gives it (the key's first line
  // wins), by key in lower case. Asking GetValue key by key would scan the block each time, and
  // a surface header may list any number of material indices.
  void IndexValues() {
    values_.clear();
    oneLine_.entries.resize(1);
    oneLine_.entryCount = 1;
    for (const std::string& entry : reader_.entries) {
      const std::string& key =
          Lower(std::string_view(entry).substr(0, std::min(entry.find('='), entry.find('\n'))));
      if (values_.count(key) != 0) continue;
      oneLine_.entries[0].assign(entry);  // GetValue over this one line alone
      oneLine_.GetValue(key.c_str(), value_);
      values_.emplace(key, value_);
    }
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
    auto found = values_.find(Lower(key));
    if (found == values_.end()) {
      Report(header.name, header.line, "no " + Quoted(key) + " entry");
      return -1;
    }
    const std::string& value = found->second;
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

  void BuildExpected() {
    file_.expected_.push_back("Materials");
    for (int64_t m = 0; m < file_.materialCount_; ++m)
      file_.expected_.push_back("Material - " + Number(m));
    file_.expected_.push_back("Object Hierarchy");
    file_.expected_.push_back("LOD Information");
    file_.expected_.push_back("LOD 0");
    for (int64_t s = 0; s < file_.surfaceCount_; ++s) {
      std::string surface = "LOD 0 - Surface " + Number(s);
      for (const char* suffix : {"", " - Vertices", " - Faces", " - Object Pointer List"}) {
        file_.expected_.push_back(surface + suffix);
      }
    }
  }

  // Each header against the expected blocks, told apart by their records in the block index: a
  // header that is not the first of its record repeats a name (ASCII case ignored).
  void CheckBlockList() {
    constexpr size_t kNone = static_cast<size_t>(-1);
    std::vector<size_t> expectedAt(file_.index_->blocks.size(), kNone);
    std::vector<size_t> missing;
    for (size_t i = 0; i < file_.expected_.size(); ++i) {
      const int index = file_.index_->FindBlock(file_.expected_[i].c_str());
      if (index < 0) missing.push_back(i);
      if (index >= 0 && expectedAt[static_cast<size_t>(index)] == kNone) {
        expectedAt[static_cast<size_t>(index)] = i;
      }
    }
    size_t lastOrder = 0;
    bool orderReported = false;
    for (size_t h = 0; h < file_.headers_.size(); ++h) {
      const Header& header = file_.headers_[h];
      const size_t record = static_cast<size_t>(file_.index_->headers[h].block);
      const size_t at = expectedAt[record];
      if (file_.firstHeader_[record] != h) {
        Report(header.name, header.line, "block repeated; a reader reaches only the first");
      } else if (at == kNone) {
        Report(header.name, header.line, "unexpected block");
      } else {
        if (file_.expected_[at] != header.name) {
          Report(header.name, header.line,
                 "block name differs in letter case from " + Quoted(file_.expected_[at]));
        }
        if (at < lastOrder && !orderReported) {
          Report(header.name, header.line,
                 "block out of order: it belongs before " + Quoted(file_.expected_[lastOrder]));
          orderReported = true;
        }
        lastOrder = std::max(lastOrder, at);
      }
    }
    for (size_t i : missing) Report(file_.expected_[i], 0, "missing block");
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

  // Checks every line of data block name: check(line, raw, fields, findings) gets the line's
  // number, its text and its fields (SplitQlnFields), without the line end. With sideBySide the
  // block's parts are checked on threads (check must then keep no state across lines), else in
  // order here; either way the findings join the problems in file order. Answers the number of
  // lines the block holds, -1 when it is absent.
  template <class Check>
  int64_t CheckDataLines(const std::string& name, bool sideBySide, Check check) {
    const int index = file_.index_->FindBlock(name.c_str());
    if (index < 0) return -1;
    const Header* header = &file_.headers_[file_.firstHeader_[static_cast<size_t>(index)]];
    const BlockLocation& block = file_.index_->blocks[static_cast<size_t>(index)];
    const std::vector<LineRange> ranges =
        sideBySide ? SplitLines(file_.parts_, block.offset, header->line, block.lineCount)
                   : std::vector<LineRange>{LineRange{block.offset, 0, block.lineCount}};
    const size_t room =
        file_.maxProblems_ > problems_.size() ? file_.maxProblems_ - problems_.size() : 0;
    std::vector<Findings> findings(ranges.size());
    std::vector<int64_t> shortAt(ranges.size(), -1);  // where the text ended early, if it did
    auto checkRange = [&](size_t r) {
      const LineRange& range = ranges[r];
      ParameterBlock reader;
      reader.OpenForInput(file_.text_, static_cast<int64_t>(file_.text_.size()));
      reader.EnterDataLines(range.offset, range.count);
      findings[r].room = room;
      std::vector<std::string_view> fields;
      std::string_view raw;
      for (int32_t k = 0; k < range.count && !findings[r].Full(); ++k) {
        if (!reader.ReadRawDataLine(raw)) {
          shortAt[r] = range.first + k;
          return;
        }
        SplitQlnFields(raw, fields);
        check(header->line + 1 + range.first + k, raw,
              static_cast<const std::vector<std::string_view>&>(fields), findings[r]);
      }
    };
    if (sideBySide) {
      RunParts(ranges.size(), checkRange);
    } else if (!ranges.empty()) {
      checkRange(0);
    }
    for (size_t r = 0; r < ranges.size(); ++r) {
      for (QlnProblem& problem : findings[r].problems) {
        Report(problem.block, problem.line, std::move(problem.message));
      }
      if (shortAt[r] >= 0) return shortAt[r];
      if (findings[r].Full()) break;
    }
    return block.lineCount;
  }

  void CheckHierarchy() {
    const std::string name = "Object Hierarchy";
    std::unordered_set<std::string> names;
    bool namesKnown = true;  // false once a line's name cannot be told from its fields
    int64_t index = 0;
    std::vector<std::string_view> scratch;
    HierarchyFields fields;
    std::string node, parent;
    file_.nodeCount_ = CheckDataLines(
        name, false, [&](int64_t line, std::string_view raw, const auto&, Findings& out) {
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
              out.Report(name, line,
                         "transform value " + Quoted(number) + " is " + NotFixed6(number));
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

  // The surfaces in order: runs of small ones side by side, a run to a work item, and a large
  // one alone here, its data blocks part by part side by side; the problems join in surface
  // order, as one checker going through them would find them.
  void CheckSurfaces() {
    std::vector<int64_t> runStarts;  // first surface of each run of small ones, then its end
    auto checkRuns = [&] {
      if (runStarts.size() < 2) return;
      std::vector<std::vector<QlnProblem>> found(runStarts.size() - 1);
      RunParts(found.size(), [&](size_t r) {
        Checker part(file_, true);
        for (int64_t s = runStarts[r]; s < runStarts[r + 1]; ++s) part.CheckSurface(s);
        found[r] = std::move(part.problems_);
      });
      for (std::vector<QlnProblem>& problems : found) {
        for (QlnProblem& problem : problems) {
          Report(problem.block, problem.line, std::move(problem.message));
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

  // The lines of a surface's vertices and faces blocks, as the index counts them.
  int64_t SurfaceDataLines(int64_t s) const {
    std::string name = "LOD 0 - Surface ";
    AppendInt(name, s);
    int64_t lines = 0;
    for (const char* suffix : {" - Vertices", " - Faces"}) {
      const int index = file_.index_->FindBlock((name + suffix).c_str());
      if (index >= 0) lines += file_.index_->blocks[static_cast<size_t>(index)].lineCount;
    }
    return lines;
  }

  void CheckSurface(int64_t s) {
    const std::string headerName = "LOD 0 - Surface " + Number(s);
    const SurfaceHeader header = CheckSurfaceHeader(headerName);
    const int64_t vertexCount = CheckSurfaceVertices(headerName, header);
    const VertexRuns runs = CheckVertexRuns(headerName, vertexCount);
    CheckSurfaceFaces(headerName, header, vertexCount, runs);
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
  int64_t CheckSurfaceVertices(const std::string& headerName, const SurfaceHeader& header) {
    const std::string vertices = headerName + " - Vertices";
    int64_t vertexLines = CheckDataLines(
        vertices, true, [&](int64_t line, std::string_view, const auto& f, Findings& out) {
          if (f.size() != 15) {
            out.Report(
                vertices, line,
                "vertex line with " + Number(static_cast<int64_t>(f.size())) + " fields, not 15");
            return;
          }
          for (std::string_view field : f) {
            if (!IsFloatField(field)) {
              out.Report(vertices, line, "value " + Quoted(field) + " is " + NotFixed6(field));
              return;
            }
          }
        });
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
    int64_t pointerLines = CheckDataLines(
        pointers, false, [&](int64_t line, std::string_view, const auto& f, Findings& out) {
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

  // The face lines: three vertex indices in range, within one node's run when the runs are
  // sound, as many as the header says.
  void CheckSurfaceFaces(const std::string& headerName, const SurfaceHeader& header,
                         int64_t vertexCount, const VertexRuns& runs) {
    const std::string faces = headerName + " - Faces";
    int64_t faceLines = CheckDataLines(
        faces, true, [&](int64_t line, std::string_view, const auto& f, Findings& out) {
          int64_t v[3] = {0, 0, 0};
          if (f.size() != 3 || !ReadIntText(f[0], &v[0]) || !ReadIntText(f[1], &v[1]) ||
              !ReadIntText(f[2], &v[2])) {
            out.Report(faces, line, "face line is not three integers");
            return;
          }
          for (int64_t index : v) {
            if (index < 0 || index >= vertexCount) {
              out.Report(
                  faces, line,
                  "vertex index " + Number(index) + " outside 0 to " + Number(vertexCount - 1));
              return;
            }
          }
          if (runs.sound && RunOf(runs.runs, v[0]) != RunOf(runs.runs, v[1])) {
            out.Report(faces, line, "face joins vertices of different nodes");
          } else if (runs.sound && RunOf(runs.runs, v[0]) != RunOf(runs.runs, v[2])) {
            out.Report(faces, line, "face joins vertices of different nodes");
          }
        });
    if (header.header != nullptr && header.faceCount >= 0 && faceLines >= 0 &&
        faceLines != header.faceCount) {
      Report(headerName, EntryLine(*header.header, "NumberOfFaces"),
             "\"NumberOfFaces\" is " + Number(header.faceCount) + " but " + Quoted(faces) +
                 " has " + Number(faceLines) + " lines");
    }
  }

  // The node whose run holds vertex (runs are sound: consecutive, covering every vertex).
  static size_t RunOf(const std::vector<std::pair<int64_t, int64_t>>& runs, int64_t vertex) {
    auto after = std::upper_bound(runs.begin(), runs.end(), vertex,
                                  [](int64_t v, const auto& run) { return v < run.first; });
    // The last run starting at or before vertex that is not empty holds it.
    while (after != runs.begin() && (after - 1)->second == 0) --after;
    return static_cast<size_t>(after - runs.begin());
  }

  FileState& file_;
  const bool part_;  // checks a run of surfaces for the whole file's checker
  std::vector<QlnProblem> problems_;
  ParameterBlock reader_;   // reads entry blocks of file_.index_ by their records
  ParameterBlock oneLine_;  // holds one entry line of reader_ at a time
  std::unordered_map<std::string, std::string> values_;  // IndexValues of reader_
  std::string lower_;                                    // Lower's
  std::string value_;                                    // IndexValues'
  KeySet seen_;                                          // Keys'
  KeySet known_;                                         // ReportUnknownKeys'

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

std::vector<QlnProblem> CheckWithIndex(std::string_view bytes, const ParameterBlock* index,
                                       size_t maxProblems) {
  FileState file;
  file.bytes_ = bytes;
  file.text_ = TextOfBytes(bytes);
  file.maxProblems_ = maxProblems;
  file.index_ = index;
  return Checker(file, false).Run(true);
}

}  // namespace

std::vector<QlnProblem> CheckQlnText(std::string_view bytes, size_t maxProblems) {
  return CheckWithIndex(bytes, nullptr, maxProblems);
}

std::vector<QlnProblem> CheckQlnText(std::string_view bytes, const ParameterBlock& index,
                                     size_t maxProblems) {
  return CheckWithIndex(bytes, &index, maxProblems);
}

std::vector<QlnProblem> CheckQlnFile(const std::string& path, size_t maxProblems) {
  FileBytes bytes;
  std::string error;
  if (!bytes.Read(path, error)) return {QlnProblem{"", 0, "cannot open " + path}};
  return CheckQlnText(bytes.View(), maxProblems);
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
