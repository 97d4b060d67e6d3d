#include "qln/export_qln.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "host/text_stream.h"
#include "host/windows_api.h"
#include "paramfile/parameter_block.h"
#include "qln/material_table.h"
#include "qln/node_mesh.h"
#include "qln/object_hierarchy.h"
#include "qln/surface_blocks.h"
#include "qln/surface_build.h"
#include "qln/surface_geometry.h"
#include "qln/surface_grouping.h"

namespace {

const char kErrorTitle[] = "QLN Export Error";

// Asks for the output path with the save dialog; false when the user cancels or it fails.
bool AskSavePath(std::string& path) {
  char file[256] = "";
  OPENFILENAMEA record = {};
  record.lStructSize = static_cast<DWORD>(OPENFILENAME_SIZE_VERSION_400A);
  record.hwndOwner = nullptr;
  record.hInstance = nullptr;
  record.lpstrFilter = "QLN Files \0*.QLN\0";
  record.lpstrCustomFilter = nullptr;
  record.nMaxCustFilter = 0;
  record.nFilterIndex = 1;
  record.lpstrFile = file;
  record.nMaxFile = sizeof(file);
  record.lpstrFileTitle = nullptr;
  record.nMaxFileTitle = 0;
  record.lpstrInitialDir = nullptr;
  record.lpstrTitle = "Save QLN File As...";
  record.Flags = 0;  // replacing an existing file asks nothing
  record.lpstrDefExt = "QLN";
  record.lCustData = 0;
  record.lpfnHook = nullptr;
  record.lpTemplateName = nullptr;
  if (!GetSaveFileNameA(&record)) return false;
  file[sizeof(file) - 1] = '\0';
  path = file;
  return true;
}

void ShowError(Interface* host, const std::string& text) {
  HWND owner = host != nullptr ? host->GetMAXHWnd() : nullptr;
  MessageBoxA(owner, text.c_str(), kErrorTitle, MB_OK);
}

// The message of a failed material check, the node's name whole.
std::string MaterialCheckMessage(INode* node, int result) {
  std::string name = node->GetName();
  if (result == 1) return "Object " + name + " has invalid Material IDS assigned to faces";
  return "Object " + name + " has no material applied";
}

unsigned char LowerAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// The sorted children of node, as one group.
void SortedChildren(INode* node, std::vector<INode*>& children) {
  children.clear();
  int count = node->NumberOfChildren();
  for (int i = 0; i < count; ++i) {
    INode* child = node->GetChildNode(i);
    if (child != nullptr) children.push_back(child);
  }
  std::sort(children.begin(), children.end(),
            [](INode* a, INode* b) { return CompareNodeNames(a, b) < 0; });
}

}  // namespace

int CompareNodeNames(INode* a, INode* b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a->GetName());
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b->GetName());
  for (;; ++p, ++q) {
    unsigned char c = LowerAscii(*p);
    unsigned char d = LowerAscii(*q);
    if (c != d || c == '\0') return static_cast<int>(c) - static_cast<int>(d);
  }
}

void CollectChildren(INode* node, std::vector<INode*>& nodeList) {
  // Each node appends its whole sorted group of children, then the nodes below each child
  // follow in turn. An explicit stack of groups keeps deep hierarchies off the call stack.
  struct Group {
    size_t next, end;  // positions in nodeList of the group's children not yet descended into
  };
  std::vector<INode*> children;
  std::vector<Group> stack;
  auto appendChildren = [&](INode* parent) {
    SortedChildren(parent, children);
    size_t start = nodeList.size();
    nodeList.insert(nodeList.end(), children.begin(), children.end());
    stack.push_back(Group{start, nodeList.size()});
  };
  appendChildren(node);
  while (!stack.empty()) {
    Group& top = stack.back();
    if (top.next == top.end) {
      stack.pop_back();
      continue;
    }
    INode* child = nodeList[top.next++];
    appendChildren(child);  // may move stack's storage: top is not used after this
  }
}

std::vector<INode*> BuildNodeList(INode* root) {
  std::vector<INode*> nodeList{root};
  CollectChildren(root, nodeList);
  return nodeList;
}

int ValidateNodeMaterial(INode* node) {
  Mesh* mesh = GetNodeTriMesh(node);
  if (mesh == nullptr) return 0;
  Mtl* material = node->GetMtl();
  if (material == nullptr) return 2;
  int count = material->NumSubMtls();
  if (count == 0) count = 1;
  int largest = 0;
  for (const Face& face : mesh->faces)
    largest = std::max(largest, static_cast<int>(face.getMatID()));
  return largest >= count ? 1 : 0;
}

void ExportQln(Interface* host, INode* root) {
  if (root == nullptr) return;
  std::string path;
  if (!AskSavePath(path)) return;
  OutputDebugStringA("Exporting ");
  OutputDebugStringA(path.c_str());
  OutputDebugStringA("\n");

  std::vector<INode*> nodeList = BuildNodeList(root);
  // Every node is checked before the file is created, so a refused scene leaves an existing
  // file as it was.
  for (INode* node : nodeList) {
    int result = ValidateNodeMaterial(node);
    if (result != 0) {
      ShowError(host, MaterialCheckMessage(node, result));
      return;
    }
  }

  std::FILE* file = OpenTextStream(path.c_str(), "w");
  if (file == nullptr) {
    ShowError(host, "Unable to create file " + path);
    return;
  }
  ParameterBlock output;
  output.OpenForOutput(file);
  ParameterBlock scratch;

  std::vector<ParameterBlock> materialTable;
  std::vector<SlotList> slotLists;
  BuildMaterialTable(nodeList, scratch, materialTable, slotLists);
  WriteMaterialBlocks(output, materialTable);
  WriteObjectHierarchy(output, nodeList);

  std::vector<Surface> surfaces = GroupSurfaces(slotLists);
  WriteLodHeaders(output, static_cast<int>(surfaces.size()));
  // Taken flags carry over from surface to surface, so one list serves every surface and a
  // face goes to the first surface that accepts it.
  std::vector<NodeMesh> nodeMeshes = CollectNodeMeshes(nodeList);
  BuildAndWriteSurfaces(output, surfaces, nodeList, nodeMeshes);

  bool failed = std::ferror(file) != 0;
  failed = (std::fclose(file) != 0) || failed;
  scratch.Release();
  output.Release();
  if (failed) ShowError(host, "Unable to write file " + path);
}
