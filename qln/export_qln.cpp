#include "qln/export_qln.h"

#include <cstdio>
#include <string>

#include "host/windows_api.h"
#include "paramfile/output_file.h"
#include "paramfile/parameter_block.h"
#include "qln/material_check.h"
#include "qln/material_table.h"
#include "qln/node_list.h"
#include "qln/node_mesh.h"
#include "qln/object_hierarchy.h"
#include "qln/surface_blocks.h"
#include "qln/surface_build.h"
#include "qln/surface_geometry.h"
#include "qln/surface_grouping.h"
#include "qln/value_check.h"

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

}  // namespace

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
    MaterialCheckResult result = ValidateNodeMaterial(node);
    if (result != MATERIAL_OK) {
      ShowError(host, MaterialCheckMessage(node, result));
      return;
    }
  }

  if (std::string problem = FindUnwritableValue(nodeList); !problem.empty()) {
    ShowError(host, problem);
    return;
  }

  // The table comes before the file, so that the texture names it writes are checked too.
  ParameterBlock scratch;
  std::vector<ParameterBlock> materialTable;
  std::vector<SlotList> slotLists;
  BuildMaterialTable(nodeList, scratch, materialTable, slotLists);
  if (std::string problem = FindUnwritableName(nodeList, slotLists); !problem.empty()) {
    ShowError(host, problem);
    return;
  }

  // The file is written whole beside the target and replaces it only at the end.
  OutputFile out;
  if (!OpenOutputFile(path, &out)) {
    ShowError(host, "Unable to create file " + path);
    return;
  }
  std::FILE* file = out.stream;
  ParameterBlock output;
  output.OpenForOutput(file);

  WriteMaterialBlocks(output, materialTable);
  WriteObjectHierarchy(output, nodeList);

  std::vector<Surface> surfaces = GroupSurfaces(slotLists);
  WriteLodHeaders(output, static_cast<int>(surfaces.size()));
  // Taken flags carry over from surface to surface, so one list serves every surface and a
  // face goes to the first surface that accepts it.
  std::vector<NodeMesh> nodeMeshes = CollectNodeMeshes(nodeList);
  BuildAndWriteSurfaces(output, surfaces, nodeList, nodeMeshes);

  const bool failed = !CommitOutputFile(&out);
  scratch.Release();
  output.Release();
  if (failed) ShowError(host, "Unable to write file " + path);
}
