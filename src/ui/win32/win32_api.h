// The system's headers for the Win32 host. Included after every framework header:
// the framework defines constants of the same names (WM_COMMAND, TRUE, RGB...) in its
// own namespace, which the system's macros would otherwise rewrite. The system's
// names that would clash with the framework's member functions are taken back.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#undef MessageBox
#undef SendMessage
#undef PostMessage
#undef PeekMessage
#undef DispatchMessage
#undef GetWindowText
#undef SetWindowText
#undef DrawText
#undef LoadBitmap
#undef GetObject
#undef PropertySheet

namespace zentrel::ui::win32 {
// Inside the host a window handle is the system's (the framework's HWND is its CWnd*).
using HWND = ::HWND;
}  // namespace zentrel::ui::win32
