// Control texts in UTF-8, the window's DPI and the clipboard.
#include "win32/dialog.h"

#include <cstring>
#include <vector>

#include "text/text.h"
#include "win32/library.h"
#include "win32/window_owners.h"

namespace win32 {

// Carries text between the program's UTF-8 and the wide window calls, and keeps a resizable dialog
// laid out. AnchoredLayout works in two steps: Record stores the client size and control
// rectangles as a baseline, and Apply offsets the controls from it, doing nothing while no places
// are recorded.
std::wstring WideText(std::string_view utf8) {
  const std::u16string text = addon::EncodeUtf16(addon::DecodeUtf8Replacing(utf8));
  return std::wstring(addon::Wide(text));
}

std::string Utf8Text(std::wstring_view wide) {
  return addon::EncodeUtf8(addon::Utf16(wide));
}

std::string ItemText(HWND dialog, int id) {
  const HWND item = GetDlgItem(dialog, id);
  // The extra element holds the terminating zero, so an empty text still gets a buffer of one.
  std::vector<wchar_t> text(static_cast<std::size_t>(GetWindowTextLengthW(item)) + 1);
  const int length = GetWindowTextW(item, text.data(), static_cast<int>(text.size()));
  return Utf8Text(std::wstring_view(text.data(), static_cast<std::size_t>(length)));
}

void SetItemText(HWND dialog, int id, std::string_view utf8) {
  SetDlgItemTextW(dialog, id, WideText(utf8).c_str());
}

unsigned WindowDpi(HWND window) {
  using GetDpiForWindowFn = UINT WINAPI(HWND);
  // Looked up on the first call and kept; when null, the screen's DPI below is used.
  static const auto get_dpi = LoadedLibraryFunction<GetDpiForWindowFn>(u"user32.dll", "GetDpiForWindow");
  if (get_dpi) return get_dpi(window);
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<unsigned>(dpi) : 96;
}

void AnchoredLayout::Record(HWND dialog, std::span<const Anchor> anchors) {
  dialog_ = dialog;
  // Only a view is kept, so the caller's anchor array must outlive later Apply calls.
  anchors_ = anchors;
  RECT client;
  GetClientRect(dialog, &client);
  client_ = {client.right, client.bottom};
  places_.clear();
  for (const Anchor& a : anchors) {
    RECT r;
    GetWindowRect(GetDlgItem(dialog, a.id), &r);
    // GetWindowRect gives screen coordinates; the rectangle is converted as two points, since
    // Apply places controls relative to the dialog.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    places_.push_back(r);
  }
}

void AnchoredLayout::Apply() const {
  if (places_.empty()) return;
  RECT client;
  GetClientRect(dialog_, &client);
  // Measured from the recorded size, so repeated calls don't accumulate. If the width grows from
  // 400 to 500, dx is 100: a control at 300..380 with only right set becomes 300..480, with left
  // too 400..480.
  const int dx = client.right - client_.x, dy = client.bottom - client_.y;
  HDWP moves = BeginDeferWindowPos(static_cast<int>(anchors_.size()));
  for (std::size_t i = 0; i < anchors_.size() && moves; ++i) {
    const Anchor& a = anchors_[i];
    RECT r = places_[i];
    r.left += a.left ? dx : 0;
    r.right += a.right ? dx : 0;
    r.top += a.top ? dy : 0;
    r.bottom += a.bottom ? dy : 0;
    // A failed call returns null, which ends the loop and skips EndDeferWindowPos.
    moves = DeferWindowPos(moves, GetDlgItem(dialog_, a.id), nullptr, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (moves) EndDeferWindowPos(moves);
  InvalidateRect(dialog_, nullptr, TRUE);
}

bool CopyToClipboard(HWND owner, std::wstring_view text) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  // Room for the terminating zero that CF_UNICODETEXT requires: three characters take 8 bytes.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  GlobalMemory memory(GlobalAlloc(GMEM_MOVEABLE, bytes));
  bool copied = false;
  if (void* locked = memory.valid() ? GlobalLock(memory.get()) : nullptr) {
    std::memcpy(locked, text.data(), text.size() * sizeof(wchar_t));
    static_cast<wchar_t*>(locked)[text.size()] = L'\0';
    GlobalUnlock(memory.get());
    // The clipboard owns the memory once SetClipboardData takes it.
    copied = SetClipboardData(CF_UNICODETEXT, memory.get()) != nullptr;
    if (copied) memory.Release();
  }
  CloseClipboard();
  return copied;
}

}  // namespace win32
