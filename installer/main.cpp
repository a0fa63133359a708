// Addons_install.exe: the program entry. It reads no command line and has no window.
#include <exception>

#include "installer/run_installer.h"
#include "win32/com.h"
#include "win32/dll_search.h"
#include "win32/registry.h"
#include "win32/ui.h"

int main() {
  win32::RestrictDllSearch();
  try {
    win32::ComInitialize();
    addon::RunInstaller();
    win32::ComUninitialize();
    return 0;
  } catch (const win32::RegistryError& e) {
    // Last-chance handling: the rest of the run, COM's release included, is skipped.
    win32::ShowLastChanceError(win32::kRegistryErrorClassName, e.what(), e.raised_at());
  } catch (const std::exception& e) {
    win32::ShowLastChanceError("Exception", e.what(), nullptr);
  }
  return 1;
}
