/*
 * Reports what a loaded scene holds, as text or as JSON, together with the problems an export
 * would meet. BuildReport walks the nodes and then the materials, and each step adds to one shared
 * InfoReport: its text, its JSON arrays, its totals and its list of problems. The problems section
 * and the heading come last, because they depend on what the walk collected. PrintSceneInfo writes
 * the text, while SceneInfoJson builds its document from the same report, so both forms agree.
 * InfoCommand loads the scene and picks one of the two.
 */
#include "cli/info.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <vector>

#include "cli/node_path.h"
#include "cli/plugin_driver.h"
#include "cli/progress.h"
#include "cli/verb.h"
#include "devtools/name_printers.h"
#include "host/sim/debug_output.h"
#include "loaders/scene_file.h"
#include "paramfile/ascii_text.h"
#include "paramfile/number_text.h"
#include "qln/material_check.h"
#include "qln/node_mesh.h"
#include "qlnfile/texture_files.h"

namespace {

// What a printer sent, without its prefix, its line ends and the blanks before them: one name
// per line it printed, joined by ", ".
template <class Print>
std::string Printed(const char* prefix, Print print) {
  // The debug messages are shared state: they are cleared first so that older messages do not end
  // up in the result, and again after reading so that these do not reach a later reader.
  sim::ClearDebugMessages();
  print();
  std::string text = sim::DebugText();
  sim::ClearDebugMessages();
  // The prefix is removed only at the very start. With the prefix "ClassID : ", the text "ClassID
  // : A \nB\n" becomes "A, B".
  if (text.rfind(prefix, 0) == 0) text.erase(0, std::string(prefix).size());
  std::string joined;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) joined += (joined.empty() ? "" : ", ") + line;
    // Steps past the line end. When the last line has none, end is the text's size, so at goes
    // beyond it and the loop stops.
    at = end + 1;
  }
  return joined;
}

// Gives the superclass names first, then the class names. Each goes through its own Printed call,
// since each printer has its own prefix to remove.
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

// The cast is unchecked, so a material that is not null must be a sim::Material. The plain word
// none, without quotes, stands for a null one.
std::string MaterialName(Mtl* material) {
  return material ? Quoted(static_cast<sim::Material*>(material)->Name()) : "none";
}

// The file name of a bitmap path: what follows its last slash, backslash or drive colon.
std::string FileNameOf(const std::string& path) {
  // The cut is made by hand because std::filesystem does not treat a backslash or a drive colon as
  // a separator on every platform. Both "C:\maps\wood.png" and "C:wood.png" give "wood.png".
  const size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A box in world space; empty until a point is added.
struct Box {
  // The bounds start inside out, so the first point added sets both of them, and min above max
  // marks a box that has no points yet.
  double min[3] = {INFINITY, INFINITY, INFINITY};
  double max[3] = {-INFINITY, -INFINITY, -INFINITY};
  bool Empty() const { return min[0] > max[0]; }
  void Add(const Point3& p) {
    const double v[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
      // The order of the arguments matters for NaN: min and max return their first argument when
      // the comparison is false, so a NaN coordinate leaves the bound as it was.
      min[i] = std::min(min[i], v[i]);
      max[i] = std::max(max[i], v[i]);
    }
  }
  void Add(const Box& b) {
    if (b.Empty()) return;
    for (int i = 0; i < 3; ++i) {
      min[i] = std::min(min[i], b.min[i]);
      max[i] = std::max(max[i], b.max[i]);
    }
  }
};

std::string BoxText(const Box& box) {
  if (box.Empty()) return "none";
  std::string s;
  // The text narrows the bounds to float; BoxJson keeps them as doubles.
  for (int i = 0; i < 3; ++i) s += (i ? " " : "") + Number(static_cast<float>(box.min[i]));
  s += " to ";
  for (int i = 0; i < 3; ++i) s += (i ? " " : "") + Number(static_cast<float>(box.max[i]));
  return s;
}

nlohmann::ordered_json BoxJson(const Box& box) {
  // An empty box becomes JSON null, as its infinite bounds have no JSON number.
  if (box.Empty()) return nullptr;
  return {{"min", {box.min[0], box.min[1], box.min[2]}},
          {"max", {box.max[0], box.max[1], box.max[2]}}};
}

// What info writes: the text of its sections, and the problems found on the way, in order.
struct InfoReport {
  std::string text;
  std::vector<std::string> problems;
  const SceneNotes* notes = nullptr;  // what the loader noticed, or null
  bool wantPaths = false;  // the JSON's paths, long in a deep tree, are worked out only for it
  nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
  nlohmann::ordered_json materials = nlohmann::ordered_json::array();
  // These are sums over all nodes, so they are wider than the int counts of a single mesh.
  int64_t triangles = 0, vertices = 0;
  Box bounds;  // of every mesh at frame 0
  AnimationRange animation;
};

// The zero-area faces of the mesh as a problem of the node named name; empty when there are
// none. A face has zero area when its edges' cross product, in doubles, is exactly zero.
std::string ZeroAreaProblem(const std::string& name, const Mesh& mesh) {
  // A first of -1 means that no such face has been met yet.
  int zeroArea = 0, first = -1;
  for (int f = 0; f < mesh.getNumFaces(); ++f) {
    const Face& face = mesh.faces[static_cast<size_t>(f)];
    const Point3& a = mesh.verts[face.v[0]];
    const Point3& b = mesh.verts[face.v[1]];
    const Point3& c = mesh.verts[face.v[2]];
    // One operand is widened before each subtraction, so the edges are not rounded to float first.
    // With a, b and c at x = 0, 1 and 2 on the x axis, the edges are (1, 0, 0) and (2, 0, 0),
    // every product is zero, and the face counts as zero-area.
    const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
    const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
    const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    if (cx == 0.0 && cy == 0.0 && cz == 0.0) {
      if (first < 0) first = f;
      ++zeroArea;
    }
  }
  if (zeroArea == 0) return std::string();
  // The face number in the message counts from 0, as the loop does.
  return Quoted(name) + ": " + std::to_string(zeroArea) + " of " +
         std::to_string(mesh.getNumFaces()) + " faces " + (zeroArea == 1 ? "has" : "have") +
         " zero area (the first is face " + std::to_string(first) + ")";
}

// The modifiers on node's object reference, bottom of the stack first, one line each.
void AppendModifiers(INode* node, const std::string& detail, InfoReport& report) {
  Object* ref = node->GetObjectRef();
  // A node without modifiers refers straight to its object, which is not a derived object, and
  // gets no lines.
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
void AppendNode(sim::Node* node, int number, int parentNumber, size_t level, InfoReport& report) {
  // Level 0 is indented by 2 blanks and level 3 by 8. Level 40 stays at the limit of 66 blanks and
  // prints "(level 40)" instead.
  const std::string indent(2 + 2 * std::min(level, kDeepestIndent), ' ');
  const std::string deep =
      level > kDeepestIndent ? "(level " + std::to_string(level) + ") " : std::string();
  const std::string name = node->Name();
  const ObjectState state = node->EvalWorldState(0, TRUE);
  const std::string classes = state.obj ? ClassNames(state.obj) : "no object";
  report.text +=
      indent + "#" + std::to_string(number) + " " + deep + Quoted(name) + "  " + classes + "\n";
  nlohmann::ordered_json json;
  json["number"] = number;
  if (report.wantPaths) json["path"] = NodePath(node);
  json["name"] = name;
  // Numbers start at 1, so a parentNumber of 0 means that the node has no listed parent and is
  // written as null.
  json["parent"] = parentNumber > 0 ? nlohmann::ordered_json(parentNumber) : nullptr;
  json["classes"] = state.obj ? nlohmann::ordered_json(classes) : nullptr;
  const std::string refusal = PickRefusalReason(node);
  json["pickable"] = refusal.empty();
  json["notPickableBecause"] = refusal.empty() ? nullptr : nlohmann::ordered_json(refusal);
  report.animation.Add(node);
  const std::string detail = indent + "    ";
  AppendModifiers(node, detail, report);
  // The export's own mesh and check, so that info judges a node as an export would.
  Mesh* mesh = GetNodeTriMesh(node);
  // Both keys are set to null first so that a node without a mesh still has them. The JSON keeps
  // insertion order, so filling them in below does not move them.
  json["mesh"] = nullptr;
  json["boundingBox"] = nullptr;
  if (mesh) {
    report.text += detail + "mesh: " + std::to_string(mesh->getNumVerts()) + " vertices, " +
                   std::to_string(mesh->getNumFaces()) + " faces, " +
                   std::to_string(mesh->getNumTVerts()) + " texture vertices, " +
                   std::to_string(mesh->getNumVertCol()) + " colour vertices\n";
    json["mesh"] = {{"vertices", mesh->getNumVerts()},
                    {"triangles", mesh->getNumFaces()},
                    {"textureVertices", mesh->getNumTVerts()},
                    {"colourVertices", mesh->getNumVertCol()}};
    report.triangles += mesh->getNumFaces();
    report.vertices += mesh->getNumVerts();
    // The vertices are in object space; the node's object matrix at time 0 takes them to world
    // space. Vertices that no face uses count towards the box as well.
    const Matrix3 world = node->GetObjectTM(0);
    Box box;
    for (const Point3& p : mesh->verts) box.Add(p * world);
    json["boundingBox"] = BoxJson(box);
    report.bounds.Add(box);
    if (std::string problem = ZeroAreaProblem(name, *mesh); !problem.empty())
      report.problems.push_back(std::move(problem));
  }
  if (node->GetMtl() || mesh)
    report.text += detail + "material: " + MaterialName(node->GetMtl()) + "\n";
  json["material"] =
      node->GetMtl() ? nlohmann::ordered_json(static_cast<sim::Material*>(node->GetMtl())->Name())
                     : nullptr;
  // json is moved from here, so nothing may be added to it afterwards.
  report.nodes.push_back(std::move(json));
  // The check runs for nodes without a mesh too, and after the zero-area check, which fixes the
  // order of one node's problems.
  if (const MaterialCheckResult result = ValidateNodeMaterial(node); result != MATERIAL_OK)
    report.problems.push_back("an export would be refused: " + MaterialCheckMessage(node, result));
}

void AppendNodeTree(const std::vector<sim::Node*>& nodes, InfoReport& report) {
  report.text += "\nNodes\n";
  if (nodes.empty()) report.text += "  none\n";
  // Depth first, so each node's parent has its level and number already.
  std::unordered_map<sim::Node*, std::pair<size_t, int>> placed;
  int number = 0;
  for (sim::Node* node : nodes) {
    // A parent that is not in placed makes the node a root, with level 0 and parent number 0. If
    // the first root is placed as level 0, number 1, its first child gets level 1, number 2 and
    // parent number 1.
    const auto parent = placed.find(node->Parent());
    const size_t level = parent == placed.end() ? 0 : parent->second.first + 1;
    const int parentNumber = parent == placed.end() ? 0 : parent->second.second;
    // The number is raised before it is stored, so the first node is 1 and 0 stays free to mean no
    // parent.
    placed.emplace(node, std::make_pair(level, ++number));
    AppendNode(node, number, parentNumber, level, report);
  }
}

// One material: its class, values, maps (a bitmap not next to the scene is a problem) and
// sub-materials.
void AppendMaterial(sim::Material& material, const std::filesystem::path& folder,
                    InfoReport& report) {
  std::string& text = report.text;
  const std::string name = Quoted(material.Name());
  const Color diffuse = material.GetDiffuse();
  // The printer is run once here and once more for the JSON below; Printed clears the messages
  // each time, so both calls start fresh.
  text += "  " + name + "  " + Printed("ClassID : ", [&] { PrintClassId(&material); }) + "\n";
  text += "      diffuse " + Number(diffuse.r) + " " + Number(diffuse.g) + " " + Number(diffuse.b) +
          ", transparency " + Number(material.GetXParency()) + ", specular power " +
          Number(material.GetSpecularPower()) + "\n";
  nlohmann::ordered_json json;
  json["name"] = material.Name();
  json["class"] = Printed("ClassID : ", [&] { PrintClassId(&material); });
  json["diffuse"] = {diffuse.r, diffuse.g, diffuse.b};
  json["transparency"] = material.GetXParency();
  json["specularPower"] = material.GetSpecularPower();
  json["maps"] = nlohmann::ordered_json::array();
  for (int channel = 0; channel < NUM_MAP_CHANNELS; ++channel) {
    Texmap* map = material.GetSubTexmap(channel);
    if (!map) continue;
    auto* texture = static_cast<sim::TextureMap*>(map);
    // A procedural map has no file to look for, so it is listed with a null file and never counts
    // as missing.
    if (texture->IsProcedural()) {
      text += "      map " + std::to_string(channel) + ": procedural " +
              Quoted(texture->ProceduralName()) + "\n";
      json["maps"].push_back({{"channel", channel},
                              {"procedural", texture->ProceduralName()},
                              {"file", nullptr},
                              {"embedded", false},
                              {"foundAt", nullptr}});
      continue;
    }
    const std::string path = texture->GetMapName();
    // Without loader notes no texture can be known as embedded, so each one is looked for on disk.
    const bool embedded = report.notes && IsEmbeddedTexture(*report.notes, path);
    // An embedded texture is not searched for, and its empty foundAt must not be read as missing;
    // the tests below therefore ask about embedded first.
    const std::string foundAt =
        embedded ? std::string() : FindTexture(path, {{folder.string(), true}});
    text += "      map " + std::to_string(channel) + ": " + path +
            (embedded          ? " (embedded)"
             : foundAt.empty() ? " (not found)"
                               : " (found at " + foundAt + ")") +
            "\n";
    // foundAt is null both for an embedded texture and for one that was not found; the embedded
    // field tells the two apart.
    json["maps"].push_back(
        {{"channel", channel},
         {"procedural", nullptr},
         {"file", path},
         {"embedded", embedded},
         {"foundAt", foundAt.empty() ? nullptr : nlohmann::ordered_json(foundAt)}});
    if (!embedded && foundAt.empty()) {
      report.problems.push_back("material " + name + ", map " + std::to_string(channel) +
                                ": no file " + FileNameOf(path) + " next to the scene");
    }
  }
  if (material.NumSubMtls() > 0) {
    std::string subs;
    for (int i = 0; i < material.NumSubMtls(); ++i) {
      // An empty slot is written as none instead of being skipped, so that a name's place in the
      // list still gives its index.
      subs += (i ? ", " : "") + MaterialName(material.GetSubMtl(i));
    }
    text += "      sub-materials: " + subs + "\n";
  }
  json["subMaterials"] = nlohmann::ordered_json::array();
  for (int i = 0; i < material.NumSubMtls(); ++i) {
    Mtl* sub = material.GetSubMtl(i);
    // Null keeps the place of an empty slot, so array positions match the sub-material indices.
    json["subMaterials"].push_back(
        sub ? nlohmann::ordered_json(static_cast<sim::Material*>(sub)->Name()) : nullptr);
  }
  report.materials.push_back(std::move(json));
}

void AppendMaterials(sim::Scene& scene, const std::string& scenePath, InfoReport& report) {
  const std::filesystem::path folder = std::filesystem::path(scenePath).parent_path();
  report.text += "\nMaterials\n";
  if (scene.Materials().empty()) report.text += "  none\n";
  for (const auto& material : scene.Materials()) AppendMaterial(*material, folder, report);
}

// Describes keyed nodes first and then those animated without keys of their own. With 5 animated
// nodes, 3 of them keyed from frame 0 to 100, it gives "keys from frame 0 to 100 on 3 nodes; 2
// nodes animated by the file's tracks".
std::string AnimationText(const InfoReport& report) {
  if (report.animation.animatedNodes == 0) return "none";
  std::string text;
  if (report.animation.keyedNodes > 0) {
    text = "keys from frame " + std::to_string(report.animation.firstKey) + " to " +
           std::to_string(report.animation.lastKey) + " on " +
           std::to_string(report.animation.keyedNodes) +
           (report.animation.keyedNodes == 1 ? " node" : " nodes");
  }
  // AnimationRange::Add counts each keyed node as animated too, so this difference is never
  // negative.
  const int tracked = report.animation.animatedNodes - report.animation.keyedNodes;
  if (tracked > 0) {
    text += (text.empty() ? "" : "; ") + std::to_string(tracked) +
            (tracked == 1 ? " node" : " nodes") + " animated by the file's tracks";
  }
  return text;
}

// Must run after the nodes and materials have been appended, as it prints only the problems
// collected so far.
void AppendProblems(InfoReport& report) {
  report.text += "\nProblems\n";
  if (report.problems.empty()) report.text += "  none\n";
  for (const std::string& p : report.problems) report.text += "  " + p + "\n";
}

}  // namespace

// A node can have a key count while its own key list is empty. Such a node counts as animated but
// not as keyed, and leaves the frame range alone.
void AnimationRange::Add(sim::Node* node) {
  if (node->KeyCount() == 0) return;
  ++animatedNodes;
  if (node->Keys().empty()) return;
  // Taking the front and back as the range relies on the keys being in frame order.
  const int first = node->Keys().front().frame, last = node->Keys().back().frame;
  // The first keyed node sets the range and later ones widen it: 10 to 50 followed by 0 to 20
  // gives 0 to 50. keyedNodes is raised only afterwards, because it tells which case applies.
  firstKey = keyedNodes == 0 ? first : std::min(firstKey, first);
  lastKey = keyedNodes == 0 ? last : std::max(lastKey, last);
  ++keyedNodes;
}

// Gives the same range as the report does, without evaluating any mesh or material.
AnimationRange SceneAnimationRange(sim::Scene& scene) {
  AnimationRange range;
  for (sim::Node* node : scene.AllNodes()) range.Add(node);
  return range;
}

namespace {

// The report of scene: every section's text and data.
InfoReport BuildReport(sim::Scene& scene, const std::string& scenePath, const SceneNotes* notes,
                       bool wantPaths) {
  InfoReport report;
  report.notes = notes;
  report.wantPaths = wantPaths;
  const std::vector<sim::Node*> nodes = NumberedNodes(scene);
  // The nodes and materials add to report.problems, so both must come before AppendProblems.
  AppendNodeTree(nodes, report);
  AppendMaterials(scene, scenePath, report);
  AppendProblems(report);
  std::string head = scenePath + ": " + std::to_string(nodes.size()) + " nodes, " +
                     std::to_string(scene.Materials().size()) + " materials, " +
                     std::to_string(scene.TicksPerFrame()) + " ticks per frame\n";
  head += "  totals: " + std::to_string(nodes.size()) + " nodes, " +
          std::to_string(report.triangles) + " triangles, " + std::to_string(report.vertices) +
          " vertices, " + std::to_string(scene.Materials().size()) + " materials\n";
  head += "  bounding box (world, frame 0): " + BoxText(report.bounds) + "\n";
  head += "  animation: " + AnimationText(report) + "\n";
  // The heading is put in front at the end, because its totals, bounds and animation are known
  // only after the nodes have been visited.
  report.text.insert(0, head);
  return report;
}

}  // namespace

void PrintSceneInfo(sim::Scene& scene, const std::string& scenePath, std::FILE* out,
                    const SceneNotes* notes) {
  // The text has no node paths, so they are not worked out.
  const InfoReport report = BuildReport(scene, scenePath, notes, false);
  std::fputs(report.text.c_str(), out);
  if (notes) PrintSceneNotes(*notes, scene, out);
}

std::string SceneInfoJson(sim::Scene& scene, const std::string& scenePath,
                          const SceneNotes* notes) {
  // Not const, because its arrays are moved into the document below.
  InfoReport report = BuildReport(scene, scenePath, notes, true);
  nlohmann::ordered_json json;
  json["file"] = scenePath;
  json["ticksPerFrame"] = scene.TicksPerFrame();
  // The node and material counts are the sizes of the report's arrays, so they must be read before
  // those arrays are moved away.
  json["totals"] = {{"nodes", report.nodes.size()},
                    {"triangles", report.triangles},
                    {"vertices", report.vertices},
                    {"materials", report.materials.size()}};
  json["boundingBox"] = BoxJson(report.bounds);
  nlohmann::ordered_json animation;
  animation["animatedNodes"] = report.animation.animatedNodes;
  animation["keyedNodes"] = report.animation.keyedNodes;
  // Without a keyed node the stored range means nothing, so the first and last frames are written
  // as null.
  animation["firstFrame"] =
      report.animation.keyedNodes ? nlohmann::ordered_json(report.animation.firstKey) : nullptr;
  animation["lastFrame"] =
      report.animation.keyedNodes ? nlohmann::ordered_json(report.animation.lastKey) : nullptr;
  // Null when there are no notes or when the loader left its animation note empty.
  animation["sampled"] =
      notes && !notes->animation.empty() ? nlohmann::ordered_json(notes->animation) : nullptr;
  json["animation"] = std::move(animation);
  json["nodes"] = std::move(report.nodes);
  json["materials"] = std::move(report.materials);
  json["problems"] = report.problems;
  // Stays an empty array when there are no notes, so the key is present either way.
  nlohmann::ordered_json remarks = nlohmann::ordered_json::array();
  if (notes) {
    if (!notes->upAxis.empty()) remarks.push_back("up axis: " + notes->upAxis);
    for (const std::string& node : notes->skinnedNodes)
      remarks.push_back("node " + Quoted(node) + ": skinned; exported in its bind pose");
    for (const std::string& remark : notes->remarks) remarks.push_back(remark);
  }
  json["remarks"] = std::move(remarks);
  // Names and paths from a file need not be UTF-8: bytes that are not are replaced, not fatal.
  return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

Outcome InfoCommand(const std::string& path, std::FILE* out) {
  return InfoCommand(path, SceneLoadOptions{}, out);
}

Outcome InfoCommand(const std::string& path, const SceneLoadOptions& options, std::FILE* out,
                    bool json) {
  // The scene and its notes are filled by the same load, and both must last until the report has
  // been written.
  sim::Scene scene;
  SceneNotes notes;
  std::string error;
  // When loading fails, the loader's message goes back in the outcome and nothing is written to
  // out.
  if (!LoadSceneWithProgress(path, options, &scene, &notes, &error, true))
    return {kExitUsage, error};
  if (json) {
    std::fputs(SceneInfoJson(scene, path, &notes).c_str(), out);
  } else {
    PrintSceneInfo(scene, path, out, &notes);
  }
  // Problems listed in the report do not change the status: a scene that loads gives kExitDone.
  return {};
}
