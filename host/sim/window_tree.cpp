// The window tree behind HWND, and the Windows calls that read it.

#include "host/sim/window_tree.h"

#include <cstring>
#include <unordered_set>

#include "host/module_resources.h"
#include "host/sim/custom_controls.h"
#include "host/sim/host_app.h"  // the window inspection calls

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace sim {

namespace {

// Every handle passes through this set: CreateTreeWindow adds a window's address, Forget takes it
// out, and TreeWindow answers only addresses found here. The set owns nothing; the windows belong
// to their parent's children or to TopLevelWindows.
std::unordered_set<const Window*>& LiveWindows() {
  static std::unordered_set<const Window*> live;
  return live;
}

// Control objects outlive their windows: the plug-in may keep interface pointers after its
// page is gone (it never calls them then, but must not hold freed memory either).
std::vector<std::unique_ptr<ICustButton>>& RetiredButtons() {
  static std::vector<std::unique_ptr<ICustButton>> retired;
  return retired;
}
std::vector<std::unique_ptr<ISpinnerControl>>& RetiredSpinners() {
  static std::vector<std::unique_ptr<ISpinnerControl>> retired;
  return retired;
}

std::vector<std::unique_ptr<Window>>& TopLevelWindows() {
  static std::vector<std::unique_ptr<Window>> top;
  return top;
}

// Unregisters a whole subtree, children first, but frees no window: the caller still has to erase
// the owning pointer. A control object moves to its retired list, since it was built with a
// pointer to a window that is about to go.
void Forget(Window* window) {
  for (auto& child : window->children) Forget(child.get());
  LiveWindows().erase(window);
  if (window->button) {
    window->button->Detach();
    RetiredButtons().emplace_back(window->button);
    window->button = nullptr;
  }
  if (window->spinner) {
    window->spinner->Detach();
    RetiredSpinners().emplace_back(window->spinner);
    window->spinner = nullptr;
  }
}

}  // namespace

HWND CreateTreeWindow(HWND parent, const std::string& windowClass, const std::string& text,
                      int controlId, DWORD style, int x, int y, int cx, int cy) {
  Window* owner = nullptr;
  if (parent != nullptr) {
    owner = TreeWindow(parent);
    // A parent that is given but not live fails the call; it does not fall back to a top-level
    // window.
    if (owner == nullptr) return nullptr;
  }
  auto window = std::make_unique<Window>();
  window->windowClass = windowClass;
  window->text = text;
  window->controlId = controlId;
  window->style = style;
  window->x = x;
  window->y = y;
  window->cx = cx;
  window->cy = cy;
  window->parent = owner;
  if (windowClass == "CustButton") window->button = new ButtonControl(window.get());
  if (windowClass == "SpinnerControl") window->spinner = new SpinnerControl(window.get());
  // Taken before the move below empties the unique_ptr. The window itself stays at this address
  // when the owning vector grows, so the handle keeps its value.
  Window* raw = window.get();
  LiveWindows().insert(raw);
  if (owner) {
    owner->children.push_back(std::move(window));
  } else {
    TopLevelWindows().push_back(std::move(window));
  }
  return HandleOf(raw);
}

void DestroyTreeWindow(HWND handle) {
  Window* window = TreeWindow(handle);
  if (window == nullptr) return;
  // Must come before the erase, which frees the window and everything below it that Forget walks.
  Forget(window);
  auto& siblings = window->parent ? window->parent->children : TopLevelWindows();
  for (auto it = siblings.begin(); it != siblings.end(); ++it) {
    if (it->get() == window) {
      siblings.erase(it);
      break;
    }
  }
}

Window* TreeWindow(HWND handle) {
  auto* window = reinterpret_cast<Window*>(handle);
  // The pointer is only compared as an address here, so a stale or null handle is not
  // dereferenced.
  return LiveWindows().count(window) ? window : nullptr;
}

Window* DialogOf(Window* window) {
  for (Window* w = window; w != nullptr; w = w->parent) {
    if (w->dlgProc) return w;
  }
  return nullptr;
}

std::string WindowText(HWND window) {
  const Window* w = TreeWindow(window);
  return w ? w->text : std::string();
}

std::string WindowClass(HWND window) {
  const Window* w = TreeWindow(window);
  return w ? w->windowClass : std::string();
}

int WindowControlId(HWND window) {
  const Window* w = TreeWindow(window);
  // -1 is also the default id of a window, so it does not prove that the handle is dead.
  return w ? w->controlId : -1;
}

std::vector<HWND> WindowChildren(HWND window) {
  std::vector<HWND> out;
  if (Window* w = TreeWindow(window)) {
    for (auto& child : w->children) out.push_back(HandleOf(child.get()));
  }
  return out;
}

}  // namespace sim

#ifndef _WIN32

HWND GetDlgItem(HWND dialog, int id) {
  sim::Window* w = sim::TreeWindow(dialog);
  if (w == nullptr) return nullptr;
  // Looks at direct children only; with duplicate ids the one created first wins.
  for (auto& child : w->children) {
    if (child->controlId == id) return sim::HandleOf(child.get());
  }
  return nullptr;
}

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // Emptied before the lookup, so that each later return of 0 leaves an empty string in the
  // buffer.
  buffer[0] = '\0';
  if (instance == nullptr) return 0;
  // The instance is the loader's handle of the module; its table is found by name.
  const auto* table = static_cast<const ModuleResources*>(dlsym(instance, kModuleResourcesSymbol));
  if (table == nullptr || table->strings == nullptr) return 0;
  for (int i = 0; i < table->stringCount; ++i) {
    const ModuleStringResource& entry = table->strings[i];
    if (entry.id != id || entry.text == nullptr) continue;
    const std::size_t length = std::strlen(entry.text);
    // One byte is kept for the terminator: with size 5, a text of 6 characters is cut to 4, and 4
    // is returned. With size 1 nothing but the terminator fits, and the answer is 0, as for an id
    // that is not found.
    const std::size_t copied =
        length < static_cast<std::size_t>(size - 1) ? length : static_cast<std::size_t>(size - 1);
    std::memcpy(buffer, entry.text, copied);
    buffer[copied] = '\0';
    return static_cast<int>(copied);
  }
  return 0;
}

#endif
