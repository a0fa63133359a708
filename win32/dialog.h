// Helpers for the project's dialog windows (the packer's window): UTF-8 texts of controls
// and the window's DPI, over the wide API.
#pragma once

#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win32/windows_api.h"

namespace win32 {

// UTF-8 and the wide API's UTF-16; bytes that are no UTF-8 and an unpaired surrogate each
// become U+FFFD, the rest of the text kept.
std::wstring WideText(std::string_view utf8);
std::string Utf8Text(std::wstring_view wide);

// The dialog procedure of a class whose object is DialogBoxParamW's parameter: every
// message from WM_INITDIALOG on goes to its Handle(window, message, wParam, lParam). An
// action that throws is told in a message box captioned Window::kCaption, and the dialog
// goes on.
template <class Window>
INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(window, DWLP_USER, l);
  auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(window, DWLP_USER));
  if (!self) return FALSE;
  try {
    return self->Handle(window, message, w, l);
  } catch (const std::exception& e) {
    MessageBoxW(window, WideText(e.what()).c_str(), Window::kCaption, MB_OK | MB_ICONERROR);
    return TRUE;
  }
}

// GetDlgItemTextW / SetDlgItemTextW in UTF-8.
std::string ItemText(HWND dialog, int id);
void SetItemText(HWND dialog, int id, std::string_view utf8);

// The DPI the window is shown at: GetDpiForWindow where the system has it (Windows 10
// 1607 and later, looked up at run time), else the screen's.
unsigned WindowDpi(HWND window);

// How a control follows its dialog's size: which of its edges move with the dialog's right
// and bottom edges (the others stay where they are).
struct Anchor {
  int id;
  bool left, right, top, bottom;
};

// The controls' places for one client size, and their moves when the size changes.
class AnchoredLayout {
 public:
  // Takes the controls' places now; again after the dialog manager has scaled them for a
  // new DPI.
  void Record(HWND dialog, std::span<const Anchor> anchors);
  // Moves the controls for the dialog's client size now.
  void Apply() const;

 private:
  HWND dialog_ = nullptr;
  std::span<const Anchor> anchors_;
  POINT client_{};
  std::vector<RECT> places_;
};

// Puts `text` on the clipboard as Unicode text; false when the clipboard is busy.
bool CopyToClipboard(HWND owner, std::wstring_view text);

}  // namespace win32
