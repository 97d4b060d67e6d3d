// A small plug-in module for the loader's tests: the entry point, the four exports, a resource
// table, and one utility whose page comes from that table. It reports what happens to it on the
// debugger output, which it shares with the test through the host library.
//
// TEST_MODULE_WITHOUT_VERSION leaves LibVersion out; TEST_MODULE_REFUSES makes the entry point
// refuse the attach.

#include "host/interface.h"
#include "host/module_resources.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

HINSTANCE gInstance = nullptr;

struct Reporter {
  ~Reporter() { OutputDebugStringA("module statics destroyed"); }
} gReporter;

INT_PTR PageProc(HWND, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) OutputDebugStringA("page init");
  if (message == WM_DESTROY) OutputDebugStringA("page destroy");
  return message == WM_INITDIALOG || message == WM_DESTROY;
}

class TestUtility : public UtilityObj {
 public:
  void BeginEditParams(Interface* ip, IUtil*) override {
    OutputDebugStringA("begin edit");
    page_ = ip->AddRollupPage(gInstance, MAKEINTRESOURCE(101), PageProc, "Page");
  }
  void EndEditParams(Interface* ip, IUtil*) override {
    OutputDebugStringA("end edit");
    ip->DeleteRollupPage(page_);
    page_ = nullptr;
  }
  void SelectionSetChanged(Interface*, IUtil*) override {}
  void DeleteThis() override {}
  void SetStartupParam(CStr) override {}

 private:
  HWND page_ = nullptr;
} gUtility;

class TestDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 1; }
  void* Create(BOOL) override { return &gUtility; }
  const char* ClassName() override { return "Test Utility"; }
  SClass_ID SuperClassID() override { return UTILITY_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x1234, 0x5678); }
  const char* Category() override { return "Tests"; }
} gDesc;

const ModuleStringResource kStrings[] = {
    {1, "Test Module"},
    {4, "Parameters"},
    {7, "A text longer than a small buffer"},
};

const ModuleDialogControl kControls[] = {
    {1000, "CustButton", "Press", 4, 4, 50, 14, 0x50010000},
};

const ModuleDialogResource kDialogs[] = {
    {101, 60, 30, 0x50000040, "MS Sans Serif", 8, kControls, 1},
};

}  // namespace

EXPORT const ModuleResources ModuleResourceTable = {kStrings, 3, kDialogs, 1};

EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  gInstance = instance;
  if (reason == DLL_PROCESS_ATTACH) OutputDebugStringA("attach");
  if (reason == DLL_PROCESS_DETACH) OutputDebugStringA("detach");
#ifdef TEST_MODULE_REFUSES
  return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
#else
  return TRUE;
#endif
}

EXPORT const char* LibDescription() { return "Test Module"; }
EXPORT int LibNumberClasses() { return 1; }
EXPORT ClassDesc* LibClassDesc(int i) { return i == 0 ? &gDesc : nullptr; }
#ifndef TEST_MODULE_WITHOUT_VERSION
EXPORT unsigned long LibVersion() { return 0x0BB80700; }
#endif
// The instance the entry point was given, for comparing with the loader's.
EXPORT HINSTANCE TestModuleInstance() { return gInstance; }
