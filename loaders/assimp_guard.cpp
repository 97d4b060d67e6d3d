#include "loaders/assimp_guard.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "loaders/scene_file.h"

namespace {

using Json = nlohmann::json;

// The whitespace-separated words of text, up to count of them (comments from '#' to the line's
// end skipped).
std::vector<std::string> Words(std::string_view text, size_t count) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size() && words.size() < count) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == '#') {
      while (at < text.size() && text[at] != '\n') ++at;
      continue;
    }
    if (std::isspace(c)) {
      ++at;
      continue;
    }
    const size_t start = at;
    while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    words.emplace_back(text.substr(start, at - start));
  }
  return words;
}

// An OFF file's header gives its vertex and face counts, and the library allocates for them
// before reading a line: counts that the file's bytes cannot hold (a vertex takes at least six
// bytes, "0 0 0\n", a face eight) are refused.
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

// An MTL statement that sets a value of the current material, before any "newmtl" has made
// one: the library writes through a material that is not there. Its reader goes by a line's
// first letters, not its words, so every line that starts with a letter it acts on counts
// (but "mtllib", which an OBJ read as its own library holds). Answers the first such line's
// number, or 0.
size_t MaterialStatementBeforeNewmtl(std::string_view text) {
  constexpr std::string_view kActedOn = "kKTtdNnmbrhiaPe";
  size_t lineNumber = 0, at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::vector<std::string> words = Words(text.substr(at, end - at), 1);
    at = end + 1;
    ++lineNumber;
    if (words.empty()) continue;
    const std::string& word = words[0];
    if (word.rfind("newmtl", 0) == 0) return 0;
    if (word == "mtllib") continue;
    if (kActedOn.find(word[0]) != std::string_view::npos) return lineNumber;
  }
  return 0;
}

// An OBJ face's normal and texture indices are used by the library without a range check: every
// index of a face line must name a "v", "vt" or "vn" line given before it (negative indices
// count back from the last one).
bool CheckObj(std::string_view file, std::string* fault);

// A UTF-16 file (it starts with a byte order mark) is read by the library as the UTF-8 it
// converts it to; the check reads the same characters, those beyond ASCII as '?'.
bool CheckUtf16Obj(std::string_view file, std::string* fault) {
  const bool big = static_cast<unsigned char>(file[0]) == 0xFE;
  std::string narrow;
  for (size_t i = 2; i + 1 < file.size(); i += 2) {
    const unsigned hi = static_cast<unsigned char>(file[big ? i : i + 1]);
    const unsigned lo = static_cast<unsigned char>(file[big ? i + 1 : i]);
    narrow += hi == 0 && lo < 0x80 ? static_cast<char>(lo) : '?';
  }
  return CheckObj(narrow, fault);
}

// Whether the file starts with a UTF-16 byte order mark, either way round.
bool HasUtf16ByteOrderMark(std::string_view file) {
  if (file.size() < 2) return false;
  const unsigned char first = static_cast<unsigned char>(file[0]);
  const unsigned char second = static_cast<unsigned char>(file[1]);
  return (first == 0xFE && second == 0xFF) || (first == 0xFF && second == 0xFE);
}

// OBJ is text: a control byte (a NUL, say) would make this check and the library's reader see
// different lines.
bool CheckObjIsText(std::string_view file, std::string* fault) {
  for (size_t i = 0; i < file.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(file[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      *fault = "byte " + std::to_string(i) + " is a control character: not an OBJ text";
      return false;
    }
  }
  return true;
}

// The file's text as the library's reader takes it: a line that ends in a backslash goes on in
// the next; a lone carriage return ends a line.
std::string JoinContinuedLines(std::string_view file) {
  std::string text;
  text.reserve(file.size());
  for (size_t i = 0; i < file.size(); ++i) {
    const char c = file[i];
    if (c == '\\' && i + 1 < file.size() && (file[i + 1] == '\n' || file[i + 1] == '\r')) {
      text += ' ';
      i += (file[i + 1] == '\r' && i + 2 < file.size() && file[i + 2] == '\n') ? 2 : 1;
      continue;
    }
    text += c == '\r' ? '\n' : c;
  }
  return text;
}

// Whether the line (its leading blanks gone) starts with the word and a blank after it.
bool StartsWithKeyword(std::string_view line, std::string_view word) {
  return line.size() > word.size() && line.substr(0, word.size()) == word &&
         (line[word.size()] == ' ' || line[word.size()] == '\t');
}

bool IsObjStatement(std::string_view line) {
  bool statement = false;
  for (const char* word : {"v", "vt", "vn", "f", "l", "p", "o", "g", "s", "mtllib", "usemtl"})
    statement |= StartsWithKeyword(line, word);
  return statement;
}

// How many vertices, texture coordinates and normals the lines so far have given, in the order
// a face's corner names them.
struct ObjElementCounts {
  int64_t given[3] = {0, 0, 0};  // v, vt, vn
};

// One index of a face's corner, in the slot that says what kind of element it names.
bool CheckCornerIndex(const std::string& piece, const std::string& corner, size_t slot,
                      size_t lineNumber, const ObjElementCounts& counts, std::string* fault) {
  char* stop = nullptr;
  const long long index = std::strtoll(piece.c_str(), &stop, 10);
  const int64_t count = counts.given[slot];
  if (*stop != '\0') {
    *fault = "line " + std::to_string(lineNumber) + ": the face's corner \"" + corner +
             "\" is not a list of indices";
    return false;
  }
  if (index == 0 || index > count || -index > count) {
    static const char* const kinds[] = {"vertex", "texture coordinate", "normal"};
    *fault = "line " + std::to_string(lineNumber) + ": the face uses " + kinds[slot] + " " + piece +
             ", but " + std::to_string(count) + " are given before it";
    return false;
  }
  return true;
}

// A face's corner, "v", "v/vt", "v//vn" or "v/vt/vn": each index it gives must be in range.
bool CheckFaceCorner(const std::string& corner, size_t lineNumber, const ObjElementCounts& counts,
                     std::string* fault) {
  size_t slot = 0, from = 0;
  while (from <= corner.size() && slot < 3) {
    size_t to = corner.find('/', from);
    if (to == std::string::npos) to = corner.size();
    const std::string piece = corner.substr(from, to - from);
    if (!piece.empty() && !CheckCornerIndex(piece, corner, slot, lineNumber, counts, fault))
      return false;
    from = to + 1;
    ++slot;
  }
  return true;
}

// A face, line or point line ("f", "l" or "p" and its corners).
bool CheckFaceLine(std::string_view line, size_t lineNumber, const ObjElementCounts& counts,
                   std::string* fault) {
  // The library takes what follows a '#' on a face line for more corners.
  if (line.find('#') != std::string_view::npos) {
    *fault = "line " + std::to_string(lineNumber) +
             ": a comment on a face line, which the library misreads";
    return false;
  }
  for (const std::string& corner : Words(line.substr(2), SIZE_MAX)) {
    if (!CheckFaceCorner(corner, lineNumber, counts, fault)) return false;
  }
  return true;
}

// One line, its leading blanks gone: an element it gives is counted, a face it gives checked.
bool CheckObjLine(std::string_view line, size_t lineNumber, ObjElementCounts* counts,
                  std::string* fault) {
  if (StartsWithKeyword(line, "v")) {
    ++counts->given[0];
  } else if (StartsWithKeyword(line, "vt")) {
    ++counts->given[1];
  } else if (StartsWithKeyword(line, "vn")) {
    ++counts->given[2];
  } else if (StartsWithKeyword(line, "f") || StartsWithKeyword(line, "l") ||
             StartsWithKeyword(line, "p")) {
    return CheckFaceLine(line, lineNumber, *counts, fault);
  }
  return true;
}

// The lines of the text in order; sets anyStatement when one holds an OBJ statement.
bool CheckObjLines(std::string_view text, bool* anyStatement, std::string* fault) {
  ObjElementCounts counts;
  size_t lineNumber = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++lineNumber;
    size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    line.remove_prefix(start);
    *anyStatement |= IsObjStatement(line);
    if (!CheckObjLine(line, lineNumber, &counts, fault)) return false;
  }
  return true;
}

bool CheckObj(std::string_view file, std::string* fault) {
  if (HasUtf16ByteOrderMark(file)) return CheckUtf16Obj(file, fault);
  if (!CheckObjIsText(file, fault)) return false;
  // Joined into a copy only where there is anything to join or turn: a large file is read
  // once as it is.
  const bool plain = file.find_first_of("\\\r") == std::string_view::npos;
  const std::string joined = plain ? std::string() : JoinContinuedLines(file);
  const std::string_view text = plain ? file : std::string_view(joined);
  bool anyStatement = false;
  if (!CheckObjLines(text, &anyStatement, fault)) return false;
  // What the OBJ reader refuses, the library offers to every other reader it has, one of which
  // reads past the end of a short text: a file must hold at least one OBJ statement.
  if (!anyStatement && !file.empty()) {
    *fault = "not an OBJ file: no line holds an OBJ statement (v, f, o, g, usemtl, ...)";
    return false;
  }
  return true;
}

// The bytes an accessor element takes, or 0 for a type or component the check does not know.
uint64_t ElementBytes(const Json& accessor) {
  const Json* component = accessor.contains("componentType") ? &accessor["componentType"] : nullptr;
  const Json* type = accessor.contains("type") ? &accessor["type"] : nullptr;
  if (!component || !component->is_number_integer() || !type || !type->is_string()) return 0;
  uint64_t size = 0;
  switch (component->get<int64_t>()) {
    case 5120:
    case 5121:
      size = 1;
      break;
    case 5122:
    case 5123:
      size = 2;
      break;
    case 5125:
    case 5126:
      size = 4;
      break;
    default:
      return 0;
  }
  const std::string t = type->get<std::string>();
  const struct {
    const char* name;
    uint64_t count;
  } types[] = {{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4},
               {"MAT2", 4},   {"MAT3", 9}, {"MAT4", 16}};
  for (const auto& entry : types) {
    if (t == entry.name) return size * entry.count;
  }
  return 0;
}

uint64_t Unsigned(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) return 0;
  const Json& v = object[key];
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer() && v.get<int64_t>() > 0) return static_cast<uint64_t>(v.get<int64_t>());
  return 0;
}

// The item that reference names in collection (an array by index in glTF 2, an object by id in
// glTF 1), or null.
const Json* Lookup(const Json& collection, const Json& reference) {
  if (collection.is_array() && reference.is_number_unsigned() &&
      reference.get<uint64_t>() < collection.size())
    return &collection[reference.get<size_t>()];
  if (collection.is_array() && reference.is_number_integer() && reference.get<int64_t>() >= 0 &&
      static_cast<uint64_t>(reference.get<int64_t>()) < collection.size())
    return &collection[static_cast<size_t>(reference.get<int64_t>())];
  if (collection.is_object() && reference.is_string()) {
    auto it = collection.find(reference.get<std::string>());
    if (it != collection.end()) return &*it;
  }
  return nullptr;
}

// A reference under key in holder, when there is one, must name one of the accessors; what
// says whose reference it is, for the fault.
bool CheckAccessorNamed(const Json& holder, const char* key, const char* what,
                        const Json& accessors, std::string* fault) {
  if (!holder.is_object() || !holder.contains(key)) return true;
  if (Lookup(accessors, holder[key])) return true;
  *fault = std::string(what) + " names an accessor that the file does not have";
  return false;
}

// A mesh primitive's indices, then each of its attributes.
bool CheckPrimitiveReferences(const Json& primitive, const Json& accessors, std::string* fault) {
  if (!CheckAccessorNamed(primitive, "indices", "a mesh's indices", accessors, fault)) return false;
  if (!primitive.is_object() || !primitive.contains("attributes") ||
      !primitive["attributes"].is_object())
    return true;
  for (const auto& [attribute, reference] : primitive["attributes"].items()) {
    if (!Lookup(accessors, reference)) {
      *fault =
          "the mesh attribute " + attribute + " names an accessor that the file " + "does not have";
      return false;
    }
  }
  return true;
}

bool CheckMeshReferences(const Json& doc, const Json& accessors, std::string* fault) {
  if (!doc.contains("meshes")) return true;
  for (const Json& mesh : doc["meshes"]) {
    if (!mesh.is_object() || !mesh.contains("primitives")) continue;
    for (const Json& primitive : mesh["primitives"]) {
      if (!CheckPrimitiveReferences(primitive, accessors, fault)) return false;
    }
  }
  return true;
}

// Whether a data URI's media type is TYPE/SUBTYPE (parameters after a ';' aside).
bool HasWellFormedMediaType(const std::string& uri) {
  const size_t comma = uri.find(',');
  const std::string header = uri.substr(5, comma == std::string::npos ? 0 : comma - 5);
  const std::string type = header.substr(0, header.find(';'));
  const size_t slash = type.find('/');
  return comma != std::string::npos && slash != std::string::npos && slash > 0 &&
         slash + 1 < type.size() && type.find('/', slash + 1) == std::string::npos;
}

// A data URI's media type is taken apart without a check: it must be TYPE/SUBTYPE.
bool CheckDataUris(const Json& doc, std::string* fault) {
  for (const char* collection : {"buffers", "images"}) {
    if (!doc.contains(collection) || !doc[collection].is_array()) continue;
    for (const Json& item : doc[collection]) {
      if (!item.is_object() || !item.contains("uri") || !item["uri"].is_string()) continue;
      const std::string uri = item["uri"].get<std::string>();
      if (uri.rfind("data:", 0) != 0) continue;
      if (!HasWellFormedMediaType(uri)) {
        *fault = std::string("a data URI among the ") + collection +
                 " without a media type of the form type/subtype";
        return false;
      }
    }
  }
  return true;
}

bool CheckSkinReferences(const Json& doc, const Json& accessors, std::string* fault) {
  if (!doc.contains("skins") || !doc["skins"].is_array()) return true;
  for (const Json& skin : doc["skins"]) {
    if (skin.is_object() && !skin.contains("inverseBindMatrices")) {
      *fault = "a skin without inverse bind matrices, which the library cannot read";
      return false;
    }
    if (!CheckAccessorNamed(skin, "inverseBindMatrices", "a skin's inverse bind matrices",
                            accessors, fault))
      return false;
  }
  return true;
}

bool CheckAnimationReferences(const Json& doc, const Json& accessors, std::string* fault) {
  if (!doc.contains("animations")) return true;
  for (const Json& animation : doc["animations"]) {
    if (!animation.is_object() || !animation.contains("samplers")) continue;
    for (const Json& sampler : animation["samplers"]) {
      if (!CheckAccessorNamed(sampler, "input", "an animation's key times", accessors, fault) ||
          !CheckAccessorNamed(sampler, "output", "an animation's key values", accessors, fault))
        return false;
    }
  }
  return true;
}

// The library follows a glTF file's references to accessors without checking them, and takes a
// skin's inverse bind matrices (which glTF lets a file leave out) as always there: every
// reference must name an accessor, and every skin must have its matrices.
bool CheckGltfReferences(const Json& doc, const Json& accessors, std::string* fault) {
  return CheckMeshReferences(doc, accessors, fault) && CheckDataUris(doc, fault) &&
         CheckSkinReferences(doc, accessors, fault) &&
         CheckAnimationReferences(doc, accessors, fault);
}

// A glTF file's accessors are read by the library without checking that they lie inside their
// buffer views, nor the views inside their buffers: every one must.
bool CheckGltfDocument(const Json& doc, std::string* fault) {
  if (!doc.is_object()) return true;
  const Json empty = Json::array();
  const Json& buffers = doc.contains("buffers") ? doc["buffers"] : empty;
  const Json& views = doc.contains("bufferViews") ? doc["bufferViews"] : empty;
  const Json& accessors = doc.contains("accessors") ? doc["accessors"] : empty;
  for (const Json& view : views) {
    if (!view.is_object() || !view.contains("buffer")) continue;
    const Json* buffer = Lookup(buffers, view["buffer"]);
    if (!buffer) continue;
    const uint64_t offset = Unsigned(view, "byteOffset"), length = Unsigned(view, "byteLength");
    if (offset > UINT64_MAX / 2 || length > UINT64_MAX / 2 ||
        offset + length > Unsigned(*buffer, "byteLength")) {
      *fault = "a buffer view reaches past the end of its buffer";
      return false;
    }
  }
  // glTF 1 names things by id, and its animations by parameter: only glTF 2 is checked so.
  if (accessors.is_array() && !CheckGltfReferences(doc, accessors, fault)) return false;
  for (const Json& accessor : accessors) {
    if (!accessor.is_object() || !accessor.contains("bufferView")) continue;
    const Json* view = Lookup(views, accessor["bufferView"]);
    const uint64_t element = ElementBytes(accessor);
    const uint64_t count = Unsigned(accessor, "count");
    // Without a known component type and type the library reads it with a size of its own.
    if (element == 0) {
      *fault = "an accessor without a known componentType and type";
      return false;
    }
    if (!view || count == 0) continue;
    uint64_t stride = Unsigned(*view, "byteStride");
    if (stride == 0) stride = Unsigned(accessor, "byteStride");  // glTF 1 keeps it here
    if (stride == 0) stride = element;
    const uint64_t offset = Unsigned(accessor, "byteOffset");
    const uint64_t length = Unsigned(*view, "byteLength");
    if (count > (UINT64_MAX / 4) / stride || offset > UINT64_MAX / 4 ||
        offset + (count - 1) * stride + element > length) {
      *fault = "an accessor of " + std::to_string(count) +
               " elements reaches past the end of its buffer view";
      return false;
    }
  }
  return true;
}

uint32_t LittleEndian32(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t more = 0;
    uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3, code = c & 0x07;
    } else {
      return false;
    }
    if (i + more >= text.size()) return false;
    for (size_t k = 1; k <= more; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      code = (code << 6) | (d & 0x3F);
    }
    static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (code < kLeast[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

bool CheckGltf(std::string_view bytes, std::string* fault) {
  // What the glTF readers refuse (or do not take for theirs), the library offers to every
  // other reader it has, one of which reads past the end of a short text: a file must be glTF
  // as far as a reader can tell from its start and its JSON.
  std::string_view text = bytes;
  uint64_t binLength = 0;
  const bool binary = bytes.substr(0, 4) == "glTF";
  if (binary) {
    const uint32_t version = bytes.size() >= 12 ? LittleEndian32(bytes, 4) : 0;
    if (bytes.size() < 20 || (version != 1 && version != 2)) {
      *fault = "not a binary glTF file of version 1 or 2";
      return false;
    }
    const uint32_t jsonLength = LittleEndian32(bytes, 12);
    const uint32_t jsonKind = LittleEndian32(bytes, 16);
    // Version 2: a JSON chunk ("JSON"); version 1: content of format 0, JSON.
    if (jsonLength > bytes.size() - 20 || jsonKind != (version == 2 ? 0x4E4F534Au : 0u)) {
      *fault = "its JSON chunk is not whole, or not JSON";
      return false;
    }
    text = bytes.substr(20, jsonLength);
    const size_t binAt = 20 + size_t(jsonLength);
    if (version == 2 && bytes.size() - binAt >= 8) {
      binLength = std::min<uint64_t>(LittleEndian32(bytes, binAt), bytes.size() - binAt - 8);
    }
  }
  if (!IsUtf8(text)) {
    *fault = "its JSON is not UTF-8 text, as glTF asks";
    return false;
  }
  Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded()) {
    try {
      const Json again = Json::parse(text.begin(), text.end());
      (void)again;
    } catch (const Json::exception& e) {
      *fault = std::string("its JSON does not parse: ") + e.what();
      return false;
    }
    *fault = "its JSON does not parse";
    return false;
  }
  if (!doc.is_object() || !doc.contains("asset") || !doc["asset"].is_object() ||
      !doc["asset"].contains("version")) {
    *fault = "no asset version: not a glTF document";
    return false;
  }
  if (binary && doc.contains("buffers") && doc["buffers"].is_array() && !doc["buffers"].empty() &&
      doc["buffers"][0].is_object() && !doc["buffers"][0].contains("uri") &&
      Unsigned(doc["buffers"][0], "byteLength") > binLength) {
    *fault = "its first buffer is longer than the binary chunk that holds it";
    return false;
  }
  return CheckGltfDocument(doc, fault);
}

}  // namespace

bool CheckMaterialLibrary(std::string_view text, std::string* fault) {
  if (const size_t line = MaterialStatementBeforeNewmtl(text)) {
    *fault = "line " + std::to_string(line) + ": a material value before any \"newmtl\"";
    return false;
  }
  return true;
}

bool GuardReadsWholeFile(const std::string& extension) {
  return extension == ".obj" || extension == ".gltf" || extension == ".glb";
}

bool CheckBeforeAssimp(std::string_view bytes, uint64_t fileSize, const std::string& extension,
                       std::string* fault) {
  if (extension == ".off") return CheckOff(bytes, fileSize, fault);
  if (extension == ".obj") return CheckObj(bytes, fault);
  if (extension == ".gltf" || extension == ".glb") return CheckGltf(bytes, fault);
  return true;
}

std::vector<std::string> MaterialLibrariesOf(std::string_view text) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    const std::vector<std::string> words = Words(line, SIZE_MAX);
    if (words.size() < 2 || words[0] != "mtllib") continue;
    // Written whole (a name may hold blanks) and word by word.
    const size_t from = line.find("mtllib") + 6;
    std::string whole(line.substr(from));
    while (!whole.empty() && std::isspace(static_cast<unsigned char>(whole.front())))
      whole.erase(0, 1);
    while (!whole.empty() && std::isspace(static_cast<unsigned char>(whole.back())))
      whole.pop_back();
    names.push_back(whole);
    names.insert(names.end(), words.begin() + 1, words.end());
  }
  return names;
}

bool CheckObjMaterialLibraries(const std::string& path, std::string_view objText,
                               std::string* error) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::vector<std::string> libraries = MaterialLibrariesOf(objText);
  libraries.push_back(std::filesystem::path(path).stem().string() + ".mtl");
  for (const std::string& name : libraries) {
    const std::filesystem::path library = folder / name;
    std::error_code ec;
    std::string text, ignored, fault;
    if (!std::filesystem::is_regular_file(library, ec) ||
        !ReadWholeFile(library.string(), &text, &ignored))
      continue;
    if (!CheckMaterialLibrary(text, &fault)) {
      *error = library.string() + ": " + fault;
      return false;
    }
  }
  return true;
}
