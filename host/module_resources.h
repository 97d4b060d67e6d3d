#pragma once
// Resources of a plug-in module where the platform has no resource section: the module exports
// one table under the name kModuleResourcesSymbol, and the host's loader, LoadStringA and
// AddRollupPage find the module's string table and dialog templates through it. On Windows the
// same texts and templates come from the resource script.

#include "host/windows_api.h"

struct ModuleStringResource {
  UINT id;
  const char* text;
};

struct ModuleDialogControl {
  int id;                   // -1 for a control without a number
  const char* windowClass;  // "CustEdit", "SpinnerControl", "CustButton", "Static", "Button"
  const char* text;
  int x, y, cx, cy;  // dialog units
  DWORD style;
};

struct ModuleDialogResource {
  int id;
  int cx, cy;  // dialog units
  DWORD style;
  const char* fontName;
  int fontSize;
  const ModuleDialogControl* controls;  // in template order, which is the tab order
  int controlCount;
};

struct ModuleResources {
  const ModuleStringResource* strings;
  int stringCount;
  const ModuleDialogResource* dialogs;
  int dialogCount;
};

#define kModuleResourcesSymbol "ModuleResourceTable"
