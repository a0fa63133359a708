// The functions of shell32, ole32, comdlg32 and comctl32 a window program calls, loaded at
// first use from the system folder. Imported at load time, those libraries would be
// resolved before the program's first line, with what they import in turn, through a
// search that starts beside the program: a program started from the Downloads folder would
// load any copy a web page dropped there. Loaded here, after win32::RestrictDllSearch and
// from System32 alone (Library::LoadFromSystem), they stay loaded to the end of the process.
// Each function is the system's own, of the same name and arguments; one that the system
// lacks throws std::runtime_error naming it.
#pragma once

#include "win32/windows_api.h"
#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

namespace win32::sys {

// shell32
LPWSTR* CommandLineToArgvW(LPCWSTR command_line, int* count);
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT chars);
void DragFinish(HDROP drop);
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder, INT show);
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, PWSTR* path);

// ole32
HRESULT CoInitializeEx(LPVOID reserved, DWORD model);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID id, LPUNKNOWN outer, DWORD context, REFIID interface_id, LPVOID* object);
void CoTaskMemFree(LPVOID memory);

// comdlg32
BOOL GetOpenFileNameW(LPOPENFILENAMEW dialog);
BOOL GetSaveFileNameW(LPOPENFILENAMEW dialog);

// comctl32 (version 6 where the program's manifest asks for it: the system resolves a
// library's plain name through the manifest before any folder)
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls);

}  // namespace win32::sys
