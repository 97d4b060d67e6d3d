#include "qln/object_hierarchy.h"

#include "host/windows_api.h"
#include "paramfile/number_text.h"

Matrix3 ParentRelativeTransform(INode* node) {
  // The scene root's transform counts too: a top-level node is placed relative to it. Only the
  // scene root itself has no parent; its transform is then its own.
  INode* parent = node->GetParentNode();
  Matrix3 local = node->GetNodeTM(0);
  if (parent != nullptr) local = local * Inverse(parent->GetNodeTM(0));
  return local;
}

void FormatHierarchyLine(std::string& line, INode* node) {
  line.assign(node->GetName());
  INode* parent = node->GetParentNode();
  if (parent == nullptr || parent->IsRootNode()) {
    line += ",NONE";
  } else {
    line += ',';
    line += parent->GetName();
  }
  const Matrix3 local = ParentRelativeTransform(node);
  // Rows 1 and 2 exchanged, and within each row its second and third values.
  static const int kRowOrder[] = {0, 2, 1, 3};
  for (int row : kRowOrder) {
    const Point3& r = local.rows[row];
    for (float value : {r.x, r.z, r.y}) {
      line += ',';
      AppendFixed6(line, value);
    }
  }
  line += '\n';
}

void WriteObjectHierarchy(ParameterBlock& output, const std::vector<INode*>& nodeList) {
  output.StartDataBlock("Object Hierarchy");
  std::string line;
  for (INode* node : nodeList) {
    OutputDebugStringA("Writing node :");
    OutputDebugStringA(node->GetName());
    OutputDebugStringA("\n");
    FormatHierarchyLine(line, node);
    output.WriteDataLine(line);
  }
}
