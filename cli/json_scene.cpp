// The JSON scene loader. The file is parsed whole first (syntax errors carry their line and
// column), then walked with the JSON pointer of every value at hand, so that each wrong value
// is reported at its place. Nothing is guessed: an unknown field is an error too, since a
// misspelt field would otherwise be dropped without a word.

#include "cli/json_scene.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cli/scene_file.h"

namespace {

using nlohmann::json;

// The largest ticks per frame for which frame 25000 (the highest frame the panel offers) is
// still a tick count the host can hold.
constexpr int64_t kMaxTicksPerFrame = INT32_MAX / 25000;

// A wrong value: the JSON pointer of the place and what is wrong there.
struct ValueError {
  // While ReadNode runs, this is relative to the node being read; ReadNodeTree puts the node's own
  // pointer in front before the error leaves it. Empty stands for the whole document.
  std::string path;
  std::string message;
};

// The readers below report through this throw, so one that returns has a checked value and its
// caller needs no status test. LoadJsonSceneText turns the throw into its error text.
[[noreturn]] void Fail(const std::string& path, std::string message) {
  throw ValueError{path, std::move(message)};
}

// The pointer of member key of the value at path (RFC 6901 escapes).
std::string Member(const std::string& path, std::string_view key) {
  std::string out = path;
  out += '/';
  // One pass escapes each source character once, so the tilde of an escape is not escaped again:
  // key a/b~c below /nodes/0 gives /nodes/0/a~1b~0c.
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

std::string Element(const std::string& path, size_t index) {
  return path + "/" + std::to_string(index);
}

const char* KindOf(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::object:
      return "an object";
    case json::value_t::array:
      return "an array";
    case json::value_t::string:
      return "a string";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return "a number";
    // Binary and discarded values exist in the library's type but not in JSON text, so a parsed
    // document does not lead here.
    default:
      return "a value of another kind";
  }
}

void ExpectObject(const json& v, const std::string& path, const char* what) {
  if (!v.is_object()) Fail(path, std::string(what) + " must be an object, not " + KindOf(v));
}

void ExpectArray(const json& v, const std::string& path, const char* what) {
  if (!v.is_array()) Fail(path, std::string(what) + " must be an array, not " + KindOf(v));
}

// Refuses every member of object v that is not in known.
void CheckFields(const json& v, const std::string& path, const char* what,
                 std::initializer_list<const char*> known) {
  // The first unknown member ends the check. The library keeps an object's members sorted by key,
  // so of two misspelt fields the one that sorts first is reported, not the one written first.
  for (const auto& item : v.items()) {
    bool found = false;
    for (const char* k : known) found = found || item.key() == k;
    if (found) continue;
    std::string list;
    for (const char* k : known) {
      if (!list.empty()) list += ", ";
      list += k;
    }
    Fail(Member(path, item.key()),
         "unknown field \"" + item.key() + "\" in " + what + " (known fields: " + list + ")");
  }
}

// The member key of object v, or null when it is absent.
const json* Find(const json& v, const char* key) {
  // The pointer leads into the document and holds as long as the document does. A member written
  // as null is found like another, so a caller that accepts null has to test for it.
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

std::string ReadText(const json& v, const std::string& path, const char* what) {
  if (!v.is_string()) Fail(path, std::string(what) + " must be a string, not " + KindOf(v));
  const std::string& text = v.get_ref<const std::string&>();
  // The host's texts end at their first NUL: a name with one inside would not be the same name
  // to the plug-in as to this loader.
  if (text.find('\0') != std::string::npos) {
    Fail(path, std::string(what) + " must not hold a NUL character");
  }
  return text;
}

int64_t ReadInteger(const json& v, const std::string& path, const char* what, int64_t lo,
                    uint64_t hi) {
  const std::string range = " from " + std::to_string(lo) + " to " + std::to_string(hi);
  // The parser stores a literal without a minus sign as unsigned. is_number_integer is true for
  // unsigned values too, so this test must come first, or a value above INT64_MAX would be read as
  // signed.
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    // A negative lo is below every unsigned value, so it is not compared: cast to uint64_t, -5
    // would become a huge number and 3 would be refused.
    if (u > hi || (lo > 0 && u < static_cast<uint64_t>(lo))) {
      Fail(path, std::string(what) + " must be an integer" + range);
    }
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    // The cast is made only for i of 0 or more; a negative i that has passed the lo test cannot be
    // above the unsigned hi.
    if (i < lo || (i >= 0 && static_cast<uint64_t>(i) > hi)) {
      Fail(path, std::string(what) + " must be an integer" + range);
    }
    return i;
  }
  if (v.is_number_float()) {
    // An integral value written with a fraction or exponent (3.0, 1e2) is still that integer.
    const double d = v.get<double>();
    // The bounds are tested before the cast, because converting a double that int64_t cannot hold
    // is undefined. 1e2 gives 100, 3.5 fails the floor test and 1e30 fails the hi test.
    if (d == std::floor(d) && d >= static_cast<double>(lo) && d <= static_cast<double>(hi)) {
      return static_cast<int64_t>(d);
    }
    Fail(path, std::string(what) + " must be an integer" + range);
  }
  Fail(path, std::string(what) + " must be an integer" + range + ", not " + KindOf(v));
}

float ReadFloat(const json& v, const std::string& path, const char* what) {
  if (!v.is_number()) Fail(path, std::string(what) + " must be a number, not " + KindOf(v));
  const double d = v.get<double>();
  // Tested before the narrowing, and negated so that NaN would fail as well. 1e39 is refused;
  // 1e-50 passes and becomes 0, since only the magnitude's upper end is limited.
  if (!(std::fabs(d) <= FLT_MAX)) {
    Fail(path, std::string(what) + " is outside the range of a 32-bit float");
  }
  return static_cast<float>(d);
}

bool ReadBool(const json& v, const std::string& path, const char* what) {
  if (!v.is_boolean()) Fail(path, std::string(what) + " must be true or false, not " + KindOf(v));
  return v.get<bool>();
}

Point3 ReadPoint3(const json& v, const std::string& path, const char* what) {
  // The size alone would not do: an object with three members has size 3 too.
  if (!v.is_array() || v.size() != 3) {
    Fail(path, std::string(what) + " must be an array of 3 numbers");
  }
  return Point3(ReadFloat(v[0], Element(path, 0), "a coordinate"),
                ReadFloat(v[1], Element(path, 1), "a coordinate"),
                ReadFloat(v[2], Element(path, 2), "a coordinate"));
}

Matrix3 ReadMatrix(const json& v, const std::string& path) {
  if (!v.is_array() || v.size() != 4) {
    Fail(path,
         "a transform must be an array of 4 rows of 3 numbers (X axis, Y axis, Z axis, "
         "translation)");
  }
  Matrix3 m;
  for (int i = 0; i < 4; ++i) {
    const std::string rowPath = Element(path, static_cast<size_t>(i));
    const json& row = v[static_cast<size_t>(i)];
    if (!row.is_array() || row.size() != 3) Fail(rowPath, "a transform row must be 3 numbers");
    for (int j = 0; j < 3; ++j) {
      // Rows are stored as written, without transposing: the element at /3/0 goes to rows[3][0],
      // the first value of the translation.
      m.rows[i][j] = ReadFloat(row[static_cast<size_t>(j)],
                               Element(rowPath, static_cast<size_t>(j)), "a transform value");
    }
  }
  return m;
}

Class_ID ReadClassId(const json& v, const std::string& path) {
  if (!v.is_array() || v.size() != 2) {
    Fail(path, "a class ID must be an array of 2 unsigned 32-bit integers");
  }
  const auto a = ReadInteger(v[0], Element(path, 0), "a class ID part", 0, UINT32_MAX);
  const auto b = ReadInteger(v[1], Element(path, 1), "a class ID part", 0, UINT32_MAX);
  return Class_ID(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
}

// Corner indices of one face: three integers below limit (the length of the list they index).
TVFace ReadCorners(const json& v, const std::string& path, size_t limit, const char* listName) {
  if (!v.is_array() || v.size() != 3) Fail(path, "a face must be an array of 3 indices");
  TVFace face;
  for (size_t k = 0; k < 3; ++k) {
    const std::string at = Element(path, k);
    const int64_t i = ReadInteger(v[k], at, "an index", 0, UINT32_MAX);
    // An empty or absent list gives limit 0, so even index 0 is refused. ReadInteger has already
    // kept i within 0 to UINT32_MAX, so neither this cast nor the narrowing below changes it.
    if (static_cast<uint64_t>(i) >= limit) {
      Fail(at, "index " + std::to_string(i) + " is outside the " + std::to_string(limit) + " " +
                   listName);
    }
    face.t[k] = static_cast<uint32_t>(i);
  }
  return face;
}

std::vector<Point3> ReadPointList(const json& v, const std::string& path, const char* what) {
  ExpectArray(v, path, what);
  std::vector<Point3> points;
  points.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i)
    points.push_back(ReadPoint3(v[i], Element(path, i), "a point"));
  return points;
}

// limit is the length of the list that the faces index, so that list must have been read in full
// before this call.
std::vector<TVFace> ReadFaceList(const json& v, const std::string& path, const char* what,
                                 size_t limit, const char* listName) {
  ExpectArray(v, path, what);
  std::vector<TVFace> faces;
  faces.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i)
    faces.push_back(ReadCorners(v[i], Element(path, i), limit, listName));
  return faces;
}

// A per-face list must have one entry per face.
void ExpectPerFace(const json& v, const std::string& path, const char* what, size_t faceCount) {
  ExpectArray(v, path, what);
  // Callers go on to index the list up to faceCount without another test, so this equality is what
  // keeps those reads within the array.
  if (v.size() != faceCount) {
    Fail(path, std::string(what) + " has " + std::to_string(v.size()) + " entries for " +
                   std::to_string(faceCount) + " faces");
  }
}

// Texture or colour vertices with their faces: both or neither.
void ReadCornerChannel(const json& object, const std::string& path, const char* vertsKey,
                       const char* facesKey, size_t faceCount, std::vector<Point3>& verts,
                       std::vector<TVFace>& faces) {
  const json* vertsJson = Find(object, vertsKey);
  const json* facesJson = Find(object, facesKey);
  // With neither key given, verts and faces stay as the caller passed them.
  if (!vertsJson && !facesJson) return;
  if (!vertsJson) {
    Fail(Member(path, facesKey), std::string(facesKey) + " is given without " + vertsKey);
  }
  if (!facesJson) {
    Fail(Member(path, vertsKey), std::string(vertsKey) + " is given without " + facesKey);
  }
  // The vertices are read first because their count is the limit for the face indices below.
  verts = ReadPointList(*vertsJson, Member(path, vertsKey), vertsKey);
  const std::string facesPath = Member(path, facesKey);
  // Entry i of the channel belongs to face i of the mesh, so the lengths must match even where the
  // channel has its own number of vertices: two faces may share four texture vertices but need
  // exactly two entries.
  ExpectPerFace(*facesJson, facesPath, facesKey, faceCount);
  faces = ReadFaceList(*facesJson, facesPath, facesKey, verts.size(), vertsKey);
}

void ReadMesh(const json& object, const std::string& path, Mesh& mesh) {
  if (const json* v = Find(object, "vertices")) {
    mesh.verts = ReadPointList(*v, Member(path, "vertices"), "vertices");
  }
  if (const json* v = Find(object, "faces")) {
    const std::string facesPath = Member(path, "faces");
    const std::vector<TVFace> corners =
        ReadFaceList(*v, facesPath, "faces", mesh.verts.size(), "vertices");
    // The faces start with their default smoothing word and material ID, which stay unless the two
    // lists below are given.
    mesh.faces.resize(corners.size());
    for (size_t i = 0; i < corners.size(); ++i) {
      for (int k = 0; k < 3; ++k) mesh.faces[i].v[k] = corners[i].t[k];
    }
  }
  // Taken after the faces are in place, since the lists below are measured against it. A mesh
  // without faces gives 0, and then a per-face list passes only when it is empty.
  const size_t faceCount = mesh.faces.size();
  if (const json* v = Find(object, "smoothing")) {
    const std::string at = Member(path, "smoothing");
    ExpectPerFace(*v, at, "smoothing", faceCount);
    for (size_t i = 0; i < faceCount; ++i) {
      mesh.faces[i].smGroup = static_cast<uint32_t>(
          ReadInteger((*v)[i], Element(at, i), "a smoothing word", 0, UINT32_MAX));
    }
  }
  if (const json* v = Find(object, "materialIds")) {
    const std::string at = Member(path, "materialIds");
    ExpectPerFace(*v, at, "materialIds", faceCount);
    for (size_t i = 0; i < faceCount; ++i) {
      mesh.faces[i].setMatID(
          static_cast<uint16_t>(ReadInteger((*v)[i], Element(at, i), "a material ID", 0, 65535)));
    }
  }
  ReadCornerChannel(object, path, "tverts", "tvFaces", faceCount, mesh.tVerts, mesh.tvFace);
  ReadCornerChannel(object, path, "cverts", "cvFaces", faceCount, mesh.vertCol, mesh.vcFace);
}

struct ObjectType {
  const char* name;
  sim::ObjectKind kind;
};
// Names are matched exactly, letter case included. The two error texts in ReadObject spell the
// names out, so a row added here has to be added there as well.
constexpr ObjectType kObjectTypes[] = {
    {"mesh", sim::ObjectKind::Mesh},     {"geometry", sim::ObjectKind::Geometry},
    {"camera", sim::ObjectKind::Camera}, {"light", sim::ObjectKind::Light},
    {"helper", sim::ObjectKind::Helper}, {"shape", sim::ObjectKind::Shape},
};

void ReadObject(const json& object, const std::string& path, sim::Node& node) {
  ExpectObject(object, path, "an object");
  const json* typeJson = Find(object, "type");
  if (!typeJson)
    Fail(path, "an object needs a \"type\" (mesh, geometry, camera, light, helper or shape)");
  const std::string type = ReadText(*typeJson, Member(path, "type"), "an object type");
  const ObjectType* found = nullptr;
  for (const ObjectType& t : kObjectTypes) {
    if (type == t.name) found = &t;
  }
  if (!found) {
    Fail(Member(path, "type"), "unknown object type \"" + type +
                                   "\" (known: mesh, geometry, camera, light, helper, shape)");
  }
  // The type is settled before the field names are checked, because the set of known fields
  // depends on it: "vertices" on a camera is an unknown field, on a mesh it is not.
  if (found->kind == sim::ObjectKind::Mesh) {
    CheckFields(object, path, "a mesh object",
                {"type", "vertices", "faces", "smoothing", "materialIds", "tverts", "tvFaces",
                 "cverts", "cvFaces", "renderable", "classId", "modifiers"});
  } else {
    CheckFields(object, path, ("a " + type + " object (only a mesh has geometry)").c_str(),
                {"type", "renderable", "classId", "modifiers"});
  }

  // The object is set only once its type and field names have passed; the reads below then fill it
  // through obj, so a wrong value among them leaves the node with a partly filled object.
  sim::SceneObject& obj = node.SetObject(found->kind);
  if (found->kind == sim::ObjectKind::Mesh) ReadMesh(object, path, obj.GetMesh());
  if (const json* v = Find(object, "renderable")) {
    obj.Renderable(ReadBool(*v, Member(path, "renderable"), "renderable"));
  }
  if (const json* v = Find(object, "classId"))
    obj.OverrideClassID(ReadClassId(*v, Member(path, "classId")));
  if (const json* v = Find(object, "modifiers")) {
    const std::string at = Member(path, "modifiers");
    ExpectArray(*v, at, "modifiers");
    for (size_t i = 0; i < v->size(); ++i) {
      const std::string modPath = Element(at, i);
      const json& mod = (*v)[i];
      ExpectObject(mod, modPath, "a modifier");
      CheckFields(mod, modPath, "a modifier", {"name", "classId"});
      const json* name = Find(mod, "name");
      const json* cls = Find(mod, "classId");
      if (!name) Fail(modPath, "a modifier needs a \"name\"");
      if (!cls) Fail(modPath, "a modifier needs a \"classId\"");
      node.AddModifier(ReadText(*name, Member(modPath, "name"), "a modifier name"),
                       ReadClassId(*cls, Member(modPath, "classId")));
    }
  }
}

// The scene's materials by name: nodes and multi-materials look them up once each.
using MaterialsByName = std::unordered_map<std::string, sim::Material*>;

// Null means that no material has the name. ReadMaterials takes that as proof that a new name is
// unique, while the other lookups turn it into an error.
sim::Material* FindMaterial(const MaterialsByName& materials, const std::string& name) {
  auto it = materials.find(name);
  return it == materials.end() ? nullptr : it->second;
}

void ReadMaterials(const json& list, const std::string& path, sim::Scene& scene,
                   MaterialsByName& byName) {
  ExpectArray(list, path, "materials");
  // Every material first, so that a multi-material may name one listed after it.
  std::vector<sim::Material*> made;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string at = Element(path, i);
    const json& m = list[i];
    ExpectObject(m, at, "a material");
    CheckFields(m, at, "a material",
                {"name", "diffuse", "transparency", "specularPower", "maps", "subMaterials"});
    const json* nameJson = Find(m, "name");
    if (!nameJson) Fail(at, "a material needs a \"name\"");
    const std::string name = ReadText(*nameJson, Member(at, "name"), "a material name");
    if (FindMaterial(byName, name)) {
      Fail(Member(at, "name"), "a second material named \"" + name + "\" (names must be unique)");
    }
    sim::Material& material = scene.AddMaterial(name);
    // The map and made hold bare pointers while further materials are added, so this relies on the
    // scene keeping a material at the same address.
    byName.emplace(name, &material);
    // One push for each element, with none skipped, so made[i] is the material of list[i]; the
    // second pass indexes both by i.
    made.push_back(&material);
    if (const json* v = Find(m, "diffuse")) {
      // The colour goes through the point reader, so its parts are limited only by the range of a
      // float; a value outside 0 to 1 is passed on unchanged.
      const Point3 c = ReadPoint3(*v, Member(at, "diffuse"), "diffuse");
      material.Diffuse(c.x, c.y, c.z);
    }
    if (const json* v = Find(m, "transparency")) {
      material.Transparency(ReadFloat(*v, Member(at, "transparency"), "transparency"));
    }
    if (const json* v = Find(m, "specularPower")) {
      material.SpecularPower(ReadFloat(*v, Member(at, "specularPower"), "specularPower"));
    }
    if (const json* maps = Find(m, "maps")) {
      const std::string mapsPath = Member(at, "maps");
      ExpectObject(*maps, mapsPath, "maps");
      for (const auto& item : maps->items()) {
        const std::string mapPath = Member(mapsPath, item.key());
        int channel = -1;
        // The key is compared with the text of each channel number instead of being parsed, so "3"
        // is a channel while "03" and "+3" are not. The range in the message below is fixed text
        // and has to follow NUM_MAP_CHANNELS.
        for (int c = 0; c < NUM_MAP_CHANNELS; ++c) {
          if (item.key() == std::to_string(c)) channel = c;
        }
        if (channel < 0) {
          Fail(mapPath, "\"" + item.key() + "\" is not a map channel (\"0\" to \"11\")");
        }
        const json& map = item.value();
        if (map.is_string()) {
          material.Map(channel, ReadText(map, mapPath, "a bitmap path"));
        } else if (map.is_object()) {
          CheckFields(map, mapPath, "a procedural map", {"procedural"});
          const json* proc = Find(map, "procedural");
          if (!proc) Fail(mapPath, "a map must be a bitmap path or { \"procedural\": NAME }");
          material.ProceduralMap(
              channel, ReadText(*proc, Member(mapPath, "procedural"), "a procedural map name"));
        } else {
          Fail(mapPath,
               std::string("a map must be a bitmap path or { \"procedural\": NAME }, not ") +
                   KindOf(map));
        }
      }
    }
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const json* subs = Find(list[i], "subMaterials");
    if (!subs) continue;
    const std::string at = Member(Element(path, i), "subMaterials");
    ExpectArray(*subs, at, "subMaterials");
    // The count is set before the slots are filled and includes null entries: ["A", null, "B"]
    // gives three slots and fills 0 and 2.
    made[i]->SubMaterialCount(static_cast<int>(subs->size()));
    for (size_t k = 0; k < subs->size(); ++k) {
      const json& sub = (*subs)[k];
      // Skipping a null, instead of closing the gap, keeps each later sub-material at its own
      // index.
      if (sub.is_null()) continue;
      const std::string subPath = Element(at, k);
      const std::string name = ReadText(sub, subPath, "a sub-material");
      sim::Material* material = FindMaterial(byName, name);
      if (!material) Fail(subPath, "no material is named \"" + name + "\"");
      made[i]->SubMaterial(static_cast<int>(k), material);
    }
  }
}

// Adds the node of n (without its children) below parent (null: the scene root).
sim::Node& ReadNode(const json& n, const std::string& path, sim::Scene& scene,
                    const MaterialsByName& materials, sim::Node* parent) {
  ExpectObject(n, path, "a node");
  CheckFields(n, path, "a node",
              {"name", "material", "transform", "keys", "objectOffset", "object", "children"});
  const json* nameJson = Find(n, "name");
  if (!nameJson) Fail(path, "a node needs a \"name\"");
  // The node joins the scene below its parent before its other fields are read, so an error
  // further down leaves it there. Its "children" are accepted by the field check above but read by
  // ReadNodeTree.
  sim::Node& node = scene.AddNode(ReadText(*nameJson, Member(path, "name"), "a node name"), parent);

  // A null material counts as no material, the same as leaving the field out.
  if (const json* v = Find(n, "material"); v && !v->is_null()) {
    const std::string at = Member(path, "material");
    const std::string name = ReadText(*v, at, "a material name");
    sim::Material* material = FindMaterial(materials, name);
    if (!material) Fail(at, "no material is named \"" + name + "\"");
    node.Material(material);
  }
  if (const json* v = Find(n, "transform"))
    node.Transform(ReadMatrix(*v, Member(path, "transform")));
  if (const json* keys = Find(n, "keys")) {
    const std::string at = Member(path, "keys");
    ExpectArray(*keys, at, "keys");
    if (keys->empty()) Fail(at, "keys must hold at least one key");
    const int64_t ticks = scene.TicksPerFrame();
    // Lower than any frame ReadInteger can return here, so the first key passes the order test
    // whatever its frame.
    int64_t previous = INT64_MIN;
    for (size_t i = 0; i < keys->size(); ++i) {
      const std::string keyPath = Element(at, i);
      const json& key = (*keys)[i];
      ExpectObject(key, keyPath, "a key");
      CheckFields(key, keyPath, "a key", {"frame", "transform"});
      const json* frameJson = Find(key, "frame");
      const json* transformJson = Find(key, "transform");
      if (!frameJson) Fail(keyPath, "a key needs a \"frame\"");
      if (!transformJson) Fail(keyPath, "a key needs a \"transform\"");
      // A key's time (frame times ticks per frame) must be a tick count the host can hold.
      const int64_t limit = INT32_MAX / ticks;
      // With 160 ticks per frame the limit is 2147483647 / 160 = 13421772; that frame falls at
      // tick 2147483520, which still fits a signed 32-bit integer, and the next frame would not.
      const int64_t frame = ReadInteger(*frameJson, Member(keyPath, "frame"), "a frame", -limit,
                                        static_cast<uint64_t>(limit));
      // Equality is refused as well, so two keys cannot share a frame.
      if (frame <= previous) {
        Fail(Member(keyPath, "frame"),
             "frame " + std::to_string(frame) + " does not follow the previous key's frame " +
                 std::to_string(previous) + " (keys go in increasing frame order)");
      }
      previous = frame;
      node.Key(static_cast<int>(frame), ReadMatrix(*transformJson, Member(keyPath, "transform")));
    }
  }
  if (const json* v = Find(n, "objectOffset"))
    node.ObjectOffset(ReadMatrix(*v, Member(path, "objectOffset")));
  if (const json* v = Find(n, "object"); v && !v->is_null()) {
    ReadObject(*v, Member(path, "object"), node);
  } else {
    // A node whose object is absent or null is made a helper, so this path does not leave the node
    // without a call that sets its object.
    node.Helper();
  }
  return node;
}

// The nodes of list and everything below them, depth first in document order, without
// recursion: a deep tree must not exhaust the stack. Each node is read with paths relative to
// it; the node's own path is put in front only for an error, so that a deep tree costs no more
// than a wide one.
void ReadNodeTree(const json& list, sim::Scene& scene, const MaterialsByName& materials) {
  // One list that the walk has entered but not finished. The stack of these replaces the call
  // stack: the bottom entry is the scene's node list, and each entry above it is the children of
  // the node last read from the entry below.
  struct Pending {
    const json* list;
    const char* listName;  // "/nodes" or "/children"
    sim::Node* parent;
    // Index of the element to read next; the one being read, or whose children are being read, is
    // therefore next - 1.
    size_t next;
  };
  std::vector<Pending> stack;
  auto pathOfLatest = [&stack] {
    // Each open list contributes its name and the index of its current element: /nodes with next 3
    // below /children with next 1 gives /nodes/2/children/0.
    std::string path;
    for (const Pending& p : stack)
      path += std::string(p.listName) + "/" + std::to_string(p.next - 1);
    return path;
  };
  ExpectArray(list, "/nodes", "nodes");
  stack.push_back(Pending{&list, "/nodes", nullptr, 0});
  while (!stack.empty()) {
    Pending& top = stack.back();
    if (top.next == top.list->size()) {
      stack.pop_back();
      continue;
    }
    // next moves on before the node is read, so that pathOfLatest finds the node at next - 1 and
    // the walk resumes at the following sibling once the children are done.
    const json& n = (*top.list)[top.next++];
    try {
      sim::Node* node = &ReadNode(n, "", scene, materials, top.parent);
      if (const json* children = Find(n, "children")) {
        ExpectArray(*children, "/children", "children");
        // The children go on top of the stack, so they are all read before the next sibling. An
        // empty list is popped on the next turn of the loop.
        stack.push_back(Pending{children, "/children", node, 0});  // invalidates top
      }
    } catch (ValueError& e) {
      // The list of children is pushed only after its array check, so the stack still ends at the
      // node at fault: /keys/0/frame in the second root node becomes /nodes/1/keys/0/frame.
      e.path = pathOfLatest() + e.path;
      // e is caught by reference, so the bare throw passes on the same error with its lengthened
      // path.
      throw;
    }
  }
}

void ReadScene(const json& root, sim::Scene& scene) {
  ExpectObject(root, "", "a scene");
  CheckFields(root, "", "a scene", {"ticksPerFrame", "materials", "nodes"});
  // The three fields are optional, but their order here is fixed: ticks per frame limits the key
  // frames of the nodes, and the nodes look their materials up by name.
  if (const json* v = Find(root, "ticksPerFrame")) {
    // The upper bound works out as 2147483647 / 25000 = 85899, well within the int it is cast to.
    scene.SetTicksPerFrame(
        static_cast<int>(ReadInteger(*v, "/ticksPerFrame", "ticksPerFrame", 1, kMaxTicksPerFrame)));
  }
  MaterialsByName materials;
  if (const json* v = Find(root, "materials")) ReadMaterials(*v, "/materials", scene, materials);
  if (const json* v = Find(root, "nodes")) ReadNodeTree(*v, scene, materials);
}

// Builds the document and keeps the place and text of the first syntax error. A field given
// twice in one object is refused too: the document would keep only the last, and whatever the
// first held would be dropped without a word.
class DocumentBuilder : public nlohmann::detail::json_sax_dom_parser<json> {
  using Base = nlohmann::detail::json_sax_dom_parser<json>;

 public:
  // The base fills root as the callbacks arrive. The false turns its exceptions off, so an error
  // shows up as a callback's return value.
  explicit DocumentBuilder(json& root) : Base(root, false) {}

  // The parser is a template on the handler's type and calls these members directly, with no
  // virtual functions involved. Each one counts the value first and then lets the base store it.
  bool null() { return Value() && Base::null(); }
  bool boolean(bool v) { return Value() && Base::boolean(v); }
  bool number_integer(json::number_integer_t v) { return Value() && Base::number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return Value() && Base::number_unsigned(v); }
  bool number_float(json::number_float_t v, const json::string_t& s) {
    return Value() && Base::number_float(v, s);
  }
  bool string(json::string_t& v) { return Value() && Base::string(v); }
  bool binary(json::binary_t& v) { return Value() && Base::binary(v); }
  bool start_object(std::size_t n) {
    Value();
    open_.push_back(Open{true, {}, {}, 0});
    return Base::start_object(n);
  }
  bool start_array(std::size_t n) {
    // The array is counted in the array around it before its own record opens; the other way round
    // it would be counted as its own first element.
    Value();
    open_.push_back(Open{false, {}, {}, 0});
    return Base::start_array(n);
  }
  bool end_object() {
    open_.pop_back();
    return Base::end_object();
  }
  bool end_array() {
    open_.pop_back();
    return Base::end_array();
  }
  bool key(json::string_t& k) {
    Open& object = open_.back();
    // Stored before the duplicate test, so that the path built below ends in the repeated key.
    object.key = k;
    if (!object.keys.insert(k).second) {
      std::string path;
      // An array on the way has already counted the element being read, so its index is count - 1:
      // a root key nodes, an array with count 3 and a key name give /nodes/2/name.
      for (const Open& o : open_) {
        path = o.isObject ? Member(path, o.key) : Element(path, o.count - 1);
      }
      duplicatePath = path;
      duplicateKey = k;
      // This stops the parse without a call to parse_error, so failed stays false; duplicatePath
      // is what tells the caller.
      return false;
    }
    return Base::key(k);
  }

  // Returning false ends the parse, so the first error is the one kept. The text is copied, as the
  // exception belongs to the parser.
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& lastToken, const Exception& ex) {
    failed = true;
    errorPosition = position;
    errorToken = lastToken;
    errorText = ex.what();
    return false;
  }

  bool failed = false;
  std::size_t errorPosition = 0;
  std::string errorToken;
  std::string errorText;
  std::string duplicatePath;  // the JSON pointer of a field given twice; empty when none
  std::string duplicateKey;

 private:
  // An object or array being read: the keys it has had and the last, or how many elements.
  struct Open {
    bool isObject;
    std::string key;
    std::unordered_set<std::string> keys;
    // Used for arrays only, and includes the element in progress; an object is tracked by its keys
    // instead.
    size_t count = 0;
  };

  // Counts a value that begins inside an array; always true.
  bool Value() {
    if (!open_.empty() && !open_.back().isObject) ++open_.back().count;
    return true;
  }

  std::vector<Open> open_;
};

// The number at text[*at] on, moving *at past it: false when there is none.
bool ReadCount(const std::string& text, size_t* at, size_t* value) {
  // from_chars stops at the first character that is no digit and takes neither a leading blank nor
  // a sign. On "12, column 7" it gives 12 and leaves *at on the comma; on failure, overflow
  // included, *at does not move.
  const auto [end, ec] = std::from_chars(text.data() + *at, text.data() + text.size(), *value);
  if (ec != std::errc()) return false;
  *at = static_cast<size_t>(end - text.data());
  return true;
}

bool ReadLiteral(const std::string& text, size_t* at, std::string_view literal) {
  // compare throws when *at lies beyond the end of the text, so *at may only be moved past text
  // that has been matched. A text that ends inside the literal simply compares unequal.
  if (text.compare(*at, literal.size(), literal) != 0) return false;
  *at += literal.size();
  return true;
}

// The parser's text without its "[json.exception...] " tag, and with a long "last read" excerpt
// cut to its end: the line and column already say where the fault is.
std::string ParserText(std::string what) {
  // The tag is removed only where the text begins with it. Text that DescribeSyntaxError has
  // already cut after the line and column has none and passes through unchanged.
  if (const size_t close = what.find("] ");
      what.rfind("[json.exception.", 0) == 0 && close != std::string::npos) {
    what.erase(0, close + 2);
  }
  constexpr std::string_view kLastRead = "last read: '";
  constexpr size_t kExcerpt = 40;
  const size_t begin = what.find(kLastRead);
  if (begin == std::string::npos) return what;
  const size_t from = begin + kLastRead.size();
  // Searched from the back, because the excerpt is file text and may hold the same characters.
  // Where no "expected" part follows, the closing quote should be the last character, which the
  // test below confirms before anything is cut.
  size_t end = what.rfind("'; expected ");
  if (end == std::string::npos || end < from) end = what.size() - 1;
  if (end < from || what[end] != '\'' || end - from <= kExcerpt) return what;
  // For an excerpt of 100 bytes that starts at 60, end is 160 and cut is 120: bytes 60 to 119
  // become "..." and the last 40 stay.
  size_t cut = end - kExcerpt;
  // Cut between characters, not inside the bytes of one.
  while (cut < end && (static_cast<unsigned char>(what[cut]) & 0xC0) == 0x80) ++cut;
  what.replace(from, cut - from, "...");
  return what;
}

// "LINE:COLUMN: what" for a syntax error.
std::string DescribeSyntaxError(std::string_view text, const DocumentBuilder& builder) {
  // "... parse error at line L, column C: what"
  const std::string& message = builder.errorText;
  constexpr std::string_view kPlaced = "parse error at line ";
  // The two numbers and the literals after them must match in turn, each read moving at along. If
  // one fails, nothing is returned here and the place is worked out from the byte position
  // instead.
  if (size_t at = message.find(kPlaced); at != std::string::npos) {
    at += kPlaced.size();
    size_t line = 0, column = 0;
    if (ReadCount(message, &at, &line) && ReadLiteral(message, &at, ", column ") &&
        ReadCount(message, &at, &column) && ReadLiteral(message, &at, ": ")) {
      return std::to_string(line) + ":" + std::to_string(column) + ": " +
             ParserText(message.substr(at));
    }
  }
  // Errors found after a token was read (a number out of range) carry only the position of
  // the token's end: report the line and column where the token starts.
  std::size_t start = builder.errorPosition >= builder.errorToken.size()
                          ? builder.errorPosition - builder.errorToken.size()
                          : 0;
  // A token of 5 bytes that ends at position 12 starts at 7. The clamp keeps the loop below within
  // the text should the position lie past its end.
  start = std::min(start, text.size());
  size_t line = 1, column = 1;
  for (size_t i = 0; i < start; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return std::to_string(line) + ":" + std::to_string(column) + ": " + ParserText(message);
}

}  // namespace

// The text is parsed in full before the scene is touched, so a syntax error or a repeated field
// leaves the scene as it was. A wrong value found later, by ReadScene, leaves in it whatever was
// added before that value.
bool LoadJsonSceneText(std::string_view text, const std::string& displayName, sim::Scene* scene,
                       std::string* error) {
  json root;
  DocumentBuilder builder(root);
  // The true asks for the whole text to be one document, so anything but blanks after it is an
  // error; the false makes comments errors too. The result is not used, since the builder records
  // which kind of failure stopped the parse.
  json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true, false);
  if (builder.failed) {
    *error = displayName + ":" + DescribeSyntaxError(text, builder);
    return false;
  }
  // An empty path can stand for "none" because the path of a repeated field holds at least one
  // slash, even when the key itself is empty.
  if (!builder.duplicatePath.empty()) {
    *error = displayName + ": " + builder.duplicatePath + ": the field \"" + builder.duplicateKey +
             "\" is given twice in one object";
    return false;
  }
  try {
    ReadScene(root, *scene);
  } catch (const ValueError& e) {
    *error = displayName + ": " + (e.path.empty() ? std::string("/") : e.path) + ": " + e.message;
    return false;
  }
  return true;
}

// The path also serves as the display name, so parse and value errors begin with the path as the
// caller gave it.
bool LoadJsonScene(const std::string& path, sim::Scene* scene, std::string* error) {
  std::string text;
  if (!ReadWholeFile(path, &text, error)) return false;
  return LoadJsonSceneText(text, path, scene, error);
}
