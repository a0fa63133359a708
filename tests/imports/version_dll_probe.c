/* Imports version.dll, a DLL of Windows' own but no KnownDLL: the installer's check must refuse it. */
#include <windows.h>
int main(void) { return GetFileVersionInfoSizeA("kernel32.dll", NULL) != 0 ? 0 : 1; }
