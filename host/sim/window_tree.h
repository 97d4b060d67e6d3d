#pragma once
// Simulator internals: the window tree behind HWND. A window handle is the address of a Window;
// only handles of live windows are answered, so a stale or foreign handle finds nothing.

#include <memory>
#include <string>
#include <vector>

#include "host/windows_api.h"

class ICustButton;
class ISpinnerControl;

namespace sim {

class ButtonControl;
class SpinnerControl;

struct Window {
  std::string windowClass;
  std::string text;
  int controlId = -1;
  DWORD style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  Window* parent = nullptr;
  std::vector<std::unique_ptr<Window>> children;  // in creation order
  DLGPROC dlgProc = nullptr;                      // set on dialog windows (rollup pages)
  ButtonControl* button = nullptr;                // set on "CustButton" windows
  SpinnerControl* spinner = nullptr;              // set on "SpinnerControl" windows
};

// A new window, child of parent (null: a top-level window). Custom control classes get their
// control object. Answers the handle; the parent owns the window.
HWND CreateTreeWindow(HWND parent, const std::string& windowClass, const std::string& text,
                      int controlId, DWORD style, int x, int y, int cx, int cy);
// Destroys the window and everything below it; their handles stop being answered.
void DestroyTreeWindow(HWND window);
// The window of a live handle, or null.
Window* TreeWindow(HWND window);
inline HWND HandleOf(Window* window) { return reinterpret_cast<HWND>(window); }
// The nearest window at or above window that has a dialog procedure, or null.
Window* DialogOf(Window* window);

}  // namespace sim
