// The node tree: one glTF node per hierarchy line, named and parented as there.

#include <unordered_map>

#include "gltf/gltf_build.h"
#include "paramfile/ascii_text.h"
#include "qlnfile/qln_axes.h"

void AddNodes(const QlnFile& qln, GltfBuild& build) {
  tinygltf::Scene& scene = build.model.scenes.emplace_back();
  // A parent is the nearest line above with its name: the file lists every node before its
  // children, and names may repeat.
  std::unordered_map<std::string, int> latest;
  for (size_t k = 0; k < qln.nodes.size(); ++k) {
    const QlnNode& line = qln.nodes[k];
    const int index = static_cast<int>(build.model.nodes.size());
    tinygltf::Node& node = build.model.nodes.emplace_back();
    node.name = Utf8Text(line.name);
    float host[12];
    HostTransform(line.transform, host);
    double matrix[16];
    GltfMatrixFromHost(host, matrix);
    if (!SetNodeTransform(matrix, node)) {
      build.warnings.push_back("node " + Quoted(line.name) +
                               ": its transform has shear, which translation, rotation and "
                               "scale cannot express; approximated");
    }
    auto parent = latest.find(line.parent);
    if (k > 0 && line.parent != "NONE" && parent != latest.end()) {
      build.model.nodes[static_cast<size_t>(parent->second)].children.push_back(index);
    } else {
      scene.nodes.push_back(index);
    }
    latest[line.name] = index;
    build.nodeOfQln.push_back(index);
  }
}
