/*
 * Turns a scene into text that can be compared byte for byte, and finds where two such texts part.
 * DescribeScene writes the materials and then the nodes, handing one Description to the helpers,
 * which append to its single string in a fixed order. A change in that order or in a format
 * changes the text of otherwise equal scenes. FirstDifference takes plain strings and relies only
 * on newlines to pick out what to show.
 */
#include "tests/loaders/scene_description.h"

#include <cstdio>

namespace scenetest {

namespace {

class Description {
 public:
  template <class... Values>
  void Put(const char* format, Values... values) {
    // A formatted piece is cut after 127 characters, so names, which have no bound here, go
    // through Text instead.
    char line[128];
    std::snprintf(line, sizeof line, format, values...);
    text_ += line;
  }
  void Text(const std::string& s) {
    text_ += '"';
    for (char c : s) {
      // Escaping keeps a name inside its quotes and on its line: a"b is written as "a\x22b".
      // Without the unsigned cast, bytes from 0x80 up would count as control characters where char
      // is signed.
      if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
        Put("\\x%02x", static_cast<unsigned char>(c));
      } else {
        text_ += c;
      }
    }
    text_ += '"';
  }
  // %a writes the binary value without decimal rounding, so neighbouring floats and the two signs
  // of zero stay distinct.
  void Point(const Point3& p) { Put(" %a %a %a", p.x, p.y, p.z); }
  void Matrix(const Matrix3& m) {
    for (const Point3& row : m.rows) Point(row);
  }
  void Line() { text_ += '\n'; }
  // Gives the text away, so it must be the last call on a Description.
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

// The cast is unchecked: m must be null or a sim::Material.
std::string MaterialName(Mtl* m) {
  return m ? static_cast<sim::Material*>(m)->Name() : std::string("(none)");
}

void DescribeMaterial(Description& d, sim::Material& m) {
  d.Put("material ");
  d.Text(m.Name());
  const Color c = m.GetDiffuse();
  d.Put(" diffuse %a %a %a transparency %a specular %a", c.r, c.g, c.b, m.GetXParency(),
        m.GetSpecularPower());
  for (int channel = 0; channel < NUM_MAP_CHANNELS; ++channel) {
    auto* map = static_cast<sim::TextureMap*>(m.GetSubTexmap(channel));
    if (!map) continue;
    d.Put(" map %d ", channel);
    if (map->IsProcedural()) {
      d.Put("procedural ");
      d.Text(map->ProceduralName());
    } else {
      d.Text(map->GetMapName());
    }
  }
  d.Put(" subs %d", m.NumSubMtls());
  // Empty slots are written too, as "(none)", so a sub-material that moves to another slot shows
  // up.
  for (int i = 0; i < m.NumSubMtls(); ++i) {
    d.Put(" ");
    d.Text(MaterialName(m.GetSubMtl(i)));
  }
  d.Line();
}

void DescribeCorners(Description& d, const char* what, const std::vector<TVFace>& faces) {
  d.Put(" %s %zu:", what, faces.size());
  for (const TVFace& f : faces) d.Put(" %u %u %u", f.t[0], f.t[1], f.t[2]);
}

void DescribeObject(Description& d, sim::Node& node) {
  sim::SceneObject* object = node.BaseObject();
  if (!object) {
    d.Put("  no object\n");
    return;
  }
  const Class_ID cls = object->ClassID();
  d.Put("  object kind %d super %lx class %lx %lx renderable %d\n",
        static_cast<int>(object->Kind()), static_cast<unsigned long>(object->SuperClassID()),
        static_cast<unsigned long>(cls.PartA()), static_cast<unsigned long>(cls.PartB()),
        object->IsRenderable());
  // Modifiers hang on the node's object reference, not on the base object described above; a
  // reference that is no derived object adds no modifier lines.
  if (auto* derived = dynamic_cast<IDerivedObject*>(node.GetObjectRef())) {
    for (int i = 0; i < derived->NumModifiers(); ++i) {
      Modifier* m = derived->GetModifier(i);
      const Class_ID mc = m->ClassID();
      d.Put("  modifier ");
      d.Text(m->GetName().data());
      d.Put(" %lx %lx\n", static_cast<unsigned long>(mc.PartA()),
            static_cast<unsigned long>(mc.PartB()));
    }
  }
  if (object->Kind() != sim::ObjectKind::Mesh) return;
  const Mesh& mesh = object->GetMesh();
  d.Put("  verts %zu:", mesh.verts.size());
  for (const Point3& v : mesh.verts) d.Point(v);
  d.Put("\n  faces %zu:", mesh.faces.size());
  for (const Face& f : mesh.faces) {
    d.Put(" %u %u %u %x %x", f.v[0], f.v[1], f.v[2], f.smGroup, f.flags);
  }
  d.Put("\n  tverts %zu:", mesh.tVerts.size());
  for (const UVVert& t : mesh.tVerts) d.Point(t);
  DescribeCorners(d, "tvFaces", mesh.tvFace);
  d.Put("\n  cverts %zu:", mesh.vertCol.size());
  for (const VertColor& c : mesh.vertCol) d.Point(c);
  DescribeCorners(d, "cvFaces", mesh.vcFace);
  d.Line();
}

}  // namespace

std::string DescribeScene(sim::Scene& scene, const std::vector<int>& frames) {
  Description d;
  d.Put("ticksPerFrame %d\n", scene.TicksPerFrame());
  for (const auto& material : scene.Materials()) DescribeMaterial(d, *material);
  for (sim::Node* node : scene.AllNodes()) {
    d.Put("node ");
    d.Text(node->Name());
    d.Put(" parent ");
    // A null parent and the scene's root read the same.
    d.Text(node->Parent() && node->Parent() != scene.Root() ? node->Parent()->Name() : "(root)");
    d.Put(" children %zu material ", node->Children().size());
    d.Text(MaterialName(node->GetMtl()));
    // Hidden is taken from the evaluation at time 0 yielding no object.
    d.Put(" hidden %d keys %zu\n  local", node->EvalWorldState(0, FALSE).obj == nullptr ? 1 : 0,
          node->KeyCount());
    if (node->Keys().empty()) d.Matrix(node->FixedTransform());
    for (const sim::TransformKey& key : node->Keys()) {
      d.Put(" key %d", key.frame);
      d.Matrix(key.local);
    }
    for (int frame : frames) {
      d.Put("\n  @%d", frame);
      // Frames become ticks: at 80 ticks per frame, frame 7 is evaluated at 560.
      d.Matrix(node->LocalTM(frame * scene.TicksPerFrame()));
    }
    d.Put("\n  offset");
    d.Matrix(node->ObjectOffsetTM());
    d.Put("\n  object at 0");
    d.Matrix(node->GetObjectTM(0));
    d.Line();
    DescribeObject(d, *node);
  }
  return d.Take();
}

std::string FirstDifference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  // Ends at the first unequal byte, or at the shorter length when one text begins the other.
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  auto lineAround = [at](const std::string& s) {
    // Searching from before the difference keeps a differing newline with the line it ends; the
    // zero case stops at - 1 from wrapping round to a search of the whole text.
    const size_t begin = s.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t from = begin == std::string::npos ? 0 : begin + 1;
    const size_t end = s.find('\n', at);
    std::string line = s.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (line.size() > 400) {
      const size_t column = at - from;
      // Keeps the difference in view: at column 1000 of a 3000-character line, columns 800 to 1199
      // are shown.
      line = "..." + line.substr(column > 200 ? column - 200 : 0, 400) + "...";
    }
    return line;
  };
  return "at byte " + std::to_string(at) + ":\n  " + lineAround(a) + "\n  " + lineAround(b);
}

}  // namespace scenetest
