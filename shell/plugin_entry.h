#pragma once
// The module's entry point, its four exports, the string loader, the class descriptor and the
// static objects that live as long as the module is loaded.

#include "host/interface.h"
#include "host/windows_api.h"
#include "shell/export_utility.h"
#include "shell/node_pick_mode.h"

// Exported by name: through the export definitions on Windows, by visibility elsewhere.
#ifdef _WIN32
#define PLUGIN_EXPORT
#else
#define PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

// The class identity registered with the host.
inline constexpr Class_ID EXPORT_UTILITY_CLASS_ID(0x3FBAED09, 0x456D6A9F);
// Host release 3000, interface number 7, revision 0.
inline constexpr unsigned long ORVELLE_LIB_VERSION = (3000ul << 16) | (7ul << 8) | 0ul;

// The descriptor of the one utility class. Create answers the static utility object; every
// operation not declared here answers as the host's ClassDesc2 does.
class ExportUtilityClassDesc : public ClassDesc2 {
 public:
  int IsPublic() override;              // 1
  void* Create(BOOL loading) override;  // the static ExportUtility, as a UtilityObj
  const char* ClassName() override;     // string 3 in the shared text buffer, or null
  SClass_ID SuperClassID() override;    // UTILITY_CLASS_ID
  Class_ID ClassID() override;          // EXPORT_UTILITY_CLASS_ID
  const char* Category() override;      // string 2 in the shared text buffer, or null
  const char* InternalName() override;  // "Orvelle", fixed
  HINSTANCE HInstance() override;       // the library instance handle
};

// The module handle given to the entry point; null until it has run.
extern HINSTANCE libraryInstance;
// 0 until the entry point has registered the custom and common controls, then 1.
extern int controlsReady;

// Loads string-table entry id into the one shared 256-character buffer (longer texts are cut)
// and answers the buffer, which the next call overwrites. Null when the instance handle is not
// known yet or the entry does not exist.
const char* LoadResourceText(int id);

// The static objects, built in this order at load and destroyed in reverse at unload.
extern ExportUtility theExportUtility;
extern NodePickMode theNodePickMode;
extern GeomNodeFilter theGeomNodeFilter;
extern ExportUtilityClassDesc theExportUtilityClassDesc;

extern "C" {
// Stores the module handle on every call; registers the controls on the first only. TRUE.
PLUGIN_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
// String 1 through LoadResourceText (the shared buffer), or null.
PLUGIN_EXPORT const char* LibDescription();
// 1.
PLUGIN_EXPORT int LibNumberClasses();
// The descriptor for 0; null for any other index.
PLUGIN_EXPORT ClassDesc* LibClassDesc(int i);
// ORVELLE_LIB_VERSION, 196609792.
PLUGIN_EXPORT unsigned long LibVersion();
}
