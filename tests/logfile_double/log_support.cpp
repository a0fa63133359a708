// LogSupport.dll: a library of the host's own that its log library may import, for the
// DLL search tests. Every copy leaves a marker, LogSupport.loaded, in its own folder when
// a process loads it, so a test can tell which copy Windows picked.
#include <windows.h>

#include <string>

extern "C" __declspec(dllexport) int LogSupportVersion() { return 1; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  char path[MAX_PATH] = {};
  std::string marker(path, GetModuleFileNameA(instance, path, MAX_PATH));
  marker.erase(marker.find_last_of('\\') + 1);
  marker += "LogSupport.loaded";
  HANDLE file = CreateFileA(marker.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(file, "loaded\n", 7, &written, nullptr);
    CloseHandle(file);
  }
  return TRUE;
}
