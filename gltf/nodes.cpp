// The node tree: one glTF node per hierarchy line, named and parented as there.

#include "gltf/gltf_build.h"
#include "paramfile/ascii_text.h"
#include "qlnfile/qln_axes.h"
#include "qlnfile/qln_roles.h"

// Turns each hierarchy line, in file order, into one node of a new scene, with its transform split
// into translation, rotation and scale, and links it under its parent or as a scene root.
// build.nodeOfQln must be empty on entry, since it is looked up by line index.
bool AddNodes(const QlnFile& qln, const GltfOptions& options, GltfBuild& build,
              std::string& error) {
  tinygltf::Scene& scene = build.model.scenes.emplace_back();
  const std::vector<int> parents = ParentIndices(qln.nodes);
  for (size_t k = 0; k < qln.nodes.size(); ++k) {
    const QlnNode& line = qln.nodes[k];
    const int index = static_cast<int>(build.model.nodes.size());
    tinygltf::Node& node = build.model.nodes.emplace_back();
    node.name = Utf8Text(line.name);
    float host[12];
    HostTransform(line.transform, host);
    double matrix[16];
    GltfMatrixFromHost(host, matrix);
    const Decomposition decomposed = SetNodeTransform(matrix, node);
    if (decomposed == Decomposition::kBeyondFloat) {
      error = FormatReadError(options.qlnPath, {line.line, "Object Hierarchy",
                                                "node " + Quoted(line.name) + ": its transform " +
                                                    kTransformBeyondFloat});
      // Nothing is rolled back: the new scene and the nodes so far, this one included, stay in
      // build.
      return false;
    }
    if (decomposed == Decomposition::kSheared) {
      build.warnings.push_back("node " + Quoted(line.name) +
                               ": its transform has shear, which translation, rotation and "
                               "scale cannot express; approximated");
    }
    if (parents[k] >= 0) {
      build.model.nodes[static_cast<size_t>(build.nodeOfQln[static_cast<size_t>(parents[k])])]
          .children.push_back(index);
    } else {
      scene.nodes.push_back(index);
    }
    build.nodeOfQln.push_back(index);
  }
  return true;
}
