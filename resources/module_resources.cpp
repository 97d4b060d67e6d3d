// The module's resources where the platform has no resource section: the string table and the
// rollup page, from the same numbers and texts as the resource script.

#include "host/module_resources.h"

#include "resources/resource.h"

namespace {

constexpr DWORD kEditStyle = ORVELLE_WS_CHILD | ORVELLE_WS_VISIBLE | ORVELLE_WS_TABSTOP;
constexpr DWORD kSpinnerStyle = ORVELLE_WS_CHILD | ORVELLE_WS_VISIBLE;
constexpr DWORD kLabelStyle =
    ORVELLE_WS_CHILD | ORVELLE_WS_VISIBLE | ORVELLE_WS_GROUP | ORVELLE_SS_LEFT;
constexpr DWORD kGroupStyle = ORVELLE_WS_CHILD | ORVELLE_WS_VISIBLE | ORVELLE_BS_GROUPBOX;
constexpr DWORD kButtonStyle = ORVELLE_WS_CHILD | ORVELLE_WS_VISIBLE | ORVELLE_WS_TABSTOP;

const ModuleStringResource kStrings[] = {
    {IDS_LIBDESCRIPTION, IDS_LIBDESCRIPTION_TEXT},
    {IDS_CATEGORY, IDS_CATEGORY_TEXT},
    {IDS_CLASS_NAME, IDS_CLASS_NAME_TEXT},
    {IDS_PARAMS, IDS_PARAMS_TEXT},
};

// In template order, which is the tab order.
const ModuleDialogControl kPanelControls[] = {
    {IDC_START_EDIT, "CustEdit", "", 56, 56, 29, 10, kEditStyle},
    {IDC_START_SPIN, "SpinnerControl", "", 88, 56, 6, 10, kSpinnerStyle},
    {IDC_NTH_EDIT, "CustEdit", "", 56, 90, 29, 10, kEditStyle},
    {IDC_NTH_SPIN, "SpinnerControl", "", 88, 90, 6, 10, kSpinnerStyle},
    {IDC_END_EDIT, "CustEdit", "", 56, 73, 29, 10, kEditStyle},
    {IDC_END_SPIN, "SpinnerControl", "", 88, 73, 6, 10, kSpinnerStyle},
    {IDC_STATIC, "Static", IDC_START_LABEL_TEXT, 15, 58, 40, 8, kLabelStyle},
    {IDC_STATIC, "Static", IDC_END_LABEL_TEXT, 17, 75, 40, 8, kLabelStyle},
    {IDC_STATIC, "Static", IDC_NTH_LABEL_TEXT, 17, 91, 40, 8, kLabelStyle},
    {IDC_STATIC, "Button", IDC_VUE_GROUP_TEXT, 7, 50, 93, 85, kGroupStyle},
    {IDC_STATIC, "Button", IDC_QLN_GROUP_TEXT, 7, 7, 93, 36, kGroupStyle},
    {IDC_EXPORT_VUE, "CustButton", IDC_EXPORT_VUE_TEXT, 16, 110, 72, 14, kButtonStyle},
    {IDC_EXPORT_QLN, "CustButton", IDC_EXPORT_QLN_TEXT, 16, 21, 72, 14, kButtonStyle},
};

const ModuleDialogResource kDialogs[] = {
    {IDD_PANEL, 108, 146, IDD_PANEL_STYLE, IDD_PANEL_FONT_NAME, IDD_PANEL_FONT_SIZE, kPanelControls,
     static_cast<int>(sizeof(kPanelControls) / sizeof(kPanelControls[0]))},
};

}  // namespace

// The loader looks the table up by this name (kModuleResourcesSymbol).
extern "C" __attribute__((visibility("default"))) const ModuleResources ModuleResourceTable;
extern "C" const ModuleResources ModuleResourceTable = {
    kStrings, static_cast<int>(sizeof(kStrings) / sizeof(kStrings[0])), kDialogs,
    static_cast<int>(sizeof(kDialogs) / sizeof(kDialogs[0]))};
