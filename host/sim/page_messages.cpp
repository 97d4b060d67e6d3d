/*
 * Hands a message directly to a page window's dialog procedure, answering FALSE when there is none
 * to call.
 */
#include "host/sim/page_messages.h"

#include "host/sim/window_tree.h"

namespace sim {

INT_PTR SendPageMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = TreeWindow(page);
  if (window == nullptr || window->dlgProc == nullptr) return FALSE;
  return window->dlgProc(page, message, wParam, lParam);
}

}  // namespace sim
