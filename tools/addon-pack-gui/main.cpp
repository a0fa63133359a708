// addon-pack-gui.exe: the packer's window for add-on authors who do not use a console.
// A GUI program (wWinMain, -mwindows): it never opens a console, and shows its errors in
// the window or in a message box.
#include <exception>
#include <string>

#include "tools/addon-pack-gui/pack_window.h"
#include "win32/dialog.h"
#include "win32/dll_search.h"
#include "win32/system_dlls.h"
#include "win32/window_owners.h"

namespace {

// The add-on folder or installer named on the command line, or nothing.
std::string GivenArgument() {
  int count = 0;
  LPWSTR* argv = win32::sys::CommandLineToArgvW(GetCommandLineW(), &count);
  const win32::LocalMemory owned(argv);
  return argv && count > 1 ? win32::Utf8Text(argv[1]) : "";
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Before any library is loaded (shell32 for the command line, system_dlls.h): none of
  // them, nor what they import, may come from beside the program or the current folder.
  win32::RestrictDllSearch();
  try {
    return addon::gui::RunPackWindow(GivenArgument());
  } catch (const std::exception& e) {
    MessageBoxW(nullptr, win32::WideText(e.what()).c_str(), L"Orvalin add-on packer", MB_OK | MB_ICONERROR);
    return 1;
  }
}
