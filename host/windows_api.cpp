// The Windows calls of the plug-in that are neither windows nor dialogs.

#include "host/windows_api.h"

#ifndef _WIN32

namespace sim {
void CountCommonControlsInit();
}

void InitCommonControls(void) { sim::CountCommonControlsInit(); }

BOOL IsCharAlphaA(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return TRUE;
  // The letters of Windows-1252 above ASCII.
  switch (c) {
    case 0x83:
    case 0x8A:
    case 0x8C:
    case 0x8E:
    case 0x9A:
    case 0x9C:
    case 0x9E:
    case 0x9F:
    case 0xAA:
    case 0xB5:
    case 0xBA:
      return TRUE;
    default:
      break;
  }
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || c >= 0xF8 ? TRUE : FALSE;
}

#endif
