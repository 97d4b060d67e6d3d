/*
 * Reads a JSON scene the slow, plain way: nlohmann-json parses the whole text into a tree, and
 * small readers then copy it field by field into a sim::Scene. The order is fixed: ticks per frame
 * first, then materials, then nodes, because key frames are bounded by the ticks and nodes look
 * materials up by name. Each reader is handed the JSON pointer of its value and throws at the
 * first bad one, so a refused text may leave the scene partly filled. The error comparison works
 * the other way, turning two messages back into places in the text.
 */
#include "tests/loaders/json_reference_scene.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

namespace scenetest {

namespace {

using Json = nlohmann::json;

// Thrown through Fail by the readers and caught in LoadReferenceScene, which puts the display name
// in front. path is a JSON pointer, empty for the root.
struct Wrong {
  std::string path;
  std::string message;
};

// Because this never returns, callers may use a pointer from Field right after checking it for
// null, and Integer can end without a return.
[[noreturn]] void Fail(const std::string& path, const std::string& message) {
  throw Wrong{path, message};
}

// Escapes the key as JSON pointers require, so that a slash in a name does not look like another
// level: key "a/b" under /nodes/0 gives /nodes/0/a~1b.
std::string Member(const std::string& path, const std::string& key) {
  std::string out = path + "/";
  for (char c : key)
    out += c == '~' ? std::string("~0") : c == '/' ? std::string("~1") : std::string(1, c);
  return out;
}

std::string Element(const std::string& path, size_t i) { return path + "/" + std::to_string(i); }

// Refuses anything but an object whose fields are all in known. nlohmann-json keeps fields sorted
// by key, so of several unknown ones the first in that order is reported, not the first in the
// text.
const Json& Object(const Json& v, const std::string& path, const std::set<std::string>& known) {
  if (!v.is_object()) Fail(path, "not an object");
  for (const auto& [key, value] : v.items()) {
    if (!known.count(key)) Fail(Member(path, key), "unknown field");
  }
  return v;
}

// Null means the field is absent; a field written as null gives a pointer to a null value, and
// callers treat the two apart where it matters. The pointer leads into the parsed tree and lives
// as long as that does.
const Json* Field(const Json& object, const char* key) {
  auto at = object.find(key);
  return at == object.end() ? nullptr : &*at;
}

const Json& Array(const Json& v, const std::string& path) {
  if (!v.is_array()) Fail(path, "not an array");
  return v;
}

std::string Text(const Json& v, const std::string& path) {
  if (!v.is_string()) Fail(path, "not a string");
  std::string s = v.get<std::string>();
  if (s.find('\0') != std::string::npos) Fail(path, "holds a NUL");
  return s;
}

// A number that a 32-bit float holds, as the nearest float to its double.
float Float(const Json& v, const std::string& path) {
  if (!v.is_number()) Fail(path, "not a number");
  const double d = v.get<double>();
  // Compared as a double, before narrowing, since converting a value outside float's range is
  // undefined. The negated form refuses NaN as well.
  if (!(std::fabs(d) <= FLT_MAX)) Fail(path, "outside a float");
  return static_cast<float>(d);
}

// An integer from lo to hi, also when written with a fraction or an exponent.
int64_t Integer(const Json& v, const std::string& path, int64_t lo, uint64_t hi) {
  // The parser stores a whole number without a minus sign as unsigned, one with a minus sign as
  // signed, and one with a fraction or an exponent as a double. Each kind is compared in its own
  // type, so no value is changed before it is checked.
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    // lo is cast only when positive: a negative lo would turn into a huge unsigned number and
    // refuse everything.
    if (u <= hi && !(lo > 0 && u < static_cast<uint64_t>(lo))) return static_cast<int64_t>(u);
  } else if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    if (i >= lo && !(i >= 0 && static_cast<uint64_t>(i) > hi)) return i;
  } else if (v.is_number_float()) {
    const double d = v.get<double>();
    // 1.5e1 is the integer 15 and passes, 1.5 differs from its floor and does not. The range is
    // checked before the cast, which is undefined for doubles that do not fit.
    if (d == std::floor(d) && d >= static_cast<double>(lo) && d <= static_cast<double>(hi)) {
      return static_cast<int64_t>(d);
    }
  }
  Fail(path, "not an integer in range");
}

Point3 Triple(const Json& v, const std::string& path) {
  if (!v.is_array() || v.size() != 3) Fail(path, "not 3 numbers");
  return Point3(Float(v[0], Element(path, 0)), Float(v[1], Element(path, 1)),
                Float(v[2], Element(path, 2)));
}

Matrix3 Transform(const Json& v, const std::string& path) {
  if (!v.is_array() || v.size() != 4) Fail(path, "not 4 rows");
  Matrix3 m;
  for (size_t i = 0; i < 4; ++i) {
    const std::string row = Element(path, i);
    // A row of the wrong length is reported at the row, such as /transform/2, and a bad number in
    // it at the number, such as /transform/2/1.
    if (!v[i].is_array() || v[i].size() != 3) Fail(row, "not 3 numbers");
    for (size_t j = 0; j < 3; ++j) m.rows[i][static_cast<int>(j)] = Float(v[i][j], Element(row, j));
  }
  return m;
}

Class_ID ClassId(const Json& v, const std::string& path) {
  if (!v.is_array() || v.size() != 2) Fail(path, "not 2 integers");
  return Class_ID(static_cast<uint32_t>(Integer(v[0], Element(path, 0), 0, UINT32_MAX)),
                  static_cast<uint32_t>(Integer(v[1], Element(path, 1), 0, UINT32_MAX)));
}

std::vector<Point3> Points(const Json& v, const std::string& path) {
  std::vector<Point3> points;
  // Array is called before the first element is touched, so a value that is no list fails even if
  // it has nothing in it. An empty list gives no points.
  for (size_t i = 0; i < Array(v, path).size(); ++i)
    points.push_back(Triple(v[i], Element(path, i)));
  return points;
}

// limit is the size of the list the indices point into, so valid ones run from 0 to limit - 1, and
// a limit of 0 refuses every index.
void Corners(const Json& v, const std::string& path, size_t limit, uint32_t out[3]) {
  if (!v.is_array() || v.size() != 3) Fail(path, "not 3 indices");
  for (size_t k = 0; k < 3; ++k) {
    const int64_t i = Integer(v[k], Element(path, k), 0, UINT32_MAX);
    if (static_cast<uint64_t>(i) >= limit) Fail(Element(path, k), "index outside its list");
    out[k] = static_cast<uint32_t>(i);
  }
}

// Keeps the lists that run beside the faces at the length of the face list; without faces they
// must be empty.
const Json& PerFace(const Json& v, const std::string& path, size_t faces) {
  if (Array(v, path).size() != faces) Fail(path, "not one per face");
  return v;
}

// Reads a second set of vertices with its own corner indices for each face. The two lists come
// together or not at all, and a lone one is reported at the field that is there. The vertices are
// read first because the indices are checked against their count.
void CornerChannel(const Json& object, const std::string& path, const char* vertsKey,
                   const char* facesKey, size_t faceCount, std::vector<Point3>& verts,
                   std::vector<TVFace>& faces) {
  const Json* v = Field(object, vertsKey);
  const Json* f = Field(object, facesKey);
  if (!v && !f) return;
  if (!v || !f) Fail(Member(path, v ? vertsKey : facesKey), "one without the other");
  verts = Points(*v, Member(path, vertsKey));
  const std::string at = Member(path, facesKey);
  PerFace(*f, at, faceCount);
  faces.resize(faceCount);
  for (size_t i = 0; i < faceCount; ++i) Corners((*f)[i], Element(at, i), verts.size(), faces[i].t);
}

// The order of the reads matters, not the order in the text: vertices come before faces, whose
// corners index them, and faces before every list that must have one entry per face. Faces without
// vertices pass only as an empty list.
void ReadMesh(const Json& object, const std::string& path, Mesh& mesh) {
  if (const Json* v = Field(object, "vertices")) mesh.verts = Points(*v, Member(path, "vertices"));
  if (const Json* f = Field(object, "faces")) {
    const std::string at = Member(path, "faces");
    mesh.faces.resize(Array(*f, at).size());
    for (size_t i = 0; i < mesh.faces.size(); ++i) {
      uint32_t corners[3];
      Corners((*f)[i], Element(at, i), mesh.verts.size(), corners);
      for (int k = 0; k < 3; ++k) mesh.faces[i].v[k] = corners[k];
    }
  }
  const size_t faces = mesh.faces.size();
  if (const Json* s = Field(object, "smoothing")) {
    const std::string at = Member(path, "smoothing");
    PerFace(*s, at, faces);
    for (size_t i = 0; i < faces; ++i) {
      mesh.faces[i].smGroup =
          static_cast<uint32_t>(Integer((*s)[i], Element(at, i), 0, UINT32_MAX));
    }
  }
  if (const Json* m = Field(object, "materialIds")) {
    const std::string at = Member(path, "materialIds");
    PerFace(*m, at, faces);
    for (size_t i = 0; i < faces; ++i) {
      // The range of 0 to 65535 is checked before the cast, so that a larger ID is refused and not
      // cut to 16 bits.
      mesh.faces[i].setMatID(static_cast<uint16_t>(Integer((*m)[i], Element(at, i), 0, 65535)));
    }
  }
  CornerChannel(object, path, "tverts", "tvFaces", faces, mesh.tVerts, mesh.tvFace);
  CornerChannel(object, path, "cverts", "cvFaces", faces, mesh.vertCol, mesh.vcFace);
}

void ReadObject(const Json& v, const std::string& path, sim::Node& node) {
  // Checked here because Object cannot be called yet: the set of known fields depends on the type,
  // which has to be read first.
  if (!v.is_object()) Fail(path, "not an object");
  const Json* typeValue = Field(v, "type");
  if (!typeValue) Fail(path, "no type");
  const std::string type = Text(*typeValue, Member(path, "type"));
  static const std::map<std::string, sim::ObjectKind> kinds = {
      {"mesh", sim::ObjectKind::Mesh},     {"geometry", sim::ObjectKind::Geometry},
      {"camera", sim::ObjectKind::Camera}, {"light", sim::ObjectKind::Light},
      {"helper", sim::ObjectKind::Helper}, {"shape", sim::ObjectKind::Shape}};
  auto kind = kinds.find(type);
  if (kind == kinds.end()) Fail(Member(path, "type"), "unknown type");
  // The mesh lists are added for meshes only, so "vertices" on a camera is an unknown field, not
  // one that is ignored.
  std::set<std::string> known = {"type", "renderable", "classId", "modifiers"};
  if (kind->second == sim::ObjectKind::Mesh) {
    known.insert({"vertices", "faces", "smoothing", "materialIds", "tverts", "tvFaces", "cverts",
                  "cvFaces"});
  }
  Object(v, path, known);
  sim::SceneObject& object = node.SetObject(kind->second);
  if (kind->second == sim::ObjectKind::Mesh) ReadMesh(v, path, object.GetMesh());
  if (const Json* r = Field(v, "renderable")) {
    if (!r->is_boolean()) Fail(Member(path, "renderable"), "not a boolean");
    object.Renderable(r->get<bool>());
  }
  if (const Json* c = Field(v, "classId")) {
    object.OverrideClassID(ClassId(*c, Member(path, "classId")));
  }
  if (const Json* m = Field(v, "modifiers")) {
    const std::string at = Member(path, "modifiers");
    for (size_t i = 0; i < Array(*m, at).size(); ++i) {
      const std::string mp = Element(at, i);
      const Json& mod = Object((*m)[i], mp, {"name", "classId"});
      const Json* name = Field(mod, "name");
      const Json* cls = Field(mod, "classId");
      if (!name || !cls) Fail(mp, "a modifier needs a name and a class ID");
      const std::string text = Text(*name, Member(mp, "name"));
      node.AddModifier(text, ClassId(*cls, Member(mp, "classId")));
    }
  }
}

using Materials = std::map<std::string, sim::Material*>;

// Works in two passes, since a sub-material may name a material further down the list. The first
// creates each material and notes the lists of sub-materials, the second links them by name.
// byName keeps the pointers while more materials are added, so it relies on the scene not moving
// them.
void ReadMaterials(const Json& list, sim::Scene& scene, Materials& byName) {
  // subs points into the JSON tree, which must outlive the second pass.
  struct Multi {
    sim::Material* material;
    const Json* subs;
    std::string path;
  };
  std::vector<Multi> multis;
  for (size_t i = 0; i < Array(list, "/materials").size(); ++i) {
    const std::string at = Element("/materials", i);
    const Json& m = Object(
        list[i], at, {"name", "diffuse", "transparency", "specularPower", "maps", "subMaterials"});
    const Json* name = Field(m, "name");
    if (!name) Fail(at, "no name");
    const std::string text = Text(*name, Member(at, "name"));
    // Nodes and sub-materials refer to materials by name alone, so a name must stand for one
    // material.
    if (byName.count(text)) Fail(Member(at, "name"), "a second material of the name");
    sim::Material& material = scene.AddMaterial(text);
    byName[text] = &material;
    if (const Json* d = Field(m, "diffuse")) {
      const Point3 c = Triple(*d, Member(at, "diffuse"));
      material.Diffuse(c.x, c.y, c.z);
    }
    if (const Json* t = Field(m, "transparency")) {
      material.Transparency(Float(*t, Member(at, "transparency")));
    }
    if (const Json* s = Field(m, "specularPower")) {
      material.SpecularPower(Float(*s, Member(at, "specularPower")));
    }
    if (const Json* maps = Field(m, "maps")) {
      const std::string mapsAt = Member(at, "maps");
      if (!maps->is_object()) Fail(mapsAt, "not an object");
      for (const auto& [key, map] : maps->items()) {
        const std::string mapAt = Member(mapsAt, key);
        int channel = -1;
        for (int c = 0; c < NUM_MAP_CHANNELS; ++c) {
          // The key is compared as text with each channel number, so "01" or "+1" is refused
          // although it would parse as 1.
          if (key == std::to_string(c)) channel = c;
        }
        if (channel < 0) Fail(mapAt, "not a map channel");
        if (map.is_string()) {
          material.Map(channel, Text(map, mapAt));
        } else {
          // Whatever is not a string must be an object with a procedural name; a number or null
          // fails here as no object.
          const Json& proc = Object(map, mapAt, {"procedural"});
          const Json* procName = Field(proc, "procedural");
          if (!procName) Fail(mapAt, "no procedural name");
          material.ProceduralMap(channel, Text(*procName, Member(mapAt, "procedural")));
        }
      }
    }
    if (const Json* subs = Field(m, "subMaterials")) {
      const std::string subsAt = Member(at, "subMaterials");
      Array(*subs, subsAt);
      for (size_t k = 0; k < subs->size(); ++k) {
        // Checked in the first pass, so the second can take the strings without a check. As a
        // result a wrong type in a later material is reported before an unknown name in an earlier
        // one.
        if (!(*subs)[k].is_null()) Text((*subs)[k], Element(subsAt, k));
      }
      multis.push_back({&material, subs, subsAt});
    }
  }
  for (size_t i = 0; i < multis.size(); ++i) {
    auto [material, subs, subsAt] = multis[i];
    material->SubMaterialCount(static_cast<int>(subs->size()));
    for (size_t k = 0; k < subs->size(); ++k) {
      // A null leaves its slot unset but still counts: in [null, "a"] the material a goes to slot
      // 1.
      if ((*subs)[k].is_null()) continue;
      auto found = byName.find((*subs)[k].get<std::string>());
      if (found == byName.end()) Fail(Element(subsAt, k), "no material of the name");
      material->SubMaterial(static_cast<int>(k), found->second);
    }
  }
}

void ReadKeys(const Json& keys, const std::string& at, int ticks, sim::Node& node) {
  if (Array(keys, at).empty()) Fail(at, "no keys");
  // Keeps frame times ticks within 32 bits. With 160 ticks the limit is 13421772, whose product
  // 2147483520 still fits, while one frame more would not.
  const int64_t limit = INT32_MAX / ticks;
  // Below every allowed frame, so the first key always passes the order check.
  int64_t previous = INT64_MIN;
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string keyAt = Element(at, i);
    const Json& key = Object(keys[i], keyAt, {"frame", "transform"});
    const Json* frame = Field(key, "frame");
    const Json* transform = Field(key, "transform");
    if (!frame || !transform) Fail(keyAt, "a key needs a frame and a transform");
    const int64_t f = Integer(*frame, Member(keyAt, "frame"), -limit, static_cast<uint64_t>(limit));
    // Equal frames are refused too: the keys must strictly rise.
    if (f <= previous) Fail(Member(keyAt, "frame"), "not after the previous key");
    previous = f;
    node.Key(static_cast<int>(f), Transform(*transform, Member(keyAt, "transform")));
  }
}

// Depth first, without recursion: a deep tree must not exhaust the stack.
void ReadNodes(const Json& list, sim::Scene& scene, const Materials& materials) {
  // A node still to be read, with its place and the scene node to hang it under, null at the top
  // level. Parents are held as pointers while more nodes are added, so the scene must not move its
  // nodes.
  struct Pending {
    const Json* node;
    std::string path;
    sim::Node* parent;
  };
  std::vector<Pending> stack;
  auto push = [&stack](const Json& nodes, const std::string& at, sim::Node* parent) {
    Array(nodes, at);
    // Pushed last to first, so they are popped in the order of the text: a node, then everything
    // below it, then its next sibling. Counting down with i-- > 0 also copes with an empty list,
    // where nodes.size() - 1 would wrap.
    for (size_t i = nodes.size(); i-- > 0;) stack.push_back({&nodes[i], Element(at, i), parent});
  };
  push(list, "/nodes", nullptr);
  while (!stack.empty()) {
    // Copied, because the element is gone after pop_back and pushing the children may move the
    // rest.
    const Pending p = stack.back();
    stack.pop_back();
    const Json& n =
        Object(*p.node, p.path,
               {"name", "material", "transform", "keys", "objectOffset", "object", "children"});
    const Json* name = Field(n, "name");
    if (!name) Fail(p.path, "no name");
    sim::Node& node = scene.AddNode(Text(*name, Member(p.path, "name")), p.parent);
    if (const Json* m = Field(n, "material"); m && !m->is_null()) {
      auto found = materials.find(Text(*m, Member(p.path, "material")));
      if (found == materials.end()) Fail(Member(p.path, "material"), "no material of the name");
      node.Material(found->second);
    }
    const Json* keys = Field(n, "keys");
    if (const Json* t = Field(n, "transform")) {
      // Read even when keys replace it, so that a malformed transform is refused in either case.
      const Matrix3 m = Transform(*t, Member(p.path, "transform"));
      if (!keys) node.Transform(m);
    }
    // The frame limit comes from the scene's ticks, which therefore have to be set before any node
    // is read.
    if (keys) ReadKeys(*keys, Member(p.path, "keys"), scene.TicksPerFrame(), node);
    if (const Json* o = Field(n, "objectOffset")) {
      node.ObjectOffset(Transform(*o, Member(p.path, "objectOffset")));
    }
    const Json* object = Field(n, "object");
    // A null object and a missing one mean the same: the node becomes a helper.
    if (object && !object->is_null()) {
      ReadObject(*object, Member(p.path, "object"), node);
    } else {
      node.Helper();
    }
    if (const Json* c = Field(n, "children")) push(*c, Member(p.path, "children"), &node);
  }
}

// Turns a byte offset into LINE:COLUMN, both from 1, with columns counted in bytes. A line ends at
// \n, at \r\n or at a lone \r; in "a\r\nb" the \r only moves the column, the \n breaks the line,
// and offset 3 is 2:1.
std::string Place(std::string_view text, size_t offset) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

// The byte offset of "LINE:COLUMN" as Place counts them.
size_t OffsetOf(std::string_view text, size_t line, size_t column) {
  size_t l = 1, c = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (l == line && c == column) return i;
    const char ch = text[i];
    if (ch == '\n' || (ch == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++l;
      c = 1;
    } else {
      ++c;
    }
  }
  // The end of the text has a line and column but no byte, so the loop cannot meet it; it comes
  // out here.
  return text.size();
}

// What an error names: "at" with the offset of a syntax error (npos: none given), or "/" with
// the JSON pointer of a wrong value.
struct ErrorPlace {
  bool syntax = false;
  size_t offset = std::string::npos;
  std::string pointer;
};

ErrorPlace PlaceIn(std::string_view text, const std::string& displayName,
                   const std::string& error) {
  ErrorPlace place;
  if (error.compare(0, displayName.size(), displayName) != 0) return place;
  const std::string rest = error.substr(displayName.size());
  const auto endsWith = [&rest](std::string_view tail) {
    return rest.size() >= tail.size() &&
           rest.compare(rest.size() - tail.size(), tail.size(), tail) == 0;
  };
  // Tested before the general case below, which would take the words of the first form for a
  // pointer. Both forms get the same marker and so compare as equal.
  if (rest == ": a field is given twice in one object" ||
      (rest.rfind(": /", 0) == 0 && endsWith("\" is given twice in one object"))) {
    place.pointer = "(a field given twice)";  // the reference does not say which
    return place;
  }
  // A wrong value has a space after the first colon: ": /nodes/0/name: not a string" gives
  // /nodes/0/name. A syntax error goes on with the line number at once and falls through.
  if (rest.rfind(": ", 0) == 0) {
    const size_t end = rest.find(": ", 2);
    place.pointer = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    return place;
  }
  place.syntax = true;
  size_t line = 0, column = 0;
  if (std::sscanf(rest.c_str(), ":%zu:%zu:", &line, &column) == 2) {
    place.offset = OffsetOf(text, line, column);
  }
  return place;
}

}  // namespace

bool SamePlace(std::string_view text, const std::string& displayName, const std::string& loader,
               const std::string& reference) {
  const ErrorPlace a = PlaceIn(text, displayName, loader);
  const ErrorPlace b = PlaceIn(text, displayName, reference);
  if (a.syntax != b.syntax) return false;
  if (!a.syntax) return a.pointer == b.pointer;
  if (a.offset == std::string::npos || b.offset == std::string::npos) return true;
  const size_t lo = std::min(a.offset, b.offset), hi = std::max(a.offset, b.offset);
  for (size_t i = lo; i < hi && i < text.size(); ++i) {
    // A separator or bracket between the offsets means that they belong to different tokens. In
    // "[12 x" offsets 1 and 4 agree, in "[1,x" offsets 1 and 3 do not because of the comma. The
    // byte at lo is looked at, the one at hi is not.
    if (std::string_view(",:[]{}").find(text[i]) != std::string_view::npos) return false;
  }
  return true;
}

// Faults are reported in a fixed order, whatever their order in the tree: syntax before a NUL
// byte, a NUL before a field given twice, and that before any wrong value. *error is written only
// when false is returned.
bool LoadReferenceScene(std::string_view text, const std::string& displayName, sim::Scene* scene,
                        std::string* error) {
  // No JSON text holds a NUL byte: the text before the first one is read, and a fault there
  // comes first.
  const size_t nul = text.find('\0');
  // Without a NUL, nul is npos and substr gives the whole text.
  const std::string_view json = text.substr(0, nul);
  auto nulError = [&] { *error = displayName + ":" + Place(text, nul) + ": a NUL byte"; };
  Json root;
  // A field given twice in one object, which nlohmann-json would keep the last of without a
  // word: a fault after any syntax error.
  bool twice = false;
  try {
    // One set of field names for each object open at the moment, innermost last. A name counts as
    // given twice only within one object, so nested objects may reuse it.
    std::vector<std::set<std::string>> open;
    root = Json::parse(
        json.begin(), json.end(),
        [&open, &twice](int, Json::parse_event_t event, Json& parsed) {
          if (event == Json::parse_event_t::object_start) open.emplace_back();
          if (event == Json::parse_event_t::object_end) open.pop_back();
          if (event == Json::parse_event_t::key &&
              !open.back().insert(parsed.get<std::string>()).second) {
            twice = true;
          }
          // Returning false would drop the value from the tree.
          return true;
        },
        /*allow_exceptions=*/true, /*ignore_comments=*/false);
  } catch (const Json::parse_error& e) {
    // The parser counts bytes from 1, Place takes offsets from 0.
    const size_t at = e.byte > 0 ? e.byte - 1 : 0;
    // A fault at the cut is only the parser running out of text: "[1" followed by a NUL fails at
    // offset 2, where the NUL stands, so the NUL is what gets reported.
    if (nul != std::string_view::npos && at >= nul) return nulError(), false;
    *error = displayName + ":" + Place(text, at) + ": " + e.what();
    return false;
  } catch (const Json::exception& e) {
    // A number out of range: the parser does not say where.
    *error = displayName + ":?: " + e.what();
    return false;
  }
  // What stands before the NUL was complete JSON, but the text as a whole is not.
  if (nul != std::string_view::npos) return nulError(), false;
  if (twice) {
    *error = displayName + ": a field is given twice in one object";
    return false;
  }
  try {
    Object(root, "", {"ticksPerFrame", "materials", "nodes"});
    if (const Json* t = Field(root, "ticksPerFrame")) {
      // At most 85899 ticks, which still leaves ReadKeys a frame limit of 25000.
      scene->SetTicksPerFrame(
          static_cast<int>(Integer(*t, "/ticksPerFrame", 1, INT32_MAX / 25000)));
    }
    Materials materials;
    if (const Json* m = Field(root, "materials")) ReadMaterials(*m, *scene, materials);
    if (const Json* n = Field(root, "nodes")) ReadNodes(*n, *scene, materials);
  } catch (const Wrong& w) {
    *error = displayName + ": " + (w.path.empty() ? "/" : w.path) + ": " + w.message;
    return false;
  }
  return true;
}

}  // namespace scenetest
