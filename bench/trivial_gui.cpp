// trivial_gui: what every installer run does besides installing, and nothing else: COM on,
// one message box (headless under Wine it returns at once), COM off. Linked like the
// installer, with the same Windows DLLs, so its time and peak memory under Wine are the
// installer's fixed costs, which the size of the add-on does not change.
#include "win32/com.h"
#include "win32/ui.h"

int main() {
  win32::ComInitialize();
  win32::ShowMessage("Nothing installed.", "Information");
  win32::ComUninitialize();
  return 0;
}
