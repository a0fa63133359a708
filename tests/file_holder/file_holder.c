/* file_holder.exe PATH SHARING: a stand-in for another program that has a file open, as
 * the host has the files of an add-on it has loaded. Opens PATH for reading, shared for
 * reading alone ("read") or for everything ("all"), creates "held" in its current folder,
 * and keeps the file open until a file "release" appears there. Exit code 0 once released,
 * 2 for a wrong command line, 3 when PATH does not open, 4 after ten minutes without a
 * release (a test that hangs). */
#include <windows.h>

#include <string.h>

static int Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

int main(int argc, char** argv) {
  if (argc != 3 || (strcmp(argv[2], "read") != 0 && strcmp(argv[2], "all") != 0)) return 2;
  const DWORD sharing =
      strcmp(argv[2], "all") == 0 ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ;
  HANDLE file = CreateFileA(argv[1], GENERIC_READ, sharing, NULL, OPEN_EXISTING, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) return 3;
  HANDLE held = CreateFileA("held", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  CloseHandle(held);
  for (int waited_ms = 0; !Exists("release"); waited_ms += 20) {
    if (waited_ms >= 10 * 60 * 1000) return 4;
    Sleep(20);
  }
  CloseHandle(file);
  return 0;
}
