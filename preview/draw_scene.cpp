// From the QLN file model to draw records.

#include "preview/draw_scene.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "qlnfile/qln_axes.h"
#include "qlnfile/qln_roles.h"
#include "qlnfile/texture_files.h"

namespace {

// The largest texture side OpenGL in Mesa's renderer takes.
constexpr int MAX_TEXTURE_SIDE = 16384;

Placement HostPlacement(const float stored[12]) {
  Placement p;
  HostTransform(stored, p.data());
  return p;
}

// The texture a surface is drawn with: its diffuse layer's, when it has one.
const QlnMaterial* DiffuseLayer(const QlnFile& file, const QlnSurface& surface) {
  // Index into file.materials; negative when the surface has no diffuse layer.
  const int diffuse = LayersOfSurface(surface.materials, file.materials).diffuse;
  if (diffuse < 0) return nullptr;
  const QlnMaterial& layer = file.materials[static_cast<size_t>(diffuse)];
  // A layer without a texture name counts as no layer, so callers need only test for null. The
  // pointer points into file and is good only as long as its materials stay put.
  return layer.textureMap.empty() ? nullptr : &layer;
}

// Each node's world placement from per-node placements that are already known (set) and the
// hierarchy for the rest; parents come before their children.
std::vector<Placement> PlaceDown(const QlnFile& file, const DrawScene& scene,
                                 std::vector<Placement> world, const std::vector<bool>& known) {
  // One pass in index order is enough: a parent has a smaller index, so its world placement is
  // final by the time a child multiplies by it.
  for (size_t n = 0; n < scene.nodes.size(); ++n) {
    // A known node keeps the placement it came with, and its unknown children are composed with
    // that one instead of the hierarchy's.
    if (known[n]) continue;
    const Placement local = HostPlacement(file.nodes[n].transform);
    const int parent = scene.nodes[n].parent;
    world[n] = parent < 0 ? local : MultiplyPlacements(local, world[parent]);
  }
  return world;
}

}  // namespace

DrawScene BuildDrawScene(const QlnFile& file, const std::string& qlnPath,
                         std::vector<std::string>* warnings,
                         const std::vector<std::string>& textureFolders) {
  DrawScene scene;
  const std::vector<int> parents = ParentIndices(file.nodes);
  // Scene nodes keep the file's order and count, so one index serves both scene.nodes and
  // file.nodes; PlaceDown relies on this.
  for (size_t n = 0; n < file.nodes.size(); ++n) {
    DrawNode node;
    node.name = file.nodes[n].name;
    node.parent = parents[n];
    scene.nodes.push_back(node);
  }

  // Texture images by the file found, each read once; -1 for one that is left out. A name that
  // finds nothing is reported once.
  std::map<std::string, int> textureOfPath;
  std::set<std::string> missing;
  auto textureFor = [&](const std::string& name) {
    const std::string path = FindTextureFile(qlnPath, name, textureFolders);
    if (path.empty()) {
      if (missing.insert(name).second) warnings->push_back(TextureNotFoundWarning(name));
      return -1;
    }
    // Keyed by path, not name: two names that lead to the same file share one image.
    if (const auto it = textureOfPath.find(path); it != textureOfPath.end()) return it->second;
    int index = -1;
    std::string error;
    Image image;
    if (!LoadImageFile(path, &image, &error)) {
      warnings->push_back("texture " + path + " cannot be read (" + error +
                          "); drawn in its material colour");
    } else if (image.width > MAX_TEXTURE_SIDE || image.height > MAX_TEXTURE_SIDE) {
      warnings->push_back("texture " + path + " is larger than " +
                          std::to_string(MAX_TEXTURE_SIDE) + " pixels a side; drawn in its " +
                          "material colour");
    } else {
      index = static_cast<int>(scene.textures.size());
      scene.textures.push_back(std::move(image));
    }
    // A failure is stored too, as -1, so a bad file is tried and warned about once however many
    // surfaces name it.
    textureOfPath.emplace(path, index);
    return index;
  };

  for (size_t s = 0; s < file.surfaces.size(); ++s) {
    const QlnSurface& surface = file.surfaces[s];
    const QlnMaterial* diffuse = DiffuseLayer(file, surface);
    // A surface without faces makes no mesh, so its texture is neither looked for nor warned
    // about.
    const int texture = diffuse && !surface.faces.empty() ? textureFor(diffuse->textureMap) : -1;
    // Runs are consecutive, and each face lies in one: faces are dealt to their run's node.
    std::vector<int> meshOfRun(surface.runs.size(), -1);
    // Run number of each vertex, -1 for one outside the runs. A run with firstVertex 4 and
    // vertexCount 3 claims vertices 4, 5 and 6.
    std::vector<int> runOfVertex(surface.vertices.size(), -1);
    for (size_t r = 0; r < surface.runs.size(); ++r) {
      const QlnRun& run = surface.runs[r];
      for (int32_t v = run.firstVertex; v < run.firstVertex + run.vertexCount; ++v)
        runOfVertex[v] = static_cast<int>(r);
    }
    for (const QlnFace& face : surface.faces) {
      int32_t corners[3];
      HostCorners(face, corners);
      const int r = runOfVertex[corners[0]];
      // A run's number is also its node's index. Faces whose first corner has no run, or whose run
      // has no node, are left out.
      if (r < 0 || static_cast<size_t>(r) >= scene.nodes.size()) continue;
      // The mesh is made at the run's first face, so a run without faces adds none.
      if (meshOfRun[r] < 0) {
        meshOfRun[r] = static_cast<int>(scene.meshes.size());
        DrawMesh mesh;
        mesh.node = r;
        mesh.surface = static_cast<int>(s);
        mesh.texture = texture;
        const QlnRun& run = surface.runs[r];
        // The whole run is copied in order, vertices without a face included, so that a file index
        // becomes a mesh index by one subtraction.
        mesh.vertices.resize(run.vertexCount);
        for (int32_t v = 0; v < run.vertexCount; ++v) {
          const QlnVertex& in = surface.vertices[run.firstVertex + v];
          DrawVertex& out = mesh.vertices[v];
          HostPoint(in.position, out.position.data());
          HostPoint(in.normal, out.normal.data());
          float uvw[3];
          HostTexture(in.texture, uvw);
          out.uv = {uvw[0], uvw[1]};
          HostVertexColour(in.vertexColour, out.vertexColor.data());
          out.materialColor = {in.materialColour[0], in.materialColour[1], in.materialColour[2]};
        }
        // The run holds at least the corner that led here, so it has a first vertex to point at.
        mesh.vertexColours =
            ShowsVertexColours(&surface.vertices[run.firstVertex], run.vertexCount);
        scene.meshes.push_back(std::move(mesh));
      }
      // Looked up after the push_back above, which may move the meshes and would leave an earlier
      // reference dangling.
      DrawMesh& mesh = scene.meshes[meshOfRun[r]];
      const int32_t first = surface.runs[r].firstVertex;
      // From the surface's numbering to the mesh's: with first 40, corners 42, 40, 45 become 2, 0,
      // 5.
      for (int32_t c : corners) mesh.triangles.push_back(static_cast<uint32_t>(c - first));
    }
  }
  return scene;
}

DrawFrame PlaceByHierarchy(const QlnFile& file, const DrawScene& scene) {
  DrawFrame frame;
  // No node is known, so PlaceDown computes each one and the initial placements are never read.
  frame.world = PlaceDown(file, scene, std::vector<Placement>(scene.nodes.size()),
                          std::vector<bool>(scene.nodes.size(), false));
  return frame;
}

std::vector<int> MatchVueNodes(const DrawScene& scene, const VueFile& vue,
                               const std::string& vuePath, std::vector<std::string>* warnings) {
  std::unordered_map<std::string, int> firstOfName;
  // emplace leaves an existing entry alone, so the first of several nodes with one name wins.
  for (size_t n = 0; n < scene.nodes.size(); ++n)
    firstOfName.emplace(scene.nodes[n].name, static_cast<int>(n));
  std::vector<int> matched;
  std::vector<std::string> unknown;
  for (const std::string& name : vue.nodes) {
    const auto it = firstOfName.find(name);
    // Unmatched names get an entry too: matched must stay parallel to vue.nodes, as
    // PlaceAtVueFrame pairs it by index with a frame's placements.
    matched.push_back(it == firstOfName.end() ? -1 : it->second);
    // A name repeated in the VUE file is reported once, in order of first appearance.
    if (it == firstOfName.end() && std::find(unknown.begin(), unknown.end(), name) == unknown.end())
      unknown.push_back(name);
  }
  for (const std::string& name : unknown)
    warnings->push_back(vuePath + ": node \"" + name + "\" is not in the QLN file; left out");
  return matched;
}

DrawFrame PlaceAtVueFrame(const QlnFile& file, const DrawScene& scene, const VueFile& vue,
                          const std::vector<int>& matched, size_t frame) {
  std::vector<Placement> world(scene.nodes.size());
  std::vector<bool> known(scene.nodes.size(), false);
  const VueFrame& f = vue.frames[frame];
  for (size_t k = 0; k < f.placements.size() && k < matched.size(); ++k) {
    // The first placement for a node wins: with matched 2, -1, 2, the first sets node 2 and the
    // other two are skipped.
    if (matched[k] < 0 || known[matched[k]]) continue;
    // Taken as a world placement, unchanged: neither HostTransform nor the parent's placement is
    // applied.
    std::copy(std::begin(f.placements[k].values), std::end(f.placements[k].values),
              world[matched[k]].begin());
    known[matched[k]] = true;
  }
  DrawFrame out;
  out.world = PlaceDown(file, scene, std::move(world), known);
  // The label is the frame's index, counted from 0.
  out.label = std::to_string(frame);
  return out;
}
