#pragma once
// The utility object: its rollup page with the frame range and the two export buttons, and the
// two exports it carries.

#include "host/containers.h"
#include "host/interface.h"
#include "host/scene.h"
#include "host/windows_api.h"

// The one utility of the module (a static object; the host only borrows it).
class ExportUtility : public UtilityObj {
 public:
  // Adds the "Parameters" page from dialog 101 and sets up its buttons and spinners from the
  // frame range. ip and iu are kept until EndEditParams.
  void BeginEditParams(Interface* ip, IUtil* iu) override;
  // Ends a running pick mode of this utility, releases the page's controls and removes the page.
  void EndEditParams(Interface* ip, IUtil* iu) override;
  void SelectionSetChanged(Interface* ip, IUtil* iu) override;  // nothing
  void DeleteThis() override;                                   // nothing: the object is static
  void SetStartupParam(CStr param) override;                    // nothing

  // Writes root (non-null, borrowed) and every node below it to a QLN file; the host field
  // owns its message box.
  void ExportQln(INode* root);
  // 0 when node (non-null) may be exported, 1 for material IDs beyond its material, 2 for a
  // mesh without a material. Uses no state of the object.
  int ValidateNodeMaterial(INode* node);
  // Writes the frame range of nodes (null: nothing happens) to a VUE file.
  void ExportVue(Tab<INode*>* nodes);

  HWND pageWindow = nullptr;      // the open page; null while closed
  IUtil* utilityPanel = nullptr;  // borrowed from begin-edit to end-edit
  Interface* host = nullptr;      // borrowed from begin-edit to end-edit
  int startFrame = 0;
  int endFrame = 0;
  int nthFrames = 1;
  ISpinnerControl* startSpinner = nullptr;  // held from begin-edit to end-edit
  ISpinnerControl* endSpinner = nullptr;
  ISpinnerControl* nthSpinner = nullptr;
  ICustButton* vueButton = nullptr;  // held from begin-edit to end-edit
  ICustButton* qlnButton = nullptr;
};

// The page's dialog procedure; works on the static utility and pick mode objects. Answers TRUE
// for the messages it knows and FALSE for the others.
INT_PTR CALLBACK ExportPanelDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Per-pick callback of the QLN pick: ExportQln on the utility with node.
void ExportQlnCallback(INode* node);
// End-of-picking callback of the VUE pick: ExportVue on the utility with nodes.
void ExportVueCallback(Tab<INode*>* nodes);
