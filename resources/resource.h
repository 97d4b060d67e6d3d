#pragma once
// Resource numbers and texts of the module, defined once: the Windows resource script and the
// Linux resource table (module_resources.cpp) both take them from here. Plain #defines only, so
// that the resource compilers can read this file too.

// String table.
#define IDS_LIBDESCRIPTION 1
#define IDS_CATEGORY 2
#define IDS_CLASS_NAME 3
#define IDS_PARAMS 4

#define IDS_LIBDESCRIPTION_TEXT "Veskaro Export Tools"
#define IDS_CATEGORY_TEXT "Veskaro"
#define IDS_CLASS_NAME_TEXT "Orvelle"
#define IDS_PARAMS_TEXT "Parameters"

// The rollup page and its controls.
#define IDD_PANEL 101
#define IDC_EXPORT_VUE 1003
#define IDC_EXPORT_QLN 1004
#define IDC_START_EDIT 1490
#define IDC_NTH_EDIT 1491
#define IDC_END_EDIT 1492
#define IDC_START_SPIN 1496
#define IDC_NTH_SPIN 1497
#define IDC_END_SPIN 1498
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// Texts of the page's controls.
#define IDD_PANEL_FONT_NAME "MS Sans Serif"
#define IDD_PANEL_FONT_SIZE 8
#define IDC_START_LABEL_TEXT "Start Frame"
#define IDC_END_LABEL_TEXT "End Frame"
#define IDC_NTH_LABEL_TEXT "Nth Frames"
#define IDC_VUE_GROUP_TEXT "Vue File Export"
#define IDC_QLN_GROUP_TEXT "Quillane Export"
#define IDC_EXPORT_VUE_TEXT "Export VUE"
#define IDC_EXPORT_QLN_TEXT "Export QLN"

// Window styles of the page and its controls, as the platform numbers them.
#define ORVELLE_WS_CHILD 0x40000000L
#define ORVELLE_WS_VISIBLE 0x10000000L
#define ORVELLE_WS_GROUP 0x00020000L
#define ORVELLE_WS_TABSTOP 0x00010000L
#define ORVELLE_DS_SETFONT 0x00000040L
#define ORVELLE_SS_LEFT 0x00000000L
#define ORVELLE_BS_GROUPBOX 0x00000007L
// Child, visible, font given: 0x50000040.
#define IDD_PANEL_STYLE (ORVELLE_WS_CHILD | ORVELLE_WS_VISIBLE | ORVELLE_DS_SETFONT)

// Version record.
#define ORVELLE_VERSION_NUMBERS 3, 0, 0, 0
#define ORVELLE_VERSION_TEXT "3.0.0.0"
#define ORVELLE_COMMENTS_TEXT "TECH: "
#define ORVELLE_INTERNAL_NAME_TEXT "Orvelle"
#define ORVELLE_ORIGINAL_FILENAME_TEXT "Orvelle.dlu"
#define ORVELLE_PRODUCT_NAME_TEXT "3D Studio MAX"
