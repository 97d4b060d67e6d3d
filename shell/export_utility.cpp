#include "shell/export_utility.h"

#include "qln/export_qln.h"
#include "resources/resource.h"
#include "shell/node_pick_mode.h"
#include "shell/plugin_entry.h"
#include "vue/export_vue.h"

namespace {

constexpr COLORREF kButtonHighlight = RGB(192, 255, 192);  // 0xC0FFC0, pale green
constexpr int kFrameLimit = 25000;
constexpr int kNthLimit = 50;

ICustButton* TakeCheckButton(HWND page, int id) {
  ICustButton* button = GetICustButton(GetDlgItem(page, id));
  if (button) {
    button->SetType(CBT_CHECK);
    button->SetHighlightColor(kButtonHighlight);
  }
  return button;
}

void SetUpSpinner(ISpinnerControl* spinner, int minValue, int maxValue, int value, int resetValue,
                  HWND edit) {
  if (!spinner) return;
  spinner->SetLimits(minValue, maxValue, FALSE);
  spinner->SetValue(value, FALSE);
  spinner->SetResetValue(resetValue);
  spinner->LinkToEdit(edit, EDITTYPE_INT);
}

void ReleaseButton(ICustButton** button) {
  if (*button) ReleaseICustButton(*button);
  *button = nullptr;
}

void ReleaseSpinner(ISpinnerControl** spinner) {
  if (*spinner) ReleaseISpinner(*spinner);
  *spinner = nullptr;
}

// The host ends any pick mode before it enters another, but by then the one pick mode object
// would already hold the new configuration: a VUE pick would lose its nodes (and leave them in
// the list for the next pick) and its button would stay checked. Ending the running pick first
// lets it finish as it was configured.
void EndRunningPick(Interface* ip) {
  if (theNodePickMode.active && ip) ip->ClearPickMode();
}

void StartVuePick() {
  Interface* ip = theExportUtility.host;
  if (!ip) return;
  EndRunningPick(ip);
  theNodePickMode.filter = &theGeomNodeFilter;
  theNodePickMode.multipleSelection = 1;
  theNodePickMode.collectPicks = 1;
  theNodePickMode.button = theExportUtility.vueButton;
  theNodePickMode.endOfPickingCallback = ExportVueCallback;
  theNodePickMode.perPickCallback = nullptr;
  ip->SetPickMode(&theNodePickMode);
}

void StartQlnPick() {
  Interface* ip = theExportUtility.host;
  if (!ip) return;
  EndRunningPick(ip);
  theNodePickMode.filter = &theGeomNodeFilter;
  theNodePickMode.multipleSelection = 0;
  theNodePickMode.button = theExportUtility.qlnButton;
  theNodePickMode.collectPicks = 0;
  theNodePickMode.perPickCallback = ExportQlnCallback;
  theNodePickMode.endOfPickingCallback = nullptr;
  ip->SetPickMode(&theNodePickMode);
}

void ReadSpinner(ISpinnerControl* spinner, int* field) {
  if (spinner) *field = spinner->GetIVal();
}

}  // namespace

void ExportUtility::BeginEditParams(Interface* ip, IUtil* iu) {
  utilityPanel = iu;
  host = ip;
  pageWindow = ip->AddRollupPage(libraryInstance, MAKEINTRESOURCE(IDD_PANEL), ExportPanelDlgProc,
                                 LoadResourceText(IDS_PARAMS), 0, 0);

  qlnButton = TakeCheckButton(pageWindow, IDC_EXPORT_QLN);
  vueButton = TakeCheckButton(pageWindow, IDC_EXPORT_VUE);

  startSpinner = GetISpinner(GetDlgItem(pageWindow, IDC_START_SPIN));
  endSpinner = GetISpinner(GetDlgItem(pageWindow, IDC_END_SPIN));
  nthSpinner = GetISpinner(GetDlgItem(pageWindow, IDC_NTH_SPIN));

  SetUpSpinner(startSpinner, 0, kFrameLimit, startFrame, 0, GetDlgItem(pageWindow, IDC_START_EDIT));
  SetUpSpinner(endSpinner, 0, kFrameLimit, endFrame, 0, GetDlgItem(pageWindow, IDC_END_EDIT));
  SetUpSpinner(nthSpinner, 1, kNthLimit, nthFrames, 1, GetDlgItem(pageWindow, IDC_NTH_EDIT));
}

void ExportUtility::EndEditParams(Interface* ip, IUtil* /*iu*/) {
  // A pick that outlived the page would uncheck buttons released below and export through a
  // cleared host field.
  EndRunningPick(ip);
  if (theNodePickMode.button == vueButton || theNodePickMode.button == qlnButton) {
    theNodePickMode.button = nullptr;
  }

  ReleaseButton(&vueButton);
  ReleaseButton(&qlnButton);
  // The spinners belong to the page that is removed below; keeping them would leave the
  // fields pointing at released controls.
  ReleaseSpinner(&startSpinner);
  ReleaseSpinner(&endSpinner);
  ReleaseSpinner(&nthSpinner);

  utilityPanel = nullptr;
  host = nullptr;

  ip->DeleteRollupPage(pageWindow);
  pageWindow = nullptr;
}

void ExportUtility::SelectionSetChanged(Interface* /*ip*/, IUtil* /*iu*/) {}

void ExportUtility::DeleteThis() {}

void ExportUtility::SetStartupParam(CStr /*param*/) {}

void ExportUtility::ExportQln(INode* root) { ::ExportQln(host, root); }

int ExportUtility::ValidateNodeMaterial(INode* node) { return ::ValidateNodeMaterial(node); }

void ExportUtility::ExportVue(Tab<INode*>* nodes) {
  ::ExportVue(host, nodes, startFrame, endFrame, nthFrames);
}

INT_PTR CALLBACK ExportPanelDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
    case WM_DESTROY:
      return TRUE;

    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_EXPORT_VUE:
          StartVuePick();
          break;
        case IDC_EXPORT_QLN:
          StartQlnPick();
          break;
        default:
          break;
      }
      return TRUE;

    case SPINNER_CHANGE:
      switch (LOWORD(wParam)) {
        case IDC_START_SPIN:
          ReadSpinner(theExportUtility.startSpinner, &theExportUtility.startFrame);
          break;
        case IDC_END_SPIN:
          ReadSpinner(theExportUtility.endSpinner, &theExportUtility.endFrame);
          break;
        case IDC_NTH_SPIN:
          ReadSpinner(theExportUtility.nthSpinner, &theExportUtility.nthFrames);
          break;
        default:
          break;
      }
      return TRUE;

    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      if (theExportUtility.host) {
        theExportUtility.host->RollupMouseMessage(hWnd, message, wParam, lParam);
      }
      return TRUE;

    default:
      return FALSE;
  }
}

void ExportQlnCallback(INode* node) { theExportUtility.ExportQln(node); }

void ExportVueCallback(Tab<INode*>* nodes) { theExportUtility.ExportVue(nodes); }
