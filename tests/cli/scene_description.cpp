/*
 * Turns a loaded scene into one text and finds where two texts first part. DescribeScene builds
 * its string through small lambdas that all append to it, so call order is the format: materials
 * first, then nodes, with mesh data after a node's own line. FirstDifference works on plain
 * strings and relies on those line breaks to quote a readable piece.
 */
#include "tests/cli/scene_description.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <functional>

std::string DescribeScene(sim::Scene& scene, const std::vector<int>& frames) {
  std::string text;
  auto put = [&text](const char* format, auto... values) {
    // Holds 255 characters per call and cuts the rest, so names of unbounded length are appended
    // to text directly.
    char line[256];
    std::snprintf(line, sizeof line, format, values...);
    text += line;
  };
  // Bits tell apart values that compare equal, such as 0 and -0; 1.0f prints as 3f800000.
  auto number = [&](float f) { put(" %08x", std::bit_cast<uint32_t>(f)); };
  auto point = [&](const Point3& p) {
    number(p.x);
    number(p.y);
    number(p.z);
  };
  auto matrix = [&](const Matrix3& m) {
    for (const Point3& row : m.rows) point(row);
  };
  auto values = [&](Mtl* m) {
    auto* sim = static_cast<sim::Material*>(m);
    text += sim->Name();
    const Color c = m->GetDiffuse();
    for (float f : {c.r, c.g, c.b, m->GetXParency(), m->GetSpecularPower()}) number(f);
    for (int channel = 0; channel < NUM_MAP_CHANNELS; ++channel) {
      if (auto* map = static_cast<sim::TextureMap*>(m->GetSubTexmap(channel)))
        text += " map " + std::to_string(channel) + " " + map->GetMapName();
    }
  };
  std::function<void(Mtl*)> tree = [&](Mtl* m) {
    // An empty slot still prints, so sub-materials keep their positions. The comma with void()
    // lets the lambda return nothing.
    if (!m) return text += " none", void();
    text += " [";
    values(m);
    for (int i = 0; i < m->NumSubMtls(); ++i) tree(m->GetSubMtl(i));
    text += "]";
  };
  for (const auto& m : scene.Materials()) {
    text += "material ";
    values(m.get());
    put(" subs %d\n", m->NumSubMtls());
  }
  for (sim::Node* node : scene.AllNodes()) {
    sim::SceneObject* object = node->BaseObject();
    text += "node " + node->Name() + " parent " + (node->Parent() ? node->Parent()->Name() : "-");
    // Kind is -1 for a node without an object; hidden is 1 when evaluating it at time 0 yields
    // none.
    put(" kind %d hidden %d keys %zu", object ? static_cast<int>(object->Kind()) : -1,
        node->EvalWorldState(0, FALSE).obj == nullptr ? 1 : 0, node->KeyCount());
    for (int frame : frames) {
      put(" @%d", frame);
      matrix(node->LocalTM(frame * scene.TicksPerFrame()));
    }
    text += " object";
    matrix(node->GetObjectTM(0));
    tree(node->GetMtl());
    text += "\n";
    if (!object || object->Kind() != sim::ObjectKind::Mesh) continue;
    const Mesh& mesh = object->GetMesh();
    for (const Point3& v : mesh.verts) point(v);
    text += "\n";
    for (const Face& f : mesh.faces)
      put(" f %u %u %u %x %x", f.v[0], f.v[1], f.v[2], f.smGroup, f.flags);
    text += "\n";
    for (const UVVert& t : mesh.tVerts) point(t);
    text += "\n";
    for (const TVFace& t : mesh.tvFace) put(" t %u %u %u", t.t[0], t.t[1], t.t[2]);
    text += "\n";
  }
  return text;
}

std::string FirstDifference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  auto lineAround = [at](const std::string& s) {
    // Searching from at - 1 keeps a difference on a line break with the line it ends: "ab\ncd"
    // against "ab" differs at 2 and quotes "ab" for both.
    const size_t begin = s.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t from = begin == std::string::npos ? 0 : begin + 1;
    const size_t end = s.find('\n', at);
    std::string line = s.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (line.size() > 400) {
      const size_t column = at - from;
      // Column 300 of a 1000-character line keeps columns 100 to 499.
      line = "..." + line.substr(column > 200 ? column - 200 : 0, 400) + "...";
    }
    return line;
  };
  return "at byte " + std::to_string(at) + ":\n  " + lineAround(a) + "\n  " + lineAround(b);
}
