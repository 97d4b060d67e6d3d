#pragma once
// Simulator face: the host application, driven as a user drives the real one, and the loader
// that opens a plug-in module.

#include <memory>
#include <string>
#include <vector>

#include "host/host_export.h"
#include "host/interface.h"
#include "host/sim/scene.h"

namespace sim {

// A plug-in module opened at run time ("Orvelle.dlu"): loaded with its static objects built,
// its four exports and entry point found, its entry point called for the attach. Destruction
// first shuts down every HostApp that still holds the module's utility, pick mode or pages (as
// the host closes them before it unloads a plug-in), then calls the entry point for the detach
// and unloads it, destroying its static objects.
class HOST_API PluginModule {
 public:
  // Answers null with *error (nullable) set when the file cannot be loaded, lacks an export or
  // its entry point refuses the attach (the entry point then also gets the detach).
  static std::unique_ptr<PluginModule> Load(const std::string& path, std::string* error);
  ~PluginModule();

  HINSTANCE Instance() const { return instance_; }
  const char* LibDescription() { return libDescription_(); }
  int LibNumberClasses() { return libNumberClasses_(); }
  ClassDesc* LibClassDesc(int i) { return libClassDesc_(i); }
  unsigned long LibVersion() { return libVersion_(); }
  // Calls the entry point again, as the system does (a second attach, thread notifications).
  BOOL CallEntryPoint(DWORD reason) { return dllMain_(instance_, reason, nullptr); }

 private:
  PluginModule() = default;
  HINSTANCE instance_ = nullptr;
  DllMainProc dllMain_ = nullptr;
  LibDescriptionProc libDescription_ = nullptr;
  LibNumberClassesProc libNumberClasses_ = nullptr;
  LibClassDescProc libClassDesc_ = nullptr;
  LibVersionProc libVersion_ = nullptr;
};

// Times custom controls and common controls were registered, and the module of the last call.
HOST_API int CustomControlsInitCount();
HOST_API HINSTANCE CustomControlsInstance();
HOST_API int CommonControlsInitCount();

// Windows of the stand-in's window tree, for inspection.
HOST_API std::string WindowText(HWND window);
HOST_API std::string WindowClass(HWND window);
HOST_API int WindowControlId(HWND window);
HOST_API std::vector<HWND> WindowChildren(HWND window);

// A rollup page of the Utilities panel.
struct RollupPage {
  HWND window;
  HINSTANCE instance;
  std::string title;
  LPARAM param;
  DWORD flags;
};

// The host application: the host interface the plug-in calls, plus the operations of a user.
// It makes its scene (borrowed, nullable) the current scene. Each scene node has its own point
// in the viewport, where ClickNode clicks. Destruction shuts the host down (see ShutDown).
class HOST_API HostApp : public Interface {
 public:
  explicit HostApp(Scene* scene);
  ~HostApp() override;
  HostApp(const HostApp&) = delete;
  HostApp& operator=(const HostApp&) = delete;

  // Interface
  HWND GetMAXHWnd() override;
  HWND AddRollupPage(HINSTANCE instance, LPCSTR dlgTemplate, DLGPROC dlgProc, LPCSTR title,
                     LPARAM param = 0, DWORD flags = 0) override;
  void DeleteRollupPage(HWND page) override;
  void RollupMouseMessage(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) override;
  INode* PickNode(HWND hWnd, IPoint2 pt, PickNodeCallback* filter = nullptr) override;
  void SetPickMode(PickModeCallback* mode) override;
  void ClearPickMode() override;
  TimeValue GetTime() override { return time_; }

  // ---- What a user does ----
  // Opens the utility of the descriptor in the Utilities panel: closes one that is open, then
  // Create(FALSE) and BeginEditParams. Answers the utility, or null for a null descriptor, one
  // that is not of UTILITY_CLASS_ID or one that creates nothing.
  UtilityObj* OpenUtility(ClassDesc* descriptor);
  // Closes the open utility: EndEditParams, then DeleteThis.
  void CloseUtility();
  // The open rollup pages, in the order they were added.
  const std::vector<RollupPage>& RollupPages() const { return pages_; }
  // Presses a button of the last rollup page: a check button (CBT_CHECK) changes its state,
  // then the page gets WM_COMMAND with the control id.
  void PressButton(int controlId);
  // Types a value into a spinner's field of the last rollup page: clamped to its limits, then
  // SPINNER_CHANGE. Answers the value the spinner holds afterwards.
  int SetSpinner(int controlId, int value);
  // Right-clicks a spinner: back to its reset value, then SPINNER_CHANGE.
  int ResetSpinner(int controlId);
  // The value a spinner of the last rollup page shows, and its linked field's text.
  int SpinnerValue(int controlId);
  std::string SpinnerFieldText(int controlId);
  bool ButtonChecked(int controlId);
  // Moves the mouse over the node in the viewport and clicks while a pick mode runs: HitTest at
  // the node's point, and Pick where it answers nonzero. Answers true when Pick was called.
  bool ClickNode(INode* node);
  // Right-clicks the viewport while a pick mode runs.
  void RightClickViewport();
  // Mouse messages over the page (forwarded by the page to RollupMouseMessage).
  int RollupMouseMessageCount() const { return rollupMouseMessages_; }
  PickModeCallback* ActivePickMode() const { return pickMode_; }
  // Evaluation time of the host's time slider.
  void SetTime(TimeValue t) { time_ = t; }
  Scene* GetScene() { return scene_; }
  // The viewport window, where PickNode looks, and the point of a node in it (false for a node
  // that is not in the scene).
  HWND GetViewportWindow() const { return viewportWindow_; }
  bool NodeScreenPoint(INode* node, IPoint2* point);
  // Ends a running pick mode (ExitMode), closes the open utility (EndEditParams) and deletes the
  // pages that are left (WM_DESTROY), as the host does before it exits or unloads a plug-in.
  void ShutDown();
  // ShutDown when the utility, the pick mode or a page procedure lies in the address range of
  // the module whose base address is moduleBase (PluginModule's unloading).
  void ShutDownModule(const void* moduleBase);

 private:
  Scene* scene_;
  TimeValue time_ = 0;
  HWND mainWindow_ = nullptr;
  HWND viewportWindow_ = nullptr;
  std::vector<RollupPage> pages_;
  std::vector<DLGPROC> pageProcs_;
  PickModeCallback* pickMode_ = nullptr;
  ClassDesc* utilityDesc_ = nullptr;
  UtilityObj* utility_ = nullptr;
  int rollupMouseMessages_ = 0;
  struct Viewport;
  std::unique_ptr<Viewport> viewport_;
  struct UtilityPanel;
  std::unique_ptr<UtilityPanel> panel_;
  HWND rollupWindow_ = nullptr;
  int pickRun_ = 0;  // counts pick mode runs, so that each run ends once
  void EndPickMode();
  int PageIndex(HWND page) const;
};

}  // namespace sim
