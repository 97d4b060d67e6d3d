#include "cli/info.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "cli/scene_file.h"
#include "devtools/name_printers.h"
#include "host/sim/debug_output.h"
#include "paramfile/ascii_text.h"
#include "paramfile/number_text.h"
#include "qln/material_check.h"
#include "qln/node_mesh.h"

namespace {

// What a printer sent, without its prefix, its line ends and the blanks before them: one name
// per line it printed, joined by ", ".
template <class Print>
std::string Printed(const char* prefix, Print print) {
  sim::ClearDebugMessages();
  print();
  std::string text = sim::DebugText();
  sim::ClearDebugMessages();
  if (text.rfind(prefix, 0) == 0) text.erase(0, std::string(prefix).size());
  std::string joined;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) joined += (joined.empty() ? "" : ", ") + line;
    at = end + 1;
  }
  return joined;
}

std::string ClassNames(Animatable* object) {
  const std::string super = Printed("SuperClassID : ", [&] { PrintSuperClassId(object); });
  const std::string cls = Printed("ClassID : ", [&] { PrintClassId(object); });
  return super + ", " + cls;
}

std::string Number(float v) {
  std::string s;
  AppendFixed6(s, v);
  return s;
}

// Levels of the tree shown by indentation; a node deeper down says its level instead, so that a
// deep chain of nodes does not print (and hold) a square of blanks.
constexpr size_t kDeepestIndent = 32;

std::string MaterialName(Mtl* material) {
  return material ? Quoted(static_cast<sim::Material*>(material)->Name()) : "none";
}

// The file name of a bitmap path: what follows its last slash, backslash or drive colon.
std::string FileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Whether the bitmap at path is there: as given, or by its file name in folder (letter case
// ignored, as the host's file system does).
bool BitmapFound(const std::string& path, const std::filesystem::path& folder) {
  std::error_code ec;
  if (path.empty()) return false;
  std::string relative = path;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  const std::filesystem::path asGiven(relative);
  if (asGiven.is_absolute() ? std::filesystem::is_regular_file(asGiven, ec)
                            : std::filesystem::is_regular_file(folder / asGiven, ec)) {
    return true;
  }
  const std::string name = LowerAscii(FileNameOf(path));
  if (name.empty()) return false;
  for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec)) {
    if (LowerAscii(entry.path().filename().string()) == name) return true;
  }
  return false;
}

// What info writes: the text of its sections, and the problems found on the way, in order.
struct InfoReport {
  std::string text;
  std::vector<std::string> problems;
  const SceneNotes* notes = nullptr;  // what the loader noticed, or null
};

// The zero-area faces of the mesh as a problem of the node named name; empty when there are
// none. A face has zero area when its edges' cross product, in doubles, is exactly zero.
std::string ZeroAreaProblem(const std::string& name, const Mesh& mesh) {
  int zeroArea = 0, first = -1;
  for (int f = 0; f < mesh.getNumFaces(); ++f) {
    const Face& face = mesh.faces[static_cast<size_t>(f)];
    const Point3& a = mesh.verts[face.v[0]];
    const Point3& b = mesh.verts[face.v[1]];
    const Point3& c = mesh.verts[face.v[2]];
    const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
    const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
    const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    if (cx == 0.0 && cy == 0.0 && cz == 0.0) {
      if (first < 0) first = f;
      ++zeroArea;
    }
  }
  if (zeroArea == 0) return std::string();
  return Quoted(name) + ": " + std::to_string(zeroArea) + " of " +
         std::to_string(mesh.getNumFaces()) + " faces " + (zeroArea == 1 ? "has" : "have") +
         " zero area (the first is face " + std::to_string(first) + ")";
}

// The modifiers on node's object reference, bottom of the stack first, one line each.
void AppendModifiers(INode* node, const std::string& detail, InfoReport& report) {
  Object* ref = node->GetObjectRef();
  if (!ref || ref->SuperClassID() != GEN_DERIVOB_CLASS_ID) return;
  auto* derived = static_cast<IDerivedObject*>(ref);
  for (int i = 0; i < derived->NumModifiers(); ++i) {
    Modifier* modifier = derived->GetModifier(i);
    if (modifier)
      report.text += detail + "modifier " + Quoted(modifier->GetName().data()) + "  " +
                     ClassNames(modifier) + "\n";
  }
}

// One node at its level of the tree: its classes, modifiers, mesh and material, and its
// problems.
void AppendNode(sim::Node* node, size_t level, InfoReport& report) {
  const std::string indent(2 + 2 * std::min(level, kDeepestIndent), ' ');
  const std::string deep =
      level > kDeepestIndent ? "(level " + std::to_string(level) + ") " : std::string();
  const std::string name = node->Name();
  const ObjectState state = node->EvalWorldState(0, TRUE);
  report.text += indent + deep + Quoted(name) + "  " +
                 (state.obj ? ClassNames(state.obj) : "no object") + "\n";
  const std::string detail = indent + "    ";
  AppendModifiers(node, detail, report);
  // The export's own mesh and check, so that info judges a node as an export would.
  Mesh* mesh = GetNodeTriMesh(node);
  if (mesh) {
    report.text += detail + "mesh: " + std::to_string(mesh->getNumVerts()) + " vertices, " +
                   std::to_string(mesh->getNumFaces()) + " faces, " +
                   std::to_string(mesh->getNumTVerts()) + " texture vertices, " +
                   std::to_string(mesh->getNumVertCol()) + " colour vertices\n";
    if (std::string problem = ZeroAreaProblem(name, *mesh); !problem.empty())
      report.problems.push_back(std::move(problem));
  }
  if (node->GetMtl() || mesh)
    report.text += detail + "material: " + MaterialName(node->GetMtl()) + "\n";
  if (const MaterialCheckResult result = ValidateNodeMaterial(node); result != MATERIAL_OK)
    report.problems.push_back("an export would be refused: " + MaterialCheckMessage(node, result));
}

void AppendNodeTree(const std::vector<sim::Node*>& nodes, InfoReport& report) {
  report.text += "\nNodes\n";
  if (nodes.empty()) report.text += "  none\n";
  // Depth first, so each node's parent has its level already.
  std::unordered_map<sim::Node*, size_t> levels;
  for (sim::Node* node : nodes) {
    const auto parent = levels.find(node->Parent());
    const size_t level = parent == levels.end() ? 0 : parent->second + 1;
    levels.emplace(node, level);
    AppendNode(node, level, report);
  }
}

// One material: its class, values, maps (a bitmap not next to the scene is a problem) and
// sub-materials.
void AppendMaterial(sim::Material& material, const std::filesystem::path& folder,
                    InfoReport& report) {
  std::string& text = report.text;
  const std::string name = Quoted(material.Name());
  const Color diffuse = material.GetDiffuse();
  text += "  " + name + "  " + Printed("ClassID : ", [&] { PrintClassId(&material); }) + "\n";
  text += "      diffuse " + Number(diffuse.r) + " " + Number(diffuse.g) + " " + Number(diffuse.b) +
          ", transparency " + Number(material.GetXParency()) + ", specular power " +
          Number(material.GetSpecularPower()) + "\n";
  for (int channel = 0; channel < NUM_MAP_CHANNELS; ++channel) {
    Texmap* map = material.GetSubTexmap(channel);
    if (!map) continue;
    auto* texture = static_cast<sim::TextureMap*>(map);
    if (texture->IsProcedural()) {
      text += "      map " + std::to_string(channel) + ": procedural " +
              Quoted(texture->ProceduralName()) + "\n";
      continue;
    }
    const std::string path = texture->GetMapName();
    text += "      map " + std::to_string(channel) + ": " + path + "\n";
    const bool embedded = report.notes && IsEmbeddedTexture(*report.notes, path);
    if (!embedded && !BitmapFound(path, folder)) {
      report.problems.push_back("material " + name + ", map " + std::to_string(channel) +
                                ": no file " + FileNameOf(path) + " next to the scene");
    }
  }
  if (material.NumSubMtls() > 0) {
    std::string subs;
    for (int i = 0; i < material.NumSubMtls(); ++i) {
      subs += (i ? ", " : "") + MaterialName(material.GetSubMtl(i));
    }
    text += "      sub-materials: " + subs + "\n";
  }
}

void AppendMaterials(sim::Scene& scene, const std::string& scenePath, InfoReport& report) {
  const std::filesystem::path folder = std::filesystem::path(scenePath).parent_path();
  report.text += "\nMaterials\n";
  if (scene.Materials().empty()) report.text += "  none\n";
  for (const auto& material : scene.Materials()) AppendMaterial(*material, folder, report);
}

void AppendProblems(InfoReport& report) {
  report.text += "\nProblems\n";
  if (report.problems.empty()) report.text += "  none\n";
  for (const std::string& p : report.problems) report.text += "  " + p + "\n";
}

}  // namespace

void PrintSceneInfo(sim::Scene& scene, const std::string& scenePath, std::FILE* out,
                    const SceneNotes* notes) {
  InfoReport report;
  report.notes = notes;
  const std::vector<sim::Node*> nodes = scene.AllNodes();
  report.text += scenePath + ": " + std::to_string(nodes.size()) + " nodes, " +
                 std::to_string(scene.Materials().size()) + " materials, " +
                 std::to_string(scene.TicksPerFrame()) + " ticks per frame\n";
  AppendNodeTree(nodes, report);
  AppendMaterials(scene, scenePath, report);
  AppendProblems(report);
  std::fputs(report.text.c_str(), out);
  if (notes) PrintSceneNotes(*notes, scene, out);
}

Outcome InfoCommand(const std::string& path, std::FILE* out) {
  return InfoCommand(path, SceneLoadOptions{}, out);
}

Outcome InfoCommand(const std::string& path, const SceneLoadOptions& options, std::FILE* out) {
  sim::Scene scene;
  SceneNotes notes;
  std::string error;
  if (!LoadSceneFile(path, options, &scene, &notes, &error)) return {kExitUsage, error};
  PrintSceneInfo(scene, path, out, &notes);
  return {};
}
