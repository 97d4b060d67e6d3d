/*
 * Joins the parts in one pass after counting their nodes, since a surface of the whole needs a run
 * for nodes that come in later parts as well. Each part's materials, hierarchy lines and surfaces
 * are appended in turn, shifted by how much the earlier parts put in. One Placements object serves
 * the whole join, so a root name repeated across parts takes successive VUE lines. The two path
 * functions work on text alone and do not touch the disk.
 */
#include "qlnfile/qln_join.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "paramfile/ascii_text.h"
#include "qlnfile/qln_axes.h"
#include "qlnfile/qln_roles.h"

namespace {

// The VUE lines of frame 0 by name, in line order, handed out one by one.
class Placements {
 public:
  explicit Placements(const VueFile* vue) : vue_(vue) {
    // Without a frame the map stays empty, so Take returns null before it reaches frames[0].
    if (vue_ == nullptr || vue_->frames.empty()) return;
    for (size_t k = 0; k < vue_->nodes.size(); ++k) byName_[vue_->nodes[k]].push_back(k);
  }
  // The next placement of name, or null.
  const VuePlacement* Take(const std::string& name) {
    auto found = byName_.find(name);
    // A name's counter starts at zero when next_ first sees it; lines used up give null, not the
    // last one again.
    if (found == byName_.end() || next_[name] >= found->second.size()) return nullptr;
    return &vue_->frames[0].placements[found->second[next_[name]++]];
  }

 private:
  const VueFile* vue_;
  std::map<std::string, std::vector<size_t>> byName_;
  std::map<std::string, size_t> next_;
};

}  // namespace

QlnFile JoinQlnFiles(const std::vector<QlnFile>& parts, const VueFile* placement,
                     std::vector<std::string>& warnings) {
  QlnFile joined;
  size_t nodeCount = 0;
  for (const QlnFile& part : parts) nodeCount += part.nodes.size();
  Placements placements(placement);
  size_t firstNode = 0;
  for (const QlnFile& part : parts) {
    const int32_t firstMaterial = static_cast<int32_t>(joined.materials.size());
    joined.materials.insert(joined.materials.end(), part.materials.begin(), part.materials.end());
    // Parents are sought within the part alone, so a root cannot be hung under a like-named node
    // of an earlier part.
    const std::vector<int> parents = ParentIndices(part.nodes);
    for (size_t n = 0; n < part.nodes.size(); ++n) {
      QlnNode node = part.nodes[n];
      if (parents[n] < 0 && node.parent != "NONE") {
        // A root already marked "NONE" is in world space and uses up no placement line.
        if (const VuePlacement* world = placements.Take(node.name)) {
          // The stored form of a host matrix is the host form of a stored one.
          HostTransform(world->values, node.transform);
        } else {
          warnings.push_back("node " + Quoted(node.name) + " stands below " + Quoted(node.parent) +
                             ", which no placement places; placed as if that were at the origin");
        }
      }
      // Must follow the block above, which still reads the original parent name for its test and
      // its warning.
      if (parents[n] < 0) node.parent = "NONE";
      joined.nodes.push_back(std::move(node));
    }
    for (const QlnSurface& surface : part.surfaces) {
      QlnSurface moved = surface;
      // With 3 materials from earlier parts, index 1 of this part becomes 4.
      for (int32_t& index : moved.materials) index += firstMaterial;
      const int32_t end = static_cast<int32_t>(surface.vertices.size());
      // Runs go by node position in the whole. For parts of 2 and 3 nodes, a surface of the second
      // gets 2 empty runs and then its own 3; one of the first gets its own 2 and then 3 empty
      // runs standing at its vertex count.
      moved.runs.assign(firstNode, QlnRun{0, 0});
      moved.runs.insert(moved.runs.end(), surface.runs.begin(), surface.runs.end());
      moved.runs.resize(nodeCount, QlnRun{end, 0});
      joined.surfaces.push_back(std::move(moved));
    }
    firstNode += part.nodes.size();
  }
  return joined;
}

std::string PlacementFileBeside(const std::string& firstPart) {
  return (std::filesystem::path(firstPart).parent_path() / "placement.vue").string();
}

std::vector<std::string> PartFolders(const std::vector<std::string>& paths) {
  std::vector<std::string> folders;
  // An empty list throws std::out_of_range here, so callers pass at least one path.
  const std::string first = std::filesystem::path(paths.at(0)).parent_path().string();
  for (size_t i = 1; i < paths.size(); ++i) {
    const std::string folder = std::filesystem::path(paths[i]).parent_path().string();
    // Folders are compared as text: "a" and "./a" count as two.
    if (folder != first && std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  return folders;
}
