// The host application: the Utilities panel with its rollup pages, the viewport with its pick
// modes, and the loader of plug-in modules.

#include "host/sim/host_app.h"

#include <algorithm>
#include <unordered_set>

#include "host/module_resources.h"
#include "host/sim/custom_controls.h"
#include "host/sim/window_tree.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace sim {

namespace {

// Window style bits the stand-in looks at.
constexpr DWORD kTabStop = 0x00010000;

// Nodes sit on a grid in the viewport, in depth-first scene order.
constexpr int kGridOrigin = 8;
constexpr int kGridSpacing = 4;
// The last column lies at x = 8 + 255 * 4 = 1028, still inside the viewport window's width of
// 1040.
constexpr int kGridColumns = 256;

// Every live HostApp is listed here, so that an unloading module can reach the hosts that still
// use its code. The local static is built on first use, whatever the order of static
// initialisation.
std::unordered_set<HostApp*>& LiveHosts() {
  static std::unordered_set<HostApp*> hosts;
  return hosts;
}

void* FindModuleSymbol(HINSTANCE instance, const char* name) {
  // On some platforms a null handle makes dlsym search the global scope, which could find another
  // module's symbol.
  if (instance == nullptr) return nullptr;
#ifdef _WIN32
  return reinterpret_cast<void*>(GetProcAddress(instance, name));
#else
  return dlsym(instance, name);
#endif
}

// Base address of the loaded object that holds address, or null.
const void* ModuleBaseOf(const void* address) {
  if (address == nullptr) return nullptr;
#ifdef _WIN32
  HMODULE module = nullptr;
  // The reference count stays unchanged, so asking about an address does not keep its module
  // loaded.
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCSTR>(address), &module)) {
    return nullptr;
  }
  return module;
#else
  Dl_info info;
  if (dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
#endif
}

// Turns a function pointer into a plain address, so that ModuleBaseOf can take procedures as well
// as objects.
template <class F>
const void* AddressOfFunction(F f) {
  return reinterpret_cast<const void*>(f);
}

}  // namespace

// ---- The viewport ----

struct HostApp::Viewport : public ViewExp {
  // Written by PickNode and cleared by ClickNode before each hit test. A mode's Pick thus sees the
  // node its own HitTest found, or null.
  INode* closestHit = nullptr;
  INode* GetClosestHit() override { return closestHit; }
};

// ---- The Utilities panel as the open utility sees it ----

struct HostApp::UtilityPanel : public IUtil {
  explicit UtilityPanel(HostApp* app) : host(app) {}
  void CloseUtility() override { host->CloseUtility(); }
  HostApp* host;
};

HostApp::HostApp(Scene* scene)
    : scene_(scene),
      viewport_(std::make_unique<Viewport>()),
      panel_(std::make_unique<UtilityPanel>(this)) {
  mainWindow_ = CreateTreeWindow(nullptr, "HostMainWindow", "Host", -1, 0, 0, 0, 1280, 1024);
  viewportWindow_ =
      CreateTreeWindow(mainWindow_, "Viewport", "Perspective", -1, 0, 0, 0, 1040, 1024);
  rollupWindow_ = CreateTreeWindow(mainWindow_, "Rollup", "Utilities", -1, 0, 1040, 0, 240, 1024);
  // GetTicksPerFrame reads the current scene, so it must be set before a plug-in asks. A null
  // scene leaves the current one as it was.
  if (scene_) SetCurrentScene(scene_);
  LiveHosts().insert(this);
}

// ShutDown runs callbacks and page procedures that may still use the windows, so the main window
// is destroyed last.
HostApp::~HostApp() {
  ShutDown();
  LiveHosts().erase(this);
  DestroyTreeWindow(mainWindow_);
}

HWND HostApp::GetMAXHWnd() { return mainWindow_; }

namespace {

// Searches the table the module exports. A named template, a module without a table and an unknown
// number all give null, which makes AddRollupPage fail before it creates a window.
const ModuleDialogResource* FindDialogTemplate(HINSTANCE instance, LPCSTR dlgTemplate) {
  // Templates are known by number only.
  if (!IS_INTRESOURCE(dlgTemplate)) return nullptr;
  const int id = LOWORD(dlgTemplate);
  const auto* table =
      static_cast<const ModuleResources*>(FindModuleSymbol(instance, kModuleResourcesSymbol));
  if (table == nullptr || table->dialogs == nullptr) return nullptr;
  for (int i = 0; i < table->dialogCount; ++i) {
    if (table->dialogs[i].id == id) return &table->dialogs[i];
  }
  return nullptr;
}

}  // namespace

// Builds a page below the lowest existing one: with pages ending at y = 60 and y = 100, the new
// page starts at 100. The page procedure runs once, for WM_INITDIALOG, before the call returns.
HWND HostApp::AddRollupPage(HINSTANCE instance, LPCSTR dlgTemplate, DLGPROC dlgProc, LPCSTR title,
                            LPARAM param, DWORD flags) {
  const ModuleDialogResource* dialog = FindDialogTemplate(instance, dlgTemplate);
  if (dialog == nullptr || dlgProc == nullptr) return nullptr;
  int top = 0;
  for (const RollupPage& p : pages_) {
    // The parentheses around std::max keep a max macro from the Windows headers from expanding.
    if (Window* w = TreeWindow(p.window)) top = (std::max)(top, w->y + w->cy);
  }
  HWND page = CreateTreeWindow(rollupWindow_, "#32770", title ? title : "", -1, dialog->style, 0,
                               top, dialog->cx, dialog->cy);
  if (page == nullptr) return nullptr;
  HWND focus = nullptr;
  for (int i = 0; i < dialog->controlCount && dialog->controls; ++i) {
    const ModuleDialogControl& c = dialog->controls[i];
    HWND control = CreateTreeWindow(page, c.windowClass ? c.windowClass : "", c.text ? c.text : "",
                                    c.id, c.style, c.x, c.y, c.cx, c.cy);
    // The first control with the tab-stop style becomes the focus control passed with
    // WM_INITDIALOG; without one it is null.
    if (focus == nullptr && (c.style & kTabStop)) focus = control;
  }
  TreeWindow(page)->dlgProc = dlgProc;
  // The page is listed before WM_INITDIALOG, so lookups made by the procedure already find it.
  // pages_ and pageProcs_ run in parallel: entry i of both describes the same page, and they must
  // grow and shrink together.
  pages_.push_back(RollupPage{page, instance, title ? title : "", param, flags});
  pageProcs_.push_back(dlgProc);
  dlgProc(page, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param);
  return page;
}

int HostApp::PageIndex(HWND page) const {
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i].window == page) return static_cast<int>(i);
  }
  return -1;
}

// The procedure gets WM_DESTROY while the page is still listed and its window still exists. A
// handle that is not a listed page is ignored.
void HostApp::DeleteRollupPage(HWND page) {
  const int index = PageIndex(page);
  if (index < 0) return;
  DLGPROC proc = pageProcs_[static_cast<std::size_t>(index)];
  proc(page, WM_DESTROY, 0, 0);
  // The procedure may have changed the panel; look the page up again.
  const int now = PageIndex(page);
  if (now >= 0) {
    pages_.erase(pages_.begin() + now);
    pageProcs_.erase(pageProcs_.begin() + now);
  }
  DestroyTreeWindow(page);
}

// The message is only counted; its arguments are not used.
void HostApp::RollupMouseMessage(HWND, UINT, WPARAM, LPARAM) { ++rollupMouseMessages_; }

// Gives the exact grid point that PickNode maps back to the node. Node 300 is in column 300 % 256
// = 44 and row 1, so its point is (8 + 44 * 4, 8 + 4) = (184, 12). A node outside the scene gives
// false and leaves the point untouched.
bool HostApp::NodeScreenPoint(INode* node, IPoint2* point) {
  if (scene_ == nullptr || node == nullptr) return false;
  const std::vector<Node*> nodes = scene_->AllNodes();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (static_cast<INode*>(nodes[i]) != node) continue;
    const int index = static_cast<int>(i);
    point->x = kGridOrigin + (index % kGridColumns) * kGridSpacing;
    point->y = kGridOrigin + (index / kGridColumns) * kGridSpacing;
    return true;
  }
  return false;
}

// Reverses NodeScreenPoint: (184, 12) gives dx = 176 and dy = 4, so column 44 and row 1, index
// 300. Only exact grid points hit; (185, 12) finds nothing.
INode* HostApp::PickNode(HWND hWnd, IPoint2 pt, PickNodeCallback* filter) {
  INode* found = nullptr;
  // Wide: a point near the int limits must not overflow.
  const long long dx = static_cast<long long>(pt.x) - kGridOrigin;
  const long long dy = static_cast<long long>(pt.y) - kGridOrigin;
  // The column limit matters: x = 1032 would be column 256 and would otherwise wrap to the first
  // node of the next row.
  if (hWnd == viewportWindow_ && scene_ != nullptr && dx >= 0 && dy >= 0 &&
      dx % kGridSpacing == 0 && dy % kGridSpacing == 0 && dx / kGridSpacing < kGridColumns) {
    const long long index = dy / kGridSpacing * kGridColumns + dx / kGridSpacing;
    const std::vector<Node*> nodes = scene_->AllNodes();
    if (index < static_cast<long long>(nodes.size()))
      found = nodes[static_cast<std::size_t>(index)];
  }
  // A node the filter refuses counts as a miss, and closestHit is cleared with it.
  if (found && filter && !filter->Filter(found)) found = nullptr;
  viewport_->closestHit = found;
  return found;
}

void HostApp::EndPickMode() {
  PickModeCallback* mode = pickMode_;
  // Cleared first: whatever ExitMode does, this run is over and cannot end twice.
  pickMode_ = nullptr;
  if (mode) mode->ExitMode(this);
}

// Ends the current mode before entering the new one; null only ends it. Entering the mode that is
// already active makes it exit and enter again.
void HostApp::SetPickMode(PickModeCallback* mode) {
  // A mode that the ending one's ExitMode entered ends too: the new mode replaces it.
  while (pickMode_ != nullptr) EndPickMode();
  if (mode == nullptr) return;
  pickMode_ = mode;
  // The run number tells apart two runs of the same callback object, which the pointer alone
  // cannot. ClickNode and RightClickViewport compare it after calling into the mode. It is raised
  // before EnterMode, so the new run is already in force there.
  ++pickRun_;
  mode->EnterMode(this);
}

void HostApp::ClearPickMode() { EndPickMode(); }

// Closes the open utility even when the new descriptor is then rejected, so a failed call leaves
// no utility open.
UtilityObj* HostApp::OpenUtility(ClassDesc* descriptor) {
  CloseUtility();
  // The super class is tested first because the cast below relies on Create giving a UtilityObj.
  if (descriptor == nullptr || descriptor->SuperClassID() != UTILITY_CLASS_ID) return nullptr;
  // A utility descriptor's object is a UtilityObj.
  auto* utility = static_cast<UtilityObj*>(descriptor->Create(FALSE));
  if (utility == nullptr) return nullptr;
  utilityDesc_ = descriptor;
  utility_ = utility;
  utility->BeginEditParams(this, panel_.get());
  return utility;
}

// The fields are cleared before EndEditParams, so a CloseUtility call made from inside it returns
// at once and DeleteThis runs only once. The local pointer keeps the object reachable for both
// calls.
void HostApp::CloseUtility() {
  UtilityObj* utility = utility_;
  if (utility == nullptr) return;
  utility_ = nullptr;
  utilityDesc_ = nullptr;
  utility->EndEditParams(this, panel_.get());
  utility->DeleteThis();
}

namespace {

// Looks only in the page added last; controls on earlier pages are not found.
Window* ControlOf(const std::vector<RollupPage>& pages, int controlId) {
  if (pages.empty()) return nullptr;
  return TreeWindow(GetDlgItem(pages.back().window, controlId));
}

}  // namespace

void HostApp::PressButton(int controlId) {
  Window* control = ControlOf(pages_, controlId);
  if (control == nullptr) return;
  // A check button changes state before WM_COMMAND goes out, so the dialog procedure already reads
  // the new state.
  if (control->button && control->button->GetType() == CBT_CHECK) {
    control->button->SetCheck(!control->button->IsChecked());
  }
  Window* dialog = DialogOf(control);
  if (dialog == nullptr) return;
  // The zero high word is the BN_CLICKED notification code.
  dialog->dlgProc(HandleOf(dialog), WM_COMMAND, MAKEWPARAM(controlId, 0),
                  reinterpret_cast<LPARAM>(HandleOf(control)));
}

// Acts as the user typing a value and returns what the spinner holds after the dialog was
// notified. With limits 0 to 100, 250 gives 100 unless the dialog procedure changes it. A missing
// spinner also gives 0, so 0 alone does not prove success.
int HostApp::SetSpinner(int controlId, int value) {
  Window* control = ControlOf(pages_, controlId);
  if (control == nullptr || control->spinner == nullptr) return 0;
  SpinnerControl* spinner = control->spinner;
  spinner->UserSetValue(value);
  return spinner->GetIVal();
}

int HostApp::ResetSpinner(int controlId) {
  Window* control = ControlOf(pages_, controlId);
  if (control == nullptr || control->spinner == nullptr) return 0;
  SpinnerControl* spinner = control->spinner;
  spinner->UserReset();
  return spinner->GetIVal();
}

int HostApp::SpinnerValue(int controlId) {
  Window* control = ControlOf(pages_, controlId);
  return control && control->spinner ? control->spinner->GetIVal() : 0;
}

// Reads the linked edit field, not the spinner's value, so it shows what a user would see.
std::string HostApp::SpinnerFieldText(int controlId) {
  Window* control = ControlOf(pages_, controlId);
  if (control == nullptr || control->spinner == nullptr) return std::string();
  return WindowText(control->spinner->LinkedEdit());
}

bool HostApp::ButtonChecked(int controlId) {
  Window* control = ControlOf(pages_, controlId);
  return control && control->button && control->button->IsChecked();
}

// Runs a whole click: the node's grid point goes to HitTest and, on a hit, to Pick. True means
// that Pick was called, whatever it answered.
bool HostApp::ClickNode(INode* node) {
  PickModeCallback* mode = pickMode_;
  IPoint2 point;
  if (mode == nullptr || !NodeScreenPoint(node, &point)) return false;
  const int run = pickRun_;
  viewport_->closestHit = nullptr;
  if (!mode->HitTest(this, viewportWindow_, viewport_.get(), point, 0)) return false;
  // HitTest may itself have ended or replaced the mode.
  if (pickMode_ != mode || pickRun_ != run) return false;
  const BOOL picked = mode->Pick(this, viewport_.get());
  // The mode ends after a successful pick unless it allows several. Pointer and run are compared
  // first, because Pick may have ended or replaced the mode; this must not end a newer run, nor
  // call AllowMultiSelect on a mode that is over.
  if (picked && pickMode_ == mode && pickRun_ == run && !mode->AllowMultiSelect()) EndPickMode();
  return true;
}

// A nonzero answer from RightClick ends the mode, but only if the same run is still active after
// the call.
void HostApp::RightClickViewport() {
  PickModeCallback* mode = pickMode_;
  if (mode == nullptr) return;
  const int run = pickRun_;
  if (mode->RightClick(this, viewport_.get()) && pickMode_ == mode && pickRun_ == run) {
    EndPickMode();
  }
}

// The pick mode ends first, while the utility still exists, then the utility closes and can remove
// its own pages. Pages it left behind are deleted last, newest first.
void HostApp::ShutDown() {
  EndPickMode();
  CloseUtility();
  while (!pages_.empty()) DeleteRollupPage(pages_.back().window);
}

// Shuts down the whole host when any tested part comes from the module. The descriptor and page
// procedures are tested too, since an object on the heap lies in no module and resolves to null.
// The null check above keeps such a result from matching.
void HostApp::ShutDownModule(const void* moduleBase) {
  if (moduleBase == nullptr) return;
  bool uses = ModuleBaseOf(pickMode_) == moduleBase || ModuleBaseOf(utility_) == moduleBase ||
              ModuleBaseOf(utilityDesc_) == moduleBase;
  for (DLGPROC proc : pageProcs_)
    uses = uses || ModuleBaseOf(AddressOfFunction(proc)) == moduleBase;
  if (uses) ShutDown();
}

// ---- The loader ----

namespace {

void CloseModule(HINSTANCE instance) {
#ifdef _WIN32
  FreeLibrary(instance);
#else
  dlclose(instance);
#endif
}

}  // namespace

// Returns a module only when all five exports exist and the entry point accepts the load. Each
// failure after loading unloads the module again and reports the path with a reason, if error is
// given.
std::unique_ptr<PluginModule> PluginModule::Load(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return std::unique_ptr<PluginModule>();
  };
#ifdef _WIN32
  HINSTANCE instance = LoadLibraryA(path.c_str());
  if (instance == nullptr) return fail("cannot be loaded");
#else
  // RTLD_NOW makes an unresolved symbol fail here and not at a later call. RTLD_LOCAL keeps the
  // exports out of global lookup, as each module uses the same names.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // Read once into a variable, because dlerror clears its message when read and a second call
    // would give null.
    const char* why = dlerror();
    return fail(why ? why : "cannot be loaded");
  }
  auto* instance = static_cast<HINSTANCE>(handle);
#endif
  struct Symbol {
    const char* name;
    void* address;
  };
  // The order is fixed: the indices 0 to 4 below pick the addresses from this array.
  Symbol symbols[] = {{"DllMain", nullptr},
                      {"LibDescription", nullptr},
                      {"LibNumberClasses", nullptr},
                      {"LibClassDesc", nullptr},
                      {"LibVersion", nullptr}};
  for (Symbol& s : symbols) {
    s.address = FindModuleSymbol(instance, s.name);
    if (s.address == nullptr) {
      CloseModule(instance);
      return fail(std::string("the module does not export ") + s.name);
    }
  }
  auto dllMain = reinterpret_cast<DllMainProc>(symbols[0].address);
  if (!dllMain(instance, DLL_PROCESS_ATTACH, nullptr)) {
    // As the system does when a module refuses to load: the entry point is told, and the
    // module is unloaded.
    dllMain(instance, DLL_PROCESS_DETACH, nullptr);
    CloseModule(instance);
    return fail("the module's entry point refused to load");
  }
  // The object is created only after the entry point accepted, so its destructor sends exactly one
  // matching detach.
  std::unique_ptr<PluginModule> module(new PluginModule);
  module->instance_ = instance;
  module->dllMain_ = dllMain;
  module->libDescription_ = reinterpret_cast<LibDescriptionProc>(symbols[1].address);
  module->libNumberClasses_ = reinterpret_cast<LibNumberClassesProc>(symbols[2].address);
  module->libClassDesc_ = reinterpret_cast<LibClassDescProc>(symbols[3].address);
  module->libVersion_ = reinterpret_cast<LibVersionProc>(symbols[4].address);
  return module;
}

// Hosts drop their callbacks into the module first, while its code is still mapped. Then the entry
// point is told to detach, and only then is the module unloaded.
PluginModule::~PluginModule() {
  if (instance_ == nullptr) return;
  // Copied: shutting a host down must not change the set being walked.
  const std::vector<HostApp*> hosts(LiveHosts().begin(), LiveHosts().end());
  // The entry point lies in the module's own image, so its address gives the base that the hosts
  // compare against.
  const void* base = ModuleBaseOf(AddressOfFunction(dllMain_));
  for (HostApp* host : hosts) host->ShutDownModule(base);
  dllMain_(instance_, DLL_PROCESS_DETACH, nullptr);
  CloseModule(instance_);
}

}  // namespace sim
