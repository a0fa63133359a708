/* Imports shell32.dll, a KnownDLL whose own imports are not all KnownDLLs: the installer's
   load-time check must refuse it. */
#include <windows.h>
#include <shlobj.h>
int main(void) {
  char path[MAX_PATH];
  return SHGetFolderPathA(NULL, CSIDL_PERSONAL, NULL, 0, path) == S_OK ? 0 : 1;
}
