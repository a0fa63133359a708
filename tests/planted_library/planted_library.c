/* A library planted under the name of a system DLL, beside the installer or in the current
   folder, as any web page can drop one into the Downloads folder. Every copy leaves a
   marker, <its file name>.loaded, in its own folder when a process loads it, so a test can
   tell that the copy was loaded instead of the system's own. It imports kernel32 alone and
   starts no C run time, so loading it drags in nothing else. */
#include <windows.h>

BOOL WINAPI PlantedLibraryMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  WCHAR marker[MAX_PATH + 8];
  const DWORD length = GetModuleFileNameW(instance, marker, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return TRUE;
  lstrcpyW(marker + length, L".loaded");
  HANDLE file = CreateFileW(marker, GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return TRUE;
}
