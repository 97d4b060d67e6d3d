#include "shell/plugin_entry.h"

#include "resources/resource.h"

HINSTANCE libraryInstance = nullptr;
int controlsReady = 0;

namespace {
char textBuffer[256];
}  // namespace

// The static objects, in the order they must be built; destroyed in reverse at unload (the
// pick mode frees its list's storage then).
ExportUtility theExportUtility;
NodePickMode theNodePickMode;
GeomNodeFilter theGeomNodeFilter;
ExportUtilityClassDesc theExportUtilityClassDesc;

const char* LoadResourceText(int id) {
  if (!libraryInstance) return nullptr;
  const int length =
      LoadStringA(libraryInstance, static_cast<UINT>(id), textBuffer, sizeof(textBuffer));
  return length > 0 ? textBuffer : nullptr;
}

int ExportUtilityClassDesc::IsPublic() { return 1; }

void* ExportUtilityClassDesc::Create(BOOL /*loading*/) {
  return static_cast<UtilityObj*>(&theExportUtility);
}

const char* ExportUtilityClassDesc::ClassName() { return LoadResourceText(IDS_CLASS_NAME); }

SClass_ID ExportUtilityClassDesc::SuperClassID() { return UTILITY_CLASS_ID; }

Class_ID ExportUtilityClassDesc::ClassID() { return EXPORT_UTILITY_CLASS_ID; }

const char* ExportUtilityClassDesc::Category() { return LoadResourceText(IDS_CATEGORY); }

const char* ExportUtilityClassDesc::InternalName() { return "Orvelle"; }

HINSTANCE ExportUtilityClassDesc::HInstance() { return libraryInstance; }

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD /*reason*/, LPVOID /*reserved*/) {
  // Every call, whatever the reason, stores the same handle; the controls are set up once.
  libraryInstance = instance;
  if (!controlsReady) {
    controlsReady = 1;
    InitCustomControls(libraryInstance);
    InitCommonControls();
  }
  return TRUE;
}

const char* LibDescription() { return LoadResourceText(IDS_LIBDESCRIPTION); }

int LibNumberClasses() { return 1; }

ClassDesc* LibClassDesc(int i) { return i == 0 ? &theExportUtilityClassDesc : nullptr; }

unsigned long LibVersion() { return ORVELLE_LIB_VERSION; }

}  // extern "C"
