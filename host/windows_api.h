#pragma once
// The Windows calls and types the plug-in uses. On Windows they are the platform's own; elsewhere
// the host stand-in supplies them with the same names, layouts and answers, so the plug-in's code
// is the same on both platforms.

#include "host/host_export.h"

#ifdef _WIN32
// The platform's min and max macros would replace std::min and std::max in every includer.
#ifndef NOMINMAX
#define NOMINMAX
#endif
// <windows.h> first: the other two need its types.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
// clang-format on
#else
#include <cstddef>
#include <cstdint>

typedef int BOOL;
typedef unsigned int UINT;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef int32_t LONG;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t INT_PTR;
typedef intptr_t LRESULT;
typedef void* LPVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef uint32_t COLORREF;

struct HWND__;
typedef HWND__* HWND;  // a window of the stand-in's window tree; null for none
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;  // a loaded module (the stand-in's loader handle)
typedef HINSTANCE HMODULE;
struct HCURSOR__;
typedef HCURSOR__* HCURSOR;

#define TRUE 1
#define FALSE 0
#define WINAPI
#define CALLBACK
#define APIENTRY

#define LOWORD(l) ((WORD)(((uintptr_t)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((uintptr_t)(l)) >> 16) & 0xffff))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)(((WORD)(l)) | (((DWORD)(WORD)(h)) << 16)))
#define MAKEINTRESOURCEA(i) ((LPSTR)((uintptr_t)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define IS_INTRESOURCE(r) ((((uintptr_t)(r)) >> 16) == 0)
#define RGB(r, g, b) \
  ((COLORREF)(((uint8_t)(r)) | (((uint32_t)(uint8_t)(g)) << 8) | (((uint32_t)(uint8_t)(b)) << 16)))

typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// Window messages the plug-in's dialog procedure knows.
#define WM_DESTROY 0x0002
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_USER 0x0400

// Entry-point reasons.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// Message box flags and answers.
#define MB_OK 0x00000000u
#define IDOK 1

// File move flags.
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

// Save dialog parameter record, laid out as the platform's.
typedef uintptr_t (*LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  // The later extension; not part of the short form.
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
typedef OPENFILENAMEA* LPOPENFILENAMEA;
// The short form of the record, without the extension fields (76 bytes on 32-bit Windows).
#define OPENFILENAME_SIZE_VERSION_400A (offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(LPCSTR))

extern "C" {
// Debugger output: every text is kept, in order, by the stand-in (see host/sim/debug_output.h).
HOST_API void OutputDebugStringA(LPCSTR text);
// Modal message box: recorded by the stand-in and answered IDOK.
HOST_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR title, UINT flags);
// Save-file dialog: answered by whoever drives the host (a path, or a cancel that answers 0).
HOST_API BOOL GetSaveFileNameA(LPOPENFILENAMEA record);
// Loads string-table entry id of a module into buffer (at most size - 1 characters and a NUL);
// answers the number of characters copied, 0 when the entry does not exist.
HOST_API int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
// The child of a dialog window with the given control id, or null.
HOST_API HWND GetDlgItem(HWND dialog, int id);
HOST_API void InitCommonControls(void);
// Letter test of the active single-byte code page (the stand-in's: Windows-1252).
HOST_API BOOL IsCharAlphaA(char ch);
// Renames the file existing to newName in one step. With MOVEFILE_REPLACE_EXISTING a file at
// newName is replaced (readers see the old file or the new one, never a mix); without it the
// call fails when newName exists. MOVEFILE_WRITE_THROUGH returns once the rename is on disk.
// Answers nonzero when done.
HOST_API BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags);
}
#endif
