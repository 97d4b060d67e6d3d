#pragma once
// Simulator face: a message delivered to a rollup page's dialog procedure, as the window system
// delivers the messages that no user operation of HostApp covers (mouse moves over the page,
// messages the page does not know).

#include "host/host_export.h"
#include "host/windows_api.h"

namespace sim {

// Calls the dialog procedure of page (a live page window from AddRollupPage) with the message
// and answers its answer; answers 0 (FALSE) when page is not a live page.
HOST_API INT_PTR SendPageMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace sim
