#include "qlnfile/qln_file.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <unordered_set>

#include "base/file_bytes.h"
#include "base/memory_hint.h"
#include "base/text_parts.h"
#include "check/qln_checker.h"
#include "check/qln_fields.h"
#include "paramfile/ascii_text.h"
#include "paramfile/number_text.h"
#include "paramfile/parameter_block.h"

namespace {

constexpr int kTransformValues = 12;
constexpr int kVertexValues = 15;

std::string Number(int64_t value) {
  std::string text;
  AppendInt(text, value);
  return text;
}

// The 1-based line of every indexed block's header, as the index records it.
std::vector<int64_t> HeaderLines(const ParameterBlock& input) {
  std::vector<int64_t> lines;
  lines.reserve(input.blocks.size());
  for (const BlockLocation& block : input.blocks) lines.push_back(block.line);
  return lines;
}

// Reads data lines of one block and hands each to its reader with its file line.
class DataBlockReader {
 public:
  DataBlockReader(ParameterBlock& input, const std::vector<int64_t>& headerLines)
      : input_(input), headerLines_(headerLines) {}

  // Enters block name: its line count, -1 when absent.
  int64_t Start(const std::string& name) {
    const int index = input_.FindBlock(name.c_str());
    if (index < 0) return -1;
    name_ = name;
    firstLine_ = headerLines_[static_cast<size_t>(index)] + 1;
    read_ = 0;
    return input_.FindDataBlock(name.c_str());
  }

  // The next line, without its line end, cut into fields (SplitQlnFields); false when the block
  // ended early.
  bool Next(std::string_view& raw, std::vector<std::string_view>& fields) {
    ++read_;
    if (!input_.ReadRawDataLine(raw)) return false;
    SplitQlnFields(raw, fields);
    return true;
  }

  int64_t Line() const { return firstLine_ + read_ - 1; }  // of the last line read
  int64_t FirstLine() const { return firstLine_; }
  const std::string& Name() const { return name_; }

 private:
  ParameterBlock& input_;
  const std::vector<int64_t>& headerLines_;
  std::string name_;
  int64_t firstLine_ = 0;
  int64_t read_ = 0;
};

// Field index of a data line as a float the way the format writes one; false (reported at line
// of block name) otherwise.
bool FieldFloat(const std::vector<std::string_view>& fields, size_t index, int64_t line,
                const std::string& name, float* value, std::vector<ReadError>& errors) {
  if (!ReadFixed6Float(fields[index], value)) {
    errors.push_back({line, name,
                      "field " + Number(static_cast<int64_t>(index) + 1) +
                          " is not a finite number as %f writes it"});
    return false;
  }
  return true;
}

bool FieldInt(const std::vector<std::string_view>& fields, size_t index, int64_t line,
              const std::string& name, int32_t* value, std::vector<ReadError>& errors) {
  int64_t parsed = 0;
  if (!ReadIntText(fields[index], &parsed)) {
    errors.push_back(
        {line, name, "field " + Number(static_cast<int64_t>(index) + 1) + " is not an integer"});
    return false;
  }
  *value = static_cast<int32_t>(parsed);
  return true;
}

int64_t BlockLine(const ParameterBlock& input, const std::vector<int64_t>& headerLines,
                  const std::string& name) {
  const int index = input.FindBlock(name.c_str());
  return index < 0 ? 0 : headerLines[static_cast<size_t>(index)];
}

// The line of the first entry line of block name (read last with ReadBlock) with key, where
// the checker places a problem with its value; the header's line when no line has it. Leaves
// the input in data-line reading of that block.
int64_t EntryLine(ParameterBlock& input, const std::vector<int64_t>& headerLines,
                  const std::string& name, const std::string& key) {
  const int index = input.FindBlock(name.c_str());
  if (index < 0) return 0;
  const BlockLocation& block = input.blocks[static_cast<size_t>(index)];
  std::vector<std::string> lines;
  std::string_view raw;
  input.EnterDataLines(block.offset, block.lineCount);
  while (input.ReadRawDataLine(raw)) lines.emplace_back(raw);
  const std::vector<std::string_view> views(lines.begin(), lines.end());
  const int64_t found = FindEntryLine(views, key);
  return headerLines[static_cast<size_t>(index)] + (found < 0 ? 0 : 1 + found);
}

// An integer entry of block name, just read, written as "%i" writes one: false (reported)
// when absent (at the block's header), written otherwise or below min (at its line).
bool IntEntry(ParameterBlock& input, const std::vector<int64_t>& headerLines,
              const std::string& name, const std::string& key, int32_t min, int32_t* value,
              std::vector<ReadError>& errors) {
  std::string text;
  if (!input.GetValue(key.c_str(), text)) {
    errors.push_back({BlockLine(input, headerLines, name), name, "no " + Quoted(key) + " entry"});
    return false;
  }
  int64_t parsed = 0;
  if (!ReadIntText(text, &parsed) || parsed < min) {
    errors.push_back(
        {EntryLine(input, headerLines, name, key), name,
         Quoted(key) + " is " + Quoted(text) + ", not an integer of at least " + Number(min)});
    return false;
  }
  *value = static_cast<int32_t>(parsed);
  return true;
}

// storage as count values, its memory asked for at once rather than page by page.
template <class Value>
void SizeStorage(std::vector<Value>& storage, int64_t count) {
  storage.reserve(static_cast<size_t>(count));
  BackWithMemory(storage.data(), static_cast<size_t>(count) * sizeof(Value));
  storage.resize(static_cast<size_t>(count));
}

// The values of the vertex and face lines that the checker read, by block record, for the
// read that follows it: a block's are taken only when the checker put every one of its lines.
class CheckedLines final : public QlnLineValues {
 public:
  explicit CheckedLines(size_t records)
      : vertices_(records), faces_(records), filled_(records, 0) {}

  bool StartVertices(size_t record, int64_t lines) override {
    SizeStorage(vertices_[record], lines);
    return true;
  }
  bool StartFaces(size_t record, int64_t lines) override {
    SizeStorage(faces_[record], lines);
    return true;
  }
  void PutVertex(size_t record, int64_t k, const float values[15]) override {
    static_assert(kQlnVertexValues == 15);
    QlnVertex& v = vertices_[record][static_cast<size_t>(k)];
    for (auto [to, at] : {std::pair{v.position, 0}, std::pair{v.normal, 3}, std::pair{v.texture, 6},
                          std::pair{v.vertexColour, 9}, std::pair{v.materialColour, 12}}) {
      std::copy(values + at, values + at + 3, to);
    }
  }
  void PutFace(size_t record, int64_t k, const int32_t values[3]) override {
    std::copy(values, values + kQlnFaceValues, faces_[record][static_cast<size_t>(k)].vertex);
  }
  void Filled(size_t record, int64_t lines) override { filled_[record] += lines; }

  // Moves the values of record's block into storage when the checker put all of its lines and
  // they are count: false (nothing moved) otherwise.
  template <class Value>
  bool Take(size_t record, int64_t count, std::vector<Value>& storage) {
    std::vector<Value>& kept = Kept<Value>(record);
    if (static_cast<int64_t>(kept.size()) != count || filled_[record] != count) return false;
    storage = std::move(kept);
    return true;
  }

 private:
  template <class Value>
  std::vector<Value>& Kept(size_t record) {
    if constexpr (std::is_same_v<Value, QlnVertex>) {
      return vertices_[record];
    } else {
      return faces_[record];
    }
  }

  std::vector<std::vector<QlnVertex>> vertices_;
  std::vector<std::vector<QlnFace>> faces_;
  std::vector<int64_t> filled_;
};

// parts: of the input's text, cut when first needed. checked: the lines the checker read, or
// null.
bool ReadSurface(ParameterBlock& input, const std::vector<int64_t>& headerLines, int64_t s,
                 TextParts& parts, CheckedLines* checked, QlnSurface& surface,
                 std::vector<ReadError>& errors) {
  const std::string name = "LOD 0 - Surface " + Number(s);
  surface.line = BlockLine(input, headerLines, name);
  // Looked up first: reading an absent block would say so on the debugger output.
  if (input.FindBlock(name.c_str()) < 0 || !input.ReadBlock(name.c_str())) {
    errors.push_back({0, name, "missing block"});
    return false;
  }
  int32_t vertexCount = 0, faceCount = 0, materialCount = 0;
  if (!IntEntry(input, headerLines, name, "NumberOfVertices", 0, &vertexCount, errors) ||
      !IntEntry(input, headerLines, name, "NumberOfFaces", 0, &faceCount, errors) ||
      !IntEntry(input, headerLines, name, "NumberOfMaterials", 0, &materialCount, errors)) {
    return false;
  }
  // Every index needs an entry line of its own; a larger count is refused before storage.
  if (materialCount > input.entryCount) {
    errors.push_back({EntryLine(input, headerLines, name, "NumberOfMaterials"), name,
                      "\"NumberOfMaterials\" exceeds the block's lines"});
    return false;
  }
  for (int32_t k = 0; k < materialCount; ++k) {
    int32_t index = 0;
    if (!IntEntry(input, headerLines, name, "Material#" + Number(k), 0, &index, errors)) {
      return false;
    }
    surface.materials.push_back(index);
  }
  // Where the checker holds a data block's line count against the header's.
  const int64_t vertexCountLine = EntryLine(input, headerLines, name, "NumberOfVertices");
  const int64_t faceCountLine = EntryLine(input, headerLines, name, "NumberOfFaces");

  DataBlockReader reader(input, headerLines);
  // Reads count lines of block suffix of fieldCount fields into storage, each through
  // read(fields, k, line, errors) from the fields of the line (SplitQlnFields). A block of
  // fewer lines is reported at countLine. Storage is made only for lines the
  // block holds: a count alone may ask for any amount. A text in memory is read part by part
  // on threads, each part by a reader of its own; the first error in file order counts.
  auto readLines = [&](const char* suffix, int32_t count, int64_t countLine, size_t fieldCount,
                       auto& storage, auto read) {
    const std::string blockName = name + suffix;
    const int64_t lines = reader.Start(blockName);
    if (lines < 0) {
      errors.push_back({0, blockName, "missing block"});
      return false;
    }
    if (lines < count) {
      errors.push_back(
          {countLine, name,
           Quoted(blockName) + " has " + Number(lines) + " lines, not " + Number(count)});
      return false;
    }
    const size_t record = static_cast<size_t>(input.FindBlock(blockName.c_str()));
    if (checked != nullptr && lines == count && checked->Take(record, count, storage)) return true;
    SizeStorage(storage, count);
    const BlockLocation& block = input.blocks[record];
    const std::string_view text = input.InputText();
    std::vector<LineRange> ranges{LineRange{block.offset, 0, count}};
    if (!text.empty() && count > 0) {
      if (parts.offsets.empty()) parts = CutTextParts(text);
      ranges = SplitLines(parts, block.offset, LineAtOffset(parts, text, block.offset), count);
    }
    std::vector<std::vector<ReadError>> rangeErrors(ranges.size());
    auto readRange = [&](ParameterBlock& part, size_t r) {
      const LineRange& range = ranges[r];
      std::string_view raw;
      std::vector<std::string_view> fields;
      for (int32_t i = 0; i < range.count; ++i) {
        const int64_t k = range.first + i;
        const int64_t line = reader.FirstLine() + k;
        if (part.ReadRawDataLine(raw))
          SplitQlnFields(raw, fields);
        else
          fields.clear();
        if (fields.size() != fieldCount) {
          rangeErrors[r].push_back({line, blockName,
                                    "line with " + Number(static_cast<int64_t>(fields.size())) +
                                        " fields, not " +
                                        Number(static_cast<int64_t>(fieldCount))});
          return;
        }
        if (!read(fields, static_cast<int32_t>(k), line, rangeErrors[r])) return;
      }
    };
    if (text.empty()) {
      readRange(input, 0);
    } else {
      RunParts(ranges.size(), [&](size_t r) {
        ParameterBlock part;
        part.OpenForInput(text, static_cast<int64_t>(text.size()));
        part.EnterDataLines(ranges[r].offset, ranges[r].count);
        readRange(part, r);
      });
    }
    for (std::vector<ReadError>& found : rangeErrors) {
      if (found.empty()) continue;
      errors.push_back(std::move(found.front()));
      return false;
    }
    return true;
  };

  const std::string verticesName = name + " - Vertices";
  const std::string facesName = name + " - Faces";
  surface.vertexLine = BlockLine(input, headerLines, verticesName) + 1;
  if (!readLines(" - Vertices", vertexCount, vertexCountLine, kVertexValues, surface.vertices,
                 [&](const std::vector<std::string_view>& fields, int32_t k, int64_t line,
                     std::vector<ReadError>& found) {
                   QlnVertex& v = surface.vertices[static_cast<size_t>(k)];
                   float* values[kVertexValues] = {
                       &v.position[0],       &v.position[1],       &v.position[2],
                       &v.normal[0],         &v.normal[1],         &v.normal[2],
                       &v.texture[0],        &v.texture[1],        &v.texture[2],
                       &v.vertexColour[0],   &v.vertexColour[1],   &v.vertexColour[2],
                       &v.materialColour[0], &v.materialColour[1], &v.materialColour[2]};
                   for (int i = 0; i < kVertexValues; ++i) {
                     if (!FieldFloat(fields, i, line, verticesName, values[i], found)) {
                       return false;
                     }
                   }
                   return true;
                 })) {
    return false;
  }

  surface.faceLine = BlockLine(input, headerLines, facesName) + 1;
  if (!readLines(" - Faces", faceCount, faceCountLine, 3, surface.faces,
                 [&](const std::vector<std::string_view>& fields, int32_t k, int64_t line,
                     std::vector<ReadError>& found) {
                   QlnFace& face = surface.faces[static_cast<size_t>(k)];
                   for (int i = 0; i < 3; ++i) {
                     if (!FieldInt(fields, i, line, facesName, &face.vertex[i], found)) {
                       return false;
                     }
                     if (face.vertex[i] < 0 || face.vertex[i] >= vertexCount) {
                       found.push_back({line, facesName,
                                        "vertex index " + Number(face.vertex[i]) +
                                            " outside 0 to " + Number(vertexCount - 1)});
                       return false;
                     }
                   }
                   return true;
                 })) {
    return false;
  }

  // One pointer line per node; the count comes from the block itself.
  const std::string pointers = name + " - Object Pointer List";
  const int64_t pointerLines = reader.Start(pointers);
  if (pointerLines < 0) {
    errors.push_back({0, pointers, "missing block"});
    return false;
  }
  std::string_view raw;
  std::vector<std::string_view> fields;
  for (int64_t k = 0; k < pointerLines; ++k) {
    QlnRun run;
    if (!reader.Next(raw, fields) || fields.size() != 2) {
      errors.push_back({reader.Line(), pointers, "pointer line is not two integers"});
      return false;
    }
    if (!FieldInt(fields, 0, reader.Line(), pointers, &run.firstVertex, errors) ||
        !FieldInt(fields, 1, reader.Line(), pointers, &run.vertexCount, errors)) {
      return false;
    }
    surface.runs.push_back(run);
  }
  return true;
}

}  // namespace

std::string FormatReadError(const std::string& path, const ReadError& error) {
  std::string text = path;
  if (error.line > 0) {
    text += ":";
    AppendInt(text, error.line);
  }
  text += ": ";
  if (!error.block.empty()) text += "[" + error.block + "] ";
  text += error.reason;
  return text;
}

bool ReadMaterialTable(ParameterBlock& input, std::vector<QlnMaterial>& materials,
                       std::vector<ReadError>& errors) {
  const std::vector<int64_t> headerLines = HeaderLines(input);
  if (input.FindBlock("Materials") < 0) return true;
  input.ReadBlock("Materials");
  int32_t count = 0;
  if (!IntEntry(input, headerLines, "Materials", "NumberOfMaterials", 0, &count, errors)) {
    return false;
  }
  // Each entry has a block of its own; the index bounds a count that no file could meet.
  if (count > input.blockCount) {
    errors.push_back({EntryLine(input, headerLines, "Materials", "NumberOfMaterials"), "Materials",
                      "\"NumberOfMaterials\" exceeds the file's blocks"});
    return false;
  }
  for (int32_t m = 0; m < count; ++m) {
    const std::string name = "Material - " + Number(m);
    QlnMaterial material;
    material.line = BlockLine(input, headerLines, name);
    if (input.FindBlock(name.c_str()) < 0 || !input.ReadBlock(name.c_str())) {
      errors.push_back({0, name, "missing block"});
      return false;
    }
    std::string text;
    input.GetValue("TextureMap", material.textureMap);
    int32_t format = 0;
    if (input.GetValue("TextureFormat", text) && input.GetInt("TextureFormat", &format)) {
      material.textureFormat = format;
    }
    for (auto [key, field] : {std::pair{"Alpha", &material.alpha},
                              std::pair{"SpecularPower", &material.specularPower}}) {
      float value = 0.0f;
      if (!input.GetValue(key, text)) continue;
      if (!ReadFixed6Float(text, &value)) {
        errors.push_back(
            {EntryLine(input, headerLines, name, key), name,
             Quoted(key) + " is " + Quoted(text) + ", not a finite number as %f writes it"});
        return false;
      }
      *field = value;
    }
    materials.push_back(std::move(material));
  }
  return true;
}

bool ReadObjectHierarchy(ParameterBlock& input, std::vector<QlnNode>& nodes,
                         std::vector<ReadError>& errors) {
  const std::vector<int64_t> headerLines = HeaderLines(input);
  DataBlockReader reader(input, headerLines);
  const int64_t lines = reader.Start("Object Hierarchy");
  if (lines < 0) return true;
  std::string_view raw;
  std::vector<std::string_view> fields;
  // A name is cut from its parent with the names of the lines above it; a root's parent need
  // not be in the file.
  std::unordered_set<std::string> known;
  for (int64_t k = 0; k < lines; ++k) {
    HierarchyFields line;
    if (!reader.Next(raw, fields) || !SplitHierarchyLine(raw, fields, line)) {
      errors.push_back({reader.Line(), reader.Name(),
                        "hierarchy line with " + Number(static_cast<int64_t>(line.fieldCount)) +
                            " fields, not 14"});
      return false;
    }
    QlnNode node;
    node.line = reader.Line();
    for (int i = 0; i < kTransformValues; ++i) {
      if (!ReadFixed6Float(line.numbers[i], &node.transform[i])) {
        errors.push_back(
            {reader.Line(), reader.Name(),
             "field " + Number(static_cast<int64_t>(line.fieldCount) - kTransformValues + i + 1) +
                 " is not a finite number as %f writes it"});
        return false;
      }
    }
    SplitNameAndParent(line.names, known, node.name, node.parent);
    known.insert(node.name);
    nodes.push_back(std::move(node));
  }
  return true;
}

namespace {

// ReadSurfaces, taking the lines that checked holds (nullable) rather than reading them again.
bool ReadSurfacesChecked(ParameterBlock& input, CheckedLines* checked,
                         std::vector<QlnSurface>& surfaces, std::vector<ReadError>& errors) {
  const std::vector<int64_t> headerLines = HeaderLines(input);
  int32_t count = 0;
  if (input.FindBlock("LOD 0") >= 0 && input.ReadBlock("LOD 0")) {
    if (!IntEntry(input, headerLines, "LOD 0", "NumberOfSurfaces", 0, &count, errors)) {
      return false;
    }
    if (count > input.blockCount) {
      errors.push_back({EntryLine(input, headerLines, "LOD 0", "NumberOfSurfaces"), "LOD 0",
                        "\"NumberOfSurfaces\" exceeds the file's blocks"});
      return false;
    }
  } else {
    // Without the level header, the surfaces that stand in the file.
    while (input.FindBlock(("LOD 0 - Surface " + Number(count)).c_str()) >= 0) ++count;
  }
  TextParts parts;
  for (int32_t s = 0; s < count; ++s) {
    QlnSurface surface;
    if (!ReadSurface(input, headerLines, s, parts, checked, surface, errors)) return false;
    surfaces.push_back(std::move(surface));
  }
  return true;
}

}  // namespace

bool ReadSurfaces(ParameterBlock& input, std::vector<QlnSurface>& surfaces,
                  std::vector<ReadError>& errors) {
  return ReadSurfacesChecked(input, nullptr, surfaces, errors);
}

bool ReadQlnFile(const std::string& path, QlnFile& file, std::vector<ReadError>& errors) {
  file = QlnFile{};
  errors.clear();
  // The file is read once; the checker and the read share its bytes.
  FileBytes fileBytes;
  std::string error;
  if (!fileBytes.Read(path, error)) {
    errors.push_back({0, "", error});
    return false;
  }
  return ReadQlnBytes(fileBytes.View(), file, errors);
}

bool ReadQlnBytes(std::string_view bytes, QlnFile& file, std::vector<ReadError>& errors) {
  file = QlnFile{};
  errors.clear();
  // The checker goes over the file first, its passes side by side on the host's work items, with
  // the block index the read uses; the file is read only when it finds nothing. The values of
  // the vertex and face lines, nearly all of a file, are read once: the read takes them as the
  // checker read them.
  ParameterBlock input;
  input.OpenForInput(TextOfBytes(bytes), 0);
  CheckedLines checked(input.blocks.size());
  const std::vector<QlnProblem> problems = CheckQlnText(bytes, input, checked);
  if (!problems.empty()) {
    // A problem of a block as a whole is placed at the block's header, so that every error
    // names a line where it can.
    const std::vector<int64_t> headerLines = HeaderLines(input);
    for (const QlnProblem& problem : problems) {
      int64_t line = problem.line;
      if (line == 0 && !problem.block.empty()) line = BlockLine(input, headerLines, problem.block);
      errors.push_back({line, problem.block, problem.message});
    }
    return false;
  }
  std::vector<ReadError> readErrors;
  const bool read = ReadMaterialTable(input, file.materials, readErrors) &&
                    ReadObjectHierarchy(input, file.nodes, readErrors) &&
                    ReadSurfacesChecked(input, &checked, file.surfaces, readErrors);
  errors = std::move(readErrors);
  if (!read) file = QlnFile{};
  return read;
}
