// OBJ files, read line by line as the asset library's OBJ reader reads them (its word and
// number rules, its objects, groups and meshes), but kept as index lists: the library's reader
// holds every face as three small lists of its own and then a copy of every corner, several
// times the file's size. The library is asked for the two things it decides that are no
// reading of lines: the materials (it reads the material libraries, over a text of the file's
// material lines only) and the triangles of polygons (its triangulation, over the polygons).

#include "loaders/scene_obj.h"

#include <assimp/BaseImporter.h>
#include <assimp/DefaultIOSystem.h>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/fast_atof.h>
#include <assimp/importerdesc.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "loaders/assimp_guard.h"
#include "loaders/multi_material.h"
#include "loaders/opened_files_io.h"
#include "loaders/position_weld.h"
#include "loaders/scene_assimp.h"
#include "loaders/scene_file.h"
#include "loaders/smoothing_from_normals.h"

namespace {

struct ObjError {
  std::string message;
};

[[noreturn]] void Fail(std::string message) { throw ObjError{std::move(message)}; }

// What the library's number reading throws for a word that is no number: its own message.
struct NotANumber {
  template <class... Parts>
  explicit NotANumber(const Parts&... parts) {
    ((message += parts), ...);
  }
  std::string message;
};

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// ---- The library's character classes ----

bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0' || c == '\f'; }
bool IsSpace(char c) { return c == ' ' || c == '\t'; }
bool IsSpaceOrNewLine(char c) { return IsSpace(c) || IsLineEnd(c); }
bool IsNumeric(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+'; }

// One logical line as the library's reader holds it: the text, a '\n' and a NUL after it; the
// library takes the last character before its end for the end as well.
struct Line {
  const char* begin;
  const char* end;  // one past the NUL
  size_t number;    // of the file's line it starts on, from 1
  bool AtEnd(const char* p) const { return p >= end - 1; }
};

const char* NextWord(const Line& l, const char* p) {
  while (!l.AtEnd(p)) {
    if (!IsSpaceOrNewLine(*p) || IsLineEnd(*p)) break;
    ++p;
  }
  return p;
}

const char* NextToken(const Line& l, const char* p) {
  while (!l.AtEnd(p) && !IsSpaceOrNewLine(*p)) ++p;
  return NextWord(l, p);
}

// The rest of the line from p, its trailing blanks gone (noSpace: up to the first blank).
std::string NameAt(const Line& l, const char* p, bool noSpace) {
  if (l.AtEnd(p)) return "";
  const char* start = p;
  while (!l.AtEnd(p) && !IsLineEnd(*p) && !(noSpace && IsSpaceOrNewLine(*p))) ++p;
  while (p > start && (l.AtEnd(p) || IsSpaceOrNewLine(*p))) --p;
  if (p == start && (l.AtEnd(p) || IsSpaceOrNewLine(*p))) return "";
  return std::string(start, p + 1);
}

std::string Trimmed(std::string s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// ---- What the file holds ----

constexpr uint32_t kNoMaterial = ~0u;
enum class Primitive : uint8_t { Polygon, Line, Point };

// Where a face's indices start in the model's lists; they end where the next face's start.
struct ObjFace {
  uint32_t v, vt, vn;
  Primitive type;
};

struct ObjMesh {
  std::string name;
  uint32_t material = kNoMaterial;  // an index into the material names, or kNoMaterial
  std::vector<uint32_t> faces;      // indices into ObjModel::faces
  uint64_t uvCorners = 0;           // texture indices its faces give
  bool hasNormals = false;
};

struct ObjObject {
  std::string name;
  std::vector<uint32_t> meshes;
};

struct ObjModel {
  std::vector<Point3> vertices, normals, colours, uvs;
  std::vector<uint32_t> v, vt, vn;
  std::vector<ObjFace> faces;
  std::vector<ObjMesh> meshes;
  std::vector<ObjObject> objects;
  // The material lines ("mtllib", "usemtl") as read, for the library's reading of materials.
  std::string materialLines;

  // Face f's vertex, texture and normal index counts.
  uint32_t VCount(size_t f) const { return End(f, &ObjFace::v, v.size()) - faces[f].v; }
  uint32_t VtCount(size_t f) const { return End(f, &ObjFace::vt, vt.size()) - faces[f].vt; }
  uint32_t VnCount(size_t f) const { return End(f, &ObjFace::vn, vn.size()) - faces[f].vn; }

 private:
  uint32_t End(size_t f, uint32_t ObjFace::*start, size_t size) const {
    return f + 1 < faces.size() ? faces[f + 1].*start : static_cast<uint32_t>(size);
  }
};

// What the library's reading of one material library does to the reading of the file: the
// material it leaves current (the last it names), and the last one it adds, which becomes the
// material of the mesh being filled.
struct LibraryEffect {
  std::optional<std::string> current, added;
};

// The file's lines into an ObjModel, as the library's reader builds its model of them. A mesh's
// material is kept by name (its place among the library's materials is known once the library
// has read them all: see ReadMaterials).
class ObjParser {
 public:
  explicit ObjParser(ObjModel& model) : m_(model) {}

  std::vector<std::string> usedNames;  // the names that ObjMesh::material counts in
  // What the library's reading of the file's material library line number library (from 0)
  // did; set before the parse.
  std::function<LibraryEffect(size_t library)> libraryLeaves;

  void ParseLine(const Line& l);

 private:
  size_t Components(const Line& l, const char* p) const;
  float Number(const Line& l, const char** p);
  void Vertex(const Line& l, const char* p);
  void TexCoord(const Line& l, const char* p);
  void Normal(const Line& l, const char* p);
  void Face(const Line& l, const char* p, Primitive type);
  void UseMaterial(const Line& l, const char* p);
  void Group(const Line& l, const char* p);
  void Object(const Line& l, const char* p);
  void CreateObject(const std::string& name);
  void CreateMesh(const std::string& name);
  uint32_t NameIndex(const std::string& name);

  ObjModel& m_;
  int currentObject_ = -1, currentMesh_ = -1;
  bool hasMaterial_ = false;
  std::string currentMaterial_;
  std::string activeGroup_;
  bool insideCurveType_ = false;
  size_t libraries_ = 0;
  size_t lineNumber_ = 0;
  std::unordered_map<std::string, uint32_t> nameIndex_;
  char word_[4096];  // a word as the library copies it for its number reading, cut as it cuts
};

uint32_t ObjParser::NameIndex(const std::string& name) {
  const auto [at, added] = nameIndex_.emplace(name, static_cast<uint32_t>(usedNames.size()));
  if (added) usedNames.push_back(name);
  return at->second;
}

size_t ObjParser::Components(const Line& l, const char* tmp) const {
  size_t count = 0;
  for (;;) {
    if (*tmp == '\\' && IsLineEnd(tmp[1])) {
      tmp += 2;
    }
    while (!l.AtEnd(tmp) && IsSpace(*tmp)) ++tmp;
    if (l.AtEnd(tmp) || IsLineEnd(*tmp) || *tmp == '#') break;
    const bool number =
        IsNumeric(*tmp) || strncasecmp(tmp, "nan", 3) == 0 || strncasecmp(tmp, "inf", 3) == 0;
    while (!l.AtEnd(tmp) && !IsSpaceOrNewLine(*tmp)) ++tmp;
    if (number) ++count;
    while (!l.AtEnd(tmp) && IsSpace(*tmp)) ++tmp;
    if (l.AtEnd(tmp) || IsLineEnd(*tmp) || *tmp == '#') break;
  }
  return count;
}

// The next word as a number, by the library's own number reading.
float ObjParser::Number(const Line& l, const char** at) {
  const char* p = NextWord(l, *at);
  if (*p == '\\') p = NextWord(l, p + 2);
  size_t n = 0;
  while (!l.AtEnd(p) && !IsSpaceOrNewLine(*p) && n + 1 < sizeof word_) word_[n++] = *p++;
  word_[n] = '\0';
  *at = p;
  try {
    return Assimp::fast_atof<NotANumber>(word_);
  } catch (const NotANumber& e) {
    Fail("line " + std::to_string(lineNumber_) + ": " + e.message);
  }
}

void ObjParser::Vertex(const Line& l, const char* p) {
  const size_t n = Components(l, p);
  if (n == 3 || n == 4 || n == 6) {
    Point3 v;
    v.x = Number(l, &p);
    v.y = Number(l, &p);
    v.z = Number(l, &p);
    if (n == 4) {
      const float w = Number(l, &p);
      if (w == 0)
        Fail("line " + std::to_string(lineNumber_) +
             ": a vertex of homogeneous coordinates with w = 0");
      v = Point3(v.x / w, v.y / w, v.z / w);
    }
    if (n == 6 && m_.colours.size() < m_.vertices.size()) m_.colours.resize(m_.vertices.size());
    m_.vertices.push_back(v);
    if (n == 6) {
      Point3 c;
      c.x = Number(l, &p);
      c.y = Number(l, &p);
      c.z = Number(l, &p);
      m_.colours.push_back(c);
    }
  }
  if (!m_.colours.empty() && m_.colours.size() < m_.vertices.size())
    m_.colours.resize(m_.vertices.size());
}

void ObjParser::TexCoord(const Line& l, const char* p) {
  const size_t n = Components(l, p);
  if (n != 2 && n != 3)
    Fail("line " + std::to_string(lineNumber_) + ": a texture coordinate of " + std::to_string(n) +
         " numbers (2 or 3 are read)");
  Point3 t;
  t.x = Number(l, &p);
  t.y = Number(l, &p);
  t.z = n == 3 ? Number(l, &p) : 0.0f;
  // Not-a-number and infinities stand for OBJ's default, 0.
  if (!std::isfinite(t.x)) t.x = 0;
  if (!std::isfinite(t.y)) t.y = 0;
  if (!std::isfinite(t.z)) t.z = 0;
  m_.uvs.push_back(t);
}

void ObjParser::Normal(const Line& l, const char* p) {
  Point3 v;
  v.x = Number(l, &p);
  v.y = Number(l, &p);
  v.z = Number(l, &p);
  m_.normals.push_back(v);
}

void ObjParser::Face(const Line& l, const char* p, Primitive type) {
  p = NextToken(l, p);
  if (l.AtEnd(p) || *p == '\0') return;
  const ObjFace face{static_cast<uint32_t>(m_.v.size()), static_cast<uint32_t>(m_.vt.size()),
                     static_cast<uint32_t>(m_.vn.size()), type};
  const int vSize = static_cast<int>(m_.vertices.size());
  const int vtSize = static_cast<int>(m_.uvs.size());
  const int vnSize = static_cast<int>(m_.normals.size());
  const bool vt = !m_.uvs.empty(), vn = !m_.normals.empty();
  bool hasNormal = false;
  int slot = 0;
  // The library's walk over the corners: a number, then as many characters as its digits.
  while (!l.AtEnd(p)) {
    int step = 1;
    if (IsLineEnd(*p) || *p == '#') break;
    if (*p == '/') {
      ++slot;
    } else if (IsSpaceOrNewLine(*p) || *p == '\v') {
      slot = 0;
    } else {
      const int value = std::atoi(p);
      int rest = value;
      if (value < 0) ++step;
      while ((rest /= 10) != 0) ++step;
      if (slot == 1 && !vt && vn) slot = 2;
      if (value == 0)
        Fail("line " + std::to_string(lineNumber_) + ": a face index that is no number above 0");
      if (slot > 2) break;
      const int size = slot == 0 ? vSize : slot == 1 ? vtSize : vnSize;
      const uint32_t index = static_cast<uint32_t>(value > 0 ? value - 1 : size + value);
      if (slot == 0) {
        m_.v.push_back(index);
      } else if (slot == 1) {
        m_.vt.push_back(index);
      } else {
        m_.vn.push_back(index);
        hasNormal = true;
      }
    }
    p += step;
  }
  const size_t vCount = m_.v.size() - face.v;
  if (vCount == 0) {
    m_.vt.resize(face.vt);
    m_.vn.resize(face.vn);
    return;
  }
  if (currentObject_ < 0) CreateObject("defaultobject");
  if (currentMesh_ < 0) CreateMesh("defaultobject");
  ObjMesh& mesh = m_.meshes[currentMesh_];
  mesh.faces.push_back(static_cast<uint32_t>(m_.faces.size()));
  m_.faces.push_back(face);
  mesh.uvCorners += m_.vt.size() - face.vt;
  mesh.hasNormals |= hasNormal;
}

void ObjParser::CreateMesh(const std::string& name) {
  ObjMesh mesh;
  mesh.name = name;
  m_.meshes.push_back(std::move(mesh));
  currentMesh_ = static_cast<int>(m_.meshes.size() - 1);
  // A mesh made before any object belongs to none, as in the library.
  if (currentObject_ >= 0) m_.objects[currentObject_].meshes.push_back(currentMesh_);
}

void ObjParser::CreateObject(const std::string& name) {
  m_.objects.push_back({name, {}});
  currentObject_ = static_cast<int>(m_.objects.size() - 1);
  CreateMesh(name);
  if (hasMaterial_) m_.meshes[currentMesh_].material = NameIndex(currentMaterial_);
}

void ObjParser::UseMaterial(const Line& l, const char* p) {
  p = NextToken(l, p);
  const char* start = p;
  while (!l.AtEnd(p) && !IsLineEnd(*p)) ++p;
  const std::string name = Trimmed(std::string(start, p));
  // The material that is current already changes nothing.
  if (name.empty() || (hasMaterial_ && currentMaterial_ == name)) return;
  hasMaterial_ = true;
  currentMaterial_ = name;
  const uint32_t index = NameIndex(name);
  bool newMesh = currentMesh_ < 0;
  if (!newMesh) {
    const ObjMesh& mesh = m_.meshes[currentMesh_];
    newMesh = mesh.material != kNoMaterial && mesh.material != index && !mesh.faces.empty();
  }
  if (newMesh) CreateMesh(activeGroup_.empty() ? name : activeGroup_);
  m_.meshes[currentMesh_].material = index;
}

void ObjParser::Group(const Line& l, const char* p) {
  p = NextToken(l, p);
  const std::string name = NameAt(l, p, false);
  if (activeGroup_ == name) return;
  CreateObject(name);
  activeGroup_ = name;
}

void ObjParser::Object(const Line& l, const char* p) {
  p = NextToken(l, p);
  if (l.AtEnd(p)) return;
  const char* start = p;
  while (!l.AtEnd(p) && !IsSpaceOrNewLine(*p)) ++p;
  const std::string name(start, p);
  if (name.empty()) return;
  currentObject_ = -1;
  for (size_t i = 0; i < m_.objects.size(); ++i) {
    if (m_.objects[i].name == name) {
      currentObject_ = static_cast<int>(i);
      break;
    }
  }
  if (currentObject_ < 0) CreateObject(name);
}

void ObjParser::ParseLine(const Line& l) {
  lineNumber_ = l.number;
  const char* p = l.begin;
  if (insideCurveType_) {
    if (*p == 'e') insideCurveType_ = NameAt(l, p, true) != "end";
    return;
  }
  switch (*p) {
    case 'v':
      ++p;
      if (*p == ' ' || *p == '\t') {
        Vertex(l, p);
      } else if (*p == 't') {
        TexCoord(l, p + 1);
      } else if (*p == 'n') {
        Normal(l, p + 1);
      }
      break;
    case 'p':
    case 'l':
    case 'f':
      Face(l, p, *p == 'f' ? Primitive::Polygon : *p == 'l' ? Primitive::Line : Primitive::Point);
      break;
    case 'u':
      if (NameAt(l, p, true) == "usemtl") {
        m_.materialLines.append(l.begin, l.end - 2).append("\n");
        UseMaterial(l, p);
      }
      break;
    case 'm':
      if (NameAt(l, p, true) == "mtllib") {
        m_.materialLines.append(l.begin, l.end - 2).append("\n");
        // What the library's reading of it leaves current is known once it has read them all.
        const LibraryEffect effect = libraryLeaves(libraries_++);
        if (effect.current) {
          hasMaterial_ = true;
          currentMaterial_ = *effect.current;
        }
        if (effect.added && currentMesh_ >= 0)
          m_.meshes[currentMesh_].material = NameIndex(*effect.added);
      }
      break;
    case 'g':
      Group(l, p);
      break;
    case 'o':
      Object(l, p);
      break;
    case 'c':
      insideCurveType_ = NameAt(l, p, true) == "cstype";
      break;
    default:
      break;
  }
}

// Calls line(text) for each logical line of the file as the library's reader cuts them: at
// CR, LF, form feed or NUL, a backslash at a line's end joining the next line to it. progress
// (may be empty) hears how far into the file, 0 to 1, every megabyte.
template <class LineFunction>
void ForEachLine(std::string_view file, LineFunction line,
                 const std::function<void(double)>& progress = {}) {
  constexpr size_t kProgressBytes = 1u << 20;
  std::string text;
  size_t at = 0, nextReport = kProgressBytes, number = 1;
  bool first = true;
  while (at < file.size()) {
    if (progress && at >= nextReport) {
      progress(static_cast<double>(at) / file.size());
      nextReport = at + kProgressBytes;
    }
    text.clear();
    const size_t startNumber = number;
    while (at < file.size()) {
      const char c = file[at];
      if (c == '\\' && at + 1 < file.size() && IsLineEnd(file[at + 1])) {
        at = file.find('\n', at);
        at = at == std::string_view::npos ? file.size() : at + 1;
        ++number;
        continue;
      }
      if (IsLineEnd(c)) break;
      text += c;
      ++at;
    }
    // A CR LF ends one line (the library reads an empty line after the CR, which does nothing).
    if (at < file.size() && (file[at] == '\n' || file[at] == '\r')) ++number;
    if (at + 1 < file.size() && file[at] == '\r' && file[at + 1] == '\n') ++at;
    ++at;
    if (first && text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    first = false;
    text += '\n';
    text += '\0';
    line(Line{text.data(), text.data() + text.size(), startNumber});
  }
}

// ---- The library's two steps ----

// Serves the file's material lines in place of the file itself and every other file as the
// library's own reading would find it: the libraries beside the file, or from memory the text
// itself, under any name that starts as the memory's name does.
class MaterialLinesIo : public OpenedFilesIo {
 public:
  MaterialLinesIo(std::string mainName, std::string lines, std::string_view memoryText,
                  bool fromMemory, std::vector<std::string>* opened)
      : OpenedFilesIo(mainName, opened),
        main_(std::move(mainName)),
        lines_(std::move(lines)),
        memory_(memoryText),
        fromMemory_(fromMemory) {}
  bool Exists(const char* file) const override {
    return Served(file) != nullptr || Assimp::DefaultIOSystem::Exists(file);
  }
  Assimp::IOStream* Open(const char* file, const char* mode) override {
    if (const std::string_view* text = Served(file)) {
      return new Assimp::MemoryIOStream(reinterpret_cast<const uint8_t*>(text->data()),
                                        text->size());
    }
    return OpenedFilesIo::Open(file, mode);
  }
  void Close(Assimp::IOStream* file) override { delete file; }

 private:
  const std::string_view* Served(const char* file) const {
    if (main_ == file) return &linesView_;
    if (fromMemory_ &&
        std::strncmp(file, AI_MEMORYIO_MAGIC_FILENAME, AI_MEMORYIO_MAGIC_FILENAME_LENGTH) == 0)
      return &memory_;
    return nullptr;
  }
  std::string main_, lines_;
  std::string_view linesView_{lines_}, memory_;
  bool fromMemory_;
};

// Probe objects around each material library line, each holding a face so that the library's
// scene shows its mesh's material: "pre" the material current before the line, "in" the mesh
// that is being filled while the library is read, "post" the material current after it; and
// one "post" at the end, so that the scene has an object and its materials.
// Named with no blank: an object's name ends at one.
constexpr const char* kProbe = "\x01probe-";

std::string MaterialText(const std::string& lines) {
  std::string text = "# the material lines of an OBJ file\nv 0 0 0\n";
  size_t at = 0, library = 0;
  auto object = [&](const char* what, bool face) {
    text += std::string("o ") + kProbe + what + "-" + std::to_string(library) + "\n";
    if (face) text += "f 1\n";
  };
  while (at < lines.size()) {
    const size_t end = lines.find('\n', at);
    const std::string line = lines.substr(at, end - at);
    const bool isLibrary = line.compare(0, 6, "mtllib") == 0;
    if (isLibrary) {
      object("pre", true);
      object("in", false);
    }
    text += line + "\n";
    if (isLibrary) {
      text += "f 1\n";
      object("post", true);
      object("rest", false);
      ++library;
    }
    at = end + 1;
  }
  object("post", true);
  return text;
}

struct LibraryMaterials {
  std::unique_ptr<Assimp::Importer> importer;  // holds the library's scene until it is added
  std::vector<sim::Material*> materials;       // in the library's order, once added
  std::vector<std::string> names;              // the library's materials' names, in its order
  std::vector<LibraryEffect> effects;          // by material library line
};

// The materials as the library reads them from the file's material lines (mainName: the name
// the library reads the file by), and what each material library line does; opened (may be
// null) gets the material libraries read.
void ReadMaterials(const std::string& mainName, const std::string& lines,
                   std::string_view memoryText, bool fromMemory, LibraryMaterials* out,
                   std::vector<std::string>* opened) {
  out->importer = std::make_unique<Assimp::Importer>();
  Assimp::Importer& importer = *out->importer;
  importer.SetIOHandler(
      new MaterialLinesIo(mainName, MaterialText(lines), memoryText, fromMemory, opened));
  const aiScene* ai = nullptr;
  try {
    ai = importer.ReadFile(mainName, 0);
  } catch (const std::exception& e) {
    Fail("the Open Asset Import Library cannot read its materials: " + std::string(e.what()));
  }
  if (!ai || !ai->mRootNode)
    Fail("the Open Asset Import Library cannot read its materials: " +
         std::string(importer.GetErrorString()));
  for (unsigned i = 0; i < ai->mNumMaterials; ++i)
    out->names.push_back(ai->mMaterials[i] ? ai->mMaterials[i]->GetName().C_Str() : "");
  // Index 0 stands for none at all as well as for the default material: taken as none but
  // where the library added materials (then its last, current after it, is the default).
  std::map<std::string, std::optional<std::string>> probes;
  const aiNode* root = ai->mRootNode;
  for (unsigned i = 0; i < root->mNumChildren; ++i) {
    const aiNode* n = root->mChildren[i];
    const std::string name = n->mName.C_Str();
    if (name.rfind(kProbe, 0) != 0 || n->mNumMeshes == 0) continue;
    const unsigned index = ai->mMeshes[n->mMeshes[0]]->mMaterialIndex;
    std::optional<std::string>& material = probes[name.substr(std::strlen(kProbe))];
    if (index > 0 && index < out->names.size()) material = out->names[index];
  }
  for (size_t library = 0;; ++library) {
    const std::string number = "-" + std::to_string(library);
    if (!probes.count("pre" + number)) break;
    LibraryEffect effect;
    effect.current = probes["post" + number];
    // The mesh being filled keeps the material it had unless the library added one.
    if (probes["in" + number] != probes["pre" + number]) effect.added = probes["in" + number];
    if (effect.added && !effect.current && !out->names.empty()) effect.current = out->names[0];
    out->effects.push_back(effect);
  }
}

// An importer that hands the library a mesh made here, for its triangulation step.
class PolygonSource : public Assimp::BaseImporter {
 public:
  explicit PolygonSource(aiMesh* mesh) : mesh_(mesh) {}
  ~PolygonSource() override { delete mesh_; }
  bool CanRead(const std::string& file, Assimp::IOSystem*, bool) const override {
    return file.size() > 9 && file.compare(file.size() - 9, 9, ".polygons") == 0;
  }
  const aiImporterDesc* GetInfo() const override {
    static const aiImporterDesc desc = {
        "polygons made by the OBJ reader", "", "", "", 0, 0, 0, 0, 0, "polygons"};
    return &desc;
  }
  void InternReadFile(const std::string&, aiScene* scene, Assimp::IOSystem*) override {
    scene->mRootNode = new aiNode("polygons");
    scene->mRootNode->mNumMeshes = 1;
    scene->mRootNode->mMeshes = new unsigned[1]{0};
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh* [1] { mesh_ };
    mesh_ = nullptr;
  }

 private:
  aiMesh* mesh_;
};

// The triangles that the library cuts polygons (four corners or more) into, as corner numbers
// of the polygons' own: polys gives each one's first corner in positions and its corner count.
// positions[0] is no polygon's: numbered from 1, no corner is the library's "none before".
std::vector<uint32_t> TriangulatePolygons(const std::vector<Point3>& positions,
                                          const std::vector<std::pair<uint32_t, uint32_t>>& polys) {
  auto* mesh = new aiMesh;
  mesh->mPrimitiveTypes = aiPrimitiveType_POLYGON;
  mesh->mNumVertices = static_cast<unsigned>(positions.size());
  mesh->mVertices = new aiVector3D[positions.size()];
  for (size_t i = 0; i < positions.size(); ++i)
    mesh->mVertices[i] = aiVector3D(positions[i].x, positions[i].y, positions[i].z);
  mesh->mNumFaces = static_cast<unsigned>(polys.size());
  mesh->mFaces = new aiFace[polys.size()];
  for (size_t f = 0; f < polys.size(); ++f) {
    aiFace& face = mesh->mFaces[f];
    face.mNumIndices = polys[f].second;
    face.mIndices = new unsigned[polys[f].second];
    for (uint32_t k = 0; k < polys[f].second; ++k) face.mIndices[k] = polys[f].first + k;
  }
  Assimp::Importer importer;
  importer.RegisterLoader(new PolygonSource(mesh));
  static const char kName[] = "polygons of an OBJ part";
  const aiScene* ai =
      importer.ReadFileFromMemory(kName, sizeof kName, aiProcess_Triangulate, "polygons");
  if (!ai || ai->mNumMeshes != 1)
    Fail("the Open Asset Import Library cannot cut its polygons into triangles: " +
         std::string(importer.GetErrorString()));
  const aiMesh* cut = ai->mMeshes[0];
  std::vector<uint32_t> corners;
  for (unsigned f = 0; f < cut->mNumFaces; ++f) {
    const aiFace& face = cut->mFaces[f];
    if (face.mNumIndices != 3) continue;
    corners.insert(corners.end(), face.mIndices, face.mIndices + 3);
  }
  return corners;
}

// ---- The scene ----

// Which of a mesh's arrays the library's copy of it has: a normal or texture index out of
// range drops the mesh's normals or texture vertices.
struct PartHas {
  bool uvs = false, normals = false, colours = false;
};

constexpr uint32_t kNone = ~0u;

// One corner as the library copies it: the indices of what it holds, kNone for its zero.
struct Corner {
  uint32_t vertex, uv, normal, colour;
};

class SceneBuilder {
 public:
  SceneBuilder(ObjModel& model, const LibraryMaterials& materials,
               const std::vector<std::string>& usedNames, const std::string& modelName,
               const SceneLoadOptions& options, sim::Scene& scene, SceneNotes& notes)
      : m_(model),
        lib_(materials),
        usedNames_(usedNames),
        modelName_(modelName),
        options_(options),
        scene_(scene),
        notes_(notes) {}

  void Run();
  // Smoothing from normals, and the meshes handed to their nodes; the model may be gone.
  void Finish();

 private:
  PartHas Has(const ObjMesh& mesh) const;
  void FaceCorners(uint32_t f, const PartHas& has, std::vector<Corner>* corners) const;
  std::vector<uint32_t> PolygonTriangles(const ObjMesh& mesh) const;
  void BuildNode(sim::Node& node, const ObjObject& object);
  sim::Material* MaterialOf(const ObjMesh& mesh);

  ObjModel& m_;
  const LibraryMaterials& lib_;
  const std::vector<std::string>& usedNames_;
  std::string modelName_;
  const SceneLoadOptions& options_;
  sim::Scene& scene_;
  SceneNotes& notes_;
  MultiMaterials multis_;
  sim::Material* defaultMaterial_ = nullptr;
  Matrix3 up_;
  struct Built {
    sim::Node* node;
    Mesh mesh;
    std::vector<Point3> normals;
  };
  std::vector<Built> built_;
};

// The library's checks over a mesh's corners: every vertex index in range (or no scene); a
// normal or texture index out of range drops that array of the mesh.
PartHas SceneBuilder::Has(const ObjMesh& mesh) const {
  PartHas has;
  has.normals = !m_.normals.empty() && mesh.hasNormals;
  has.colours = !m_.colours.empty();
  has.uvs = !m_.uvs.empty() && mesh.uvCorners > 0;
  for (uint32_t f : mesh.faces) {
    const ObjFace& face = m_.faces[f];
    const uint32_t n = m_.VCount(f), nt = m_.VtCount(f), nn = m_.VnCount(f);
    for (uint32_t k = 0; k < n; ++k) {
      if (m_.v[face.v + k] >= m_.vertices.size())
        Fail("a face uses a vertex that the file does not give");
      if (has.normals && k < nn && m_.vn[face.vn + k] >= m_.normals.size()) has.normals = false;
      if (has.uvs && k < nt && m_.vt[face.vt + k] >= m_.uvs.size()) has.uvs = false;
    }
  }
  return has;
}

// The corners that the library copies of face f, in its order: a line's inner vertices twice
// (the second without its colour), as ends of two segments.
void SceneBuilder::FaceCorners(uint32_t f, const PartHas& has, std::vector<Corner>* corners) const {
  corners->clear();
  const ObjFace& face = m_.faces[f];
  const uint32_t n = m_.VCount(f), nt = m_.VtCount(f), nn = m_.VnCount(f);
  // A line of one vertex has no segment: no corners (the library miscounts them and refuses
  // the file).
  if (face.type == Primitive::Line && n < 2) return;
  for (uint32_t k = 0; k < n; ++k) {
    Corner c;
    c.vertex = m_.v[face.v + k];
    c.uv = has.uvs && k < nt ? m_.vt[face.vt + k] : kNone;
    c.normal = has.normals && k < nn ? m_.vn[face.vn + k] : kNone;
    c.colour = c.vertex < m_.colours.size() ? c.vertex : kNone;
    corners->push_back(c);
    if (face.type == Primitive::Line && k > 0 && k + 1 < n) {
      c.colour = kNone;
      corners->push_back(c);
    }
  }
}

// The library's triangles of the mesh's polygons of four corners or more, polygon after
// polygon, as corner numbers of the mesh; cut in batches of about a million corners.
std::vector<uint32_t> SceneBuilder::PolygonTriangles(const ObjMesh& mesh) const {
  constexpr size_t kBatchCorners = 1u << 20;
  std::vector<uint32_t> out;
  std::vector<Point3> positions;
  std::vector<std::pair<uint32_t, uint32_t>> polygons;
  std::vector<uint32_t> firstCorner;  // per polygon of the batch: its first corner in the mesh
  auto cut = [&] {
    if (polygons.empty()) return;
    const std::vector<uint32_t> triangles = TriangulatePolygons(positions, polygons);
    size_t p = 0;
    for (size_t t = 0; t + 3 <= triangles.size(); t += 3) {
      while (p + 1 < polygons.size() && triangles[t] >= polygons[p + 1].first) ++p;
      for (int k = 0; k < 3; ++k)
        out.push_back(firstCorner[p] + (triangles[t + k] - polygons[p].first));
    }
    positions.assign(1, Point3(0, 0, 0));
    polygons.clear();
    firstCorner.clear();
  };
  positions.assign(1, Point3(0, 0, 0));
  uint32_t at = 0;
  for (uint32_t f : mesh.faces) {
    const ObjFace& face = m_.faces[f];
    const uint32_t n = m_.VCount(f);
    if (face.type == Primitive::Polygon && n > 3) {
      polygons.push_back({static_cast<uint32_t>(positions.size()), n});
      firstCorner.push_back(at);
      for (uint32_t k = 0; k < n; ++k) {
        const Point3& v = m_.vertices[m_.v[face.v + k]];
        // Refused below, corner by corner: not handed to the library's triangulation.
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return {};
        positions.push_back(v);
      }
      if (positions.size() >= kBatchCorners) cut();
    }
    at += face.type == Primitive::Line ? 2 * (std::max(n, 1u) - 1) : n;
  }
  cut();
  return out;
}

sim::Material* SceneBuilder::MaterialOf(const ObjMesh& mesh) {
  uint32_t index = 0;
  if (mesh.material != kNoMaterial) {
    const std::string& name = usedNames_[mesh.material];
    auto at = std::find(lib_.names.begin(), lib_.names.end(), name);
    index = static_cast<uint32_t>(at - lib_.names.begin());
  }
  if (index < lib_.materials.size()) return lib_.materials[index];
  // The library gives every mesh a material; this stands in only for a broken index.
  if (!defaultMaterial_) defaultMaterial_ = &scene_.AddMaterial("DefaultMaterial");
  return defaultMaterial_;
}

// A mesh's faces as the library counts them: lines by segments, points one by one.
uint64_t LibraryFaceCount(const ObjModel& m, const ObjMesh& mesh) {
  uint64_t count = 0;
  for (uint32_t f : mesh.faces) {
    const uint32_t n = m.VCount(f);
    count += m.faces[f].type == Primitive::Line    ? n - 1
             : m.faces[f].type == Primitive::Point ? n
                                                   : 1;
  }
  return count;
}

// The node's meshes joined into one triangle mesh, as the asset-library loader joins a node's
// parts: positions welded across them, texture and colour vertices welded bit for bit, zeros
// standing in where a part lacks what another has. Corners are welded in the library's order
// of them, face by face, so the welded lists come out in the same order as its.
void SceneBuilder::BuildNode(sim::Node& node, const ObjObject& object) {
  std::vector<const ObjMesh*> parts;
  std::vector<PartHas> has;
  bool anyNormals = false, anyUvs = false, anyColours = false;
  for (uint32_t index : object.meshes) {
    const ObjMesh& mesh = m_.meshes[index];
    if (mesh.faces.empty() || LibraryFaceCount(m_, mesh) == 0) continue;
    parts.push_back(&mesh);
    has.push_back(Has(mesh));
    anyNormals |= has.back().normals;
    anyUvs |= has.back().uvs;
    anyColours |= has.back().colours;
  }
  if (parts.empty()) {
    node.Helper();
    return;
  }
  Built built{&node, Mesh(), {}};
  Mesh& out = built.mesh;
  PositionWeld weld, uvWeld, colourWeld;
  uvWeld.bitwise = colourWeld.bitwise = true;
  std::vector<sim::Material*> used;
  std::vector<Corner> corners;
  std::vector<uint32_t> pos, uv, colour;
  for (size_t p = 0; p < parts.size(); ++p) {
    const ObjMesh& mesh = *parts[p];
    const PartHas& part = has[p];
    sim::Material* material = MaterialOf(mesh);
    auto at = std::find(used.begin(), used.end(), material);
    const auto id = static_cast<uint16_t>(at - used.begin());
    if (at == used.end()) used.push_back(material);
    uint32_t zeroUv = 0, zeroColour = 0;
    if (anyUvs && !part.uvs) zeroUv = WeldPosition(&uvWeld, Point3(0, 0, 0));
    if (anyColours && !part.colours) zeroColour = WeldPosition(&colourWeld, Point3(0, 0, 0));
    const std::vector<uint32_t> cut = PolygonTriangles(mesh);
    size_t nextCut = 0;
    uint32_t first = 0;  // the mesh's number of the face's first corner
    uint32_t vertexNumber = 0;
    for (uint32_t f : mesh.faces) {
      FaceCorners(f, part, &corners);
      pos.resize(corners.size());
      uv.assign(corners.size(), zeroUv);
      colour.assign(corners.size(), zeroColour);
      for (size_t i = 0; i < corners.size(); ++i, ++vertexNumber) {
        const Corner& c = corners[i];
        const Point3& v = m_.vertices[c.vertex];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
          Fail("mesh " + Quoted(mesh.name) + ": vertex " + std::to_string(vertexNumber) +
               " is not a finite number");
        pos[i] = WeldPosition(&weld, v);
        if (anyUvs && part.uvs) {
          const Point3 t = c.uv == kNone ? Point3(0, 0, 0) : m_.uvs[c.uv];
          uv[i] = WeldPosition(&uvWeld, Point3(t.x, t.y, 0.0f));
        }
        if (anyColours && part.colours) {
          const Point3 k = c.colour == kNone ? Point3(0, 0, 0) : m_.colours[c.colour];
          if (!std::isfinite(k.x) || !std::isfinite(k.y) || !std::isfinite(k.z))
            Fail("mesh " + Quoted(mesh.name) + ": vertex colour " + std::to_string(vertexNumber) +
                 " is not a finite number");
          colour[i] = WeldPosition(&colourWeld, k);
        }
      }
      auto addTriangle = [&](uint32_t a, uint32_t b, uint32_t c) {
        Face tri;
        TVFace tv, cv;
        const uint32_t local[3] = {a, b, c};
        for (int k = 0; k < 3; ++k) {
          tri.v[k] = pos[local[k]];
          tv.t[k] = uv[local[k]];
          cv.t[k] = colour[local[k]];
          if (anyNormals) {
            const uint32_t nv = corners[local[k]].normal;
            built.normals.push_back(nv == kNone ? Point3(0, 0, 0) : m_.normals[nv]);
          }
        }
        tri.setMatID(id);
        out.faces.push_back(tri);
        if (anyUvs) out.tvFace.push_back(tv);
        if (anyColours) out.vcFace.push_back(cv);
      };
      const uint32_t n = static_cast<uint32_t>(corners.size());
      if (m_.faces[f].type == Primitive::Polygon && n == 3) {
        addTriangle(0, 1, 2);
      } else if (m_.faces[f].type == Primitive::Polygon && n > 3) {
        while (nextCut + 3 <= cut.size() && cut[nextCut] >= first && cut[nextCut] < first + n) {
          addTriangle(cut[nextCut] - first, cut[nextCut + 1] - first, cut[nextCut + 2] - first);
          nextCut += 3;
        }
      }
      first += n;
    }
  }
  out.verts = std::move(weld.positions);
  out.tVerts = std::move(uvWeld.positions);
  out.vertCol = std::move(colourWeld.positions);
  if (options_.scale != 1.0f) {
    for (Point3& v : out.verts) v = v * options_.scale;
  }
  sim::Material* material = MaterialForFaces(&scene_, &multis_, used);
  if (out.faces.empty()) {
    node.Helper();
    notes_.remarks.push_back("node " + Quoted(node.Name()) +
                             ": its mesh has no triangles (points or lines only); a helper");
    return;
  }
  node.MeshObject();
  node.Material(material);
  built_.push_back(std::move(built));
}

void SceneBuilder::Finish() {
  const float angle = options_.smoothAngle.value_or(kDefaultSmoothAngleDegrees);
  for (Built& b : built_) {
    SmoothingStats stats = SetSmoothingFromNormals(&b.mesh, b.normals, angle);
    std::vector<Point3> kept;
    if (notes_.keepCornerNormals) kept = std::move(b.normals);
    std::vector<Point3>().swap(b.normals);
    notes_.smoothing.push_back({b.node->Name(), b.node, stats, std::move(kept)});
    b.node->MeshObject().GetMesh() = std::move(b.mesh);
  }
}

void SceneBuilder::Run() {
  up_ = UnstatedUpAxis(options_, &notes_);
  if (!options_.animation.empty()) Fail(NoSuchAnimation(options_.animation));
  // The library's root, named after the file, holds the objects and is folded into them; a
  // file of vertices only is a root of points.
  Matrix3 top;
  top = top * Matrix3();
  if (!m_.objects.empty()) {
    top = top * Matrix3();
    top = top * up_;
    top.rows[3] = top.rows[3] * options_.scale;
    for (const ObjObject& object : m_.objects) {
      sim::Node& node = scene_.AddNode(object.name, nullptr);
      BuildNode(node, object);
      node.Transform(top);
    }
  } else if (!m_.vertices.empty()) {
    top = top * up_;
    top.rows[3] = top.rows[3] * options_.scale;
    sim::Node& node = scene_.AddNode(modelName_, nullptr);
    node.Helper();
    notes_.remarks.push_back("node " + Quoted(node.Name()) +
                             ": its mesh has no triangles (points or lines only); a helper");
    node.Transform(top);
  }
}

}  // namespace

namespace {

// Loads the OBJ text; owner (may be null) holds it and is emptied once it has been read.
bool LoadObjText(std::string_view text, std::string* owner, const std::string& mainName,
                 const std::string& displayName, const std::string& modelName, bool fromMemory,
                 const SceneLoadOptions& options, sim::Scene* scene, SceneNotes* notes,
                 std::string* error) {
  SceneNotes ignored;
  SceneNotes& n = notes ? *notes : ignored;
  // The library's OBJ reader refuses a file shorter than any it takes for one.
  constexpr size_t kShortestObj = 16;
  if (text.size() < kShortestObj) {
    *error = displayName + ": the Open Asset Import Library cannot read it: OBJ-file is too small.";
    return false;
  }
  try {
    ObjModel model;
    // Two passes over the text: the first finds the material lines, which the library reads
    // at once; the second reads the geometry knowing what each library left current.
    std::string lines;
    size_t vertices = 0, uvs = 0, normals = 0, faces = 0;
    {
      ObjModel dry;
      ObjParser probe(dry);
      probe.libraryLeaves = [](size_t) { return LibraryEffect(); };
      ForEachLine(text, [&](const Line& l) {
        const char* p = l.begin;
        if (p[0] == 'v') {
          ++(p[1] == 't' ? uvs : p[1] == 'n' ? normals : vertices);
        } else if (p[0] == 'f' || p[0] == 'l' || p[0] == 'p') {
          ++faces;
        } else if (std::strchr("umce", p[0])) {
          probe.ParseLine(l);
        }
      });
      lines = std::move(dry.materialLines);
    }
    // Sized once from the first pass: no growing copies of the largest lists.
    model.vertices.reserve(vertices);
    model.uvs.reserve(uvs);
    model.normals.reserve(normals);
    model.faces.reserve(faces);
    model.v.reserve(3 * faces);
    if (uvs) model.vt.reserve(3 * faces);
    if (normals) model.vn.reserve(3 * faces);
    LibraryMaterials materials;
    ReadMaterials(mainName, lines, text, fromMemory, &materials,
                  fromMemory ? nullptr : &n.openedFiles);
    ObjParser parser(model);
    parser.libraryLeaves = [&](size_t library) {
      return library < materials.effects.size() ? materials.effects[library] : LibraryEffect();
    };
    // The reading of the text is most of the time a load takes.
    std::function<void(double)> progress;
    if (options.progress) progress = [&](double f) { options.progress(0.9 * f); };
    ForEachLine(
        text, [&](const Line& l) { parser.ParseLine(l); }, progress);
    if (owner) std::string().swap(*owner);
    // The library makes no materials for a file without objects or vertices.
    if ((!model.objects.empty() || !model.vertices.empty()) &&
        !AddLibraryMaterials(materials.importer->GetScene(), displayName, scene, &n,
                             &materials.materials, error))
      return false;
    materials.importer.reset();
    SceneBuilder builder(model, materials, parser.usedNames, modelName, options, *scene, n);
    builder.Run();
    // The file's lists are no longer needed: the smoothing's working memory takes their place.
    model = ObjModel();
    builder.Finish();
    if (options.progress) options.progress(1.0);
  } catch (const ObjError& e) {
    *error = displayName + ": " + e.message;
    return false;
  }
  return true;
}

}  // namespace

bool LoadObjScene(const std::string& path, const SceneLoadOptions& options, sim::Scene* scene,
                  SceneNotes* notes, std::string* error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    *error = path + ": is a folder, not a file";
    return false;
  }
  if (!std::filesystem::is_regular_file(path, ec)) {
    *error = path + ": cannot be opened: no such file";
    return false;
  }
  std::string bytes;
  if (!ReadWholeFile(path, &bytes, error)) return false;
  std::string fault;
  if (!CheckBeforeAssimp(bytes, bytes.size(), ".obj", &fault)) {
    *error = path + ": " + fault;
    return false;
  }
  // The material libraries that the library will read.
  if (!CheckObjMaterialLibraries(path, bytes, error)) return false;
  const size_t slash = path.find_last_of("\\/");
  const std::string modelName = slash == std::string::npos ? path : path.substr(slash + 1);
  return LoadObjText(bytes, &bytes, path, path, modelName, false, options, scene, notes, error);
}

bool LoadObjSceneBytes(std::string_view bytes, const std::string& displayName,
                       const SceneLoadOptions& options, sim::Scene* scene, SceneNotes* notes,
                       std::string* error) {
  std::string fault;
  if (!CheckBeforeAssimp(bytes, bytes.size(), ".obj", &fault) ||
      !CheckMaterialLibrary(bytes, &fault)) {
    *error = displayName + ": " + fault;
    return false;
  }
  const std::string name = std::string(AI_MEMORYIO_MAGIC_FILENAME) + ".obj";
  return LoadObjText(bytes, nullptr, name, displayName, name, true, options, scene, notes, error);
}
