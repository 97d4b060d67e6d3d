/*
 * Turns names and list positions into indices, with one forward pass over the hierarchy and one
 * over a surface's material list.
 */
#include "qlnfile/qln_roles.h"

#include <string>
#include <unordered_map>

std::vector<int> ParentIndices(const std::vector<QlnNode>& nodes) {
  std::vector<int> parents(nodes.size(), -1);
  std::unordered_map<std::string, int> latest;
  for (size_t n = 0; n < nodes.size(); ++n) {
    const auto parent = latest.find(nodes[n].parent);
    if (nodes[n].parent != "NONE" && parent != latest.end()) parents[n] = parent->second;
    // Entered after the lookup, so a node bearing its parent's name does not become its own
    // parent.
    latest[nodes[n].name] = static_cast<int>(n);
  }
  return parents;
}

SurfaceLayers LayersOfSurface(const std::vector<int32_t>& list,
                              const std::vector<QlnMaterial>& materials) {
  SurfaceLayers layers;
  for (int32_t index : list) {
    if (index < 0 || static_cast<size_t>(index) >= materials.size()) break;
    if (materials[static_cast<size_t>(index)].specularPower.has_value() && layers.specular < 0) {
      layers.specular = index;
    } else if (layers.diffuse < 0 && layers.specular < 0) {
      // With only 7 specular, the list 4, 7, 9 gives diffuse 4, specular 7, reflection 9; 7, 9
      // leaves diffuse at -1.
      layers.diffuse = index;
    } else if (layers.reflection < 0) {
      layers.reflection = index;
    }
  }
  return layers;
}
