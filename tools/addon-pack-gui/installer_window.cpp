// The installer window: a dialog from pack_window.rc whose text is the packer's own list,
// verify and extract output (installer_view.h).
#include "tools/addon-pack-gui/installer_window.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>

#include "package/code_page.h"
#include "tools/addon-pack-gui/installer_view.h"
#include "tools/addon-pack-gui/pack_form.h"
#include "tools/addon-pack-gui/pickers.h"
#include "tools/addon-pack-gui/resource.h"
#include "win32/dialog.h"

namespace addon::gui {
namespace {

constexpr win32::Anchor kAnchors[] = {
    {IDC_INSTALLER_FILE, false, true, false, false}, {IDC_INSTALLER_TEXT, false, true, false, true},
    {IDC_VERIFY, false, false, true, true},          {IDC_EXTRACT, false, false, true, true},
    {IDCANCEL, true, true, true, true},
};

// The names in the system's ANSI code page, as the host reads them, when it is one a
// package can be written in.
std::optional<unsigned> SystemCodePage() {
  const unsigned code_page = GetACP();
  return IsAnsiCodePage(code_page) ? std::optional<unsigned>(code_page) : std::nullopt;
}

// An edit control breaks lines at "\r\n" only.
std::string EditText(const std::string& text) {
  std::string edit;
  for (const char c : text) {
    if (c == '\n') edit += '\r';
    edit += c;
  }
  return edit;
}

class InstallerWindow {
 public:
  explicit InstallerWindow(std::string installer) : installer_(std::move(installer)) {}
  ~InstallerWindow() {
    if (font_) DeleteObject(font_);
  }

  void Run(HWND owner) {
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_INSTALLER), owner,
                    &win32::DialogProc<InstallerWindow>, reinterpret_cast<LPARAM>(this));
  }

  static constexpr wchar_t kCaption[] = L"Add-on installer";

  INT_PTR Handle(HWND window, UINT message, WPARAM w, LPARAM) {
    switch (message) {
      case WM_INITDIALOG:
        window_ = window;
        Initialize();
        return TRUE;
      case WM_SIZE:
        layout_.Apply();
        return TRUE;
      case WM_COMMAND:
        switch (LOWORD(w)) {
          case IDCANCEL: EndDialog(window_, 0); return TRUE;
          case IDC_VERIFY: Run(InstallerAction::kVerify, ""); return TRUE;
          case IDC_EXTRACT:
            if (const auto folder = PickFolder(window_, L"Extract into")) Run(InstallerAction::kExtract, *folder);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
  }

 private:
  void Initialize() {
    win32::SetItemText(window_, IDC_INSTALLER_FILE, installer_);
    UseFixedFont();
    layout_.Record(window_, kAnchors);
    Run(InstallerAction::kList, "");
  }

  // The listing's columns line up in a fixed-pitch font of the dialog font's size.
  void UseFixedFont() {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window_, WM_GETFONT, 0, 0)), sizeof font, &font);
    font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), L'\0');
    wcscpy(font.lfFaceName, L"Courier New");
    font_ = CreateFontIndirectW(&font);
    if (font_) SendDlgItemMessageW(window_, IDC_INSTALLER_TEXT, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  }

  // Each action's output is added below what the window shows already.
  void Run(InstallerAction action, const std::string& folder) {
    const CommandOutput output = RunPackerCommand(InstallerArgs(action, installer_, SystemCodePage(), folder));
    const char* title = action == InstallerAction::kList     ? ""
                        : action == InstallerAction::kVerify ? "\n-- Verify --\n"
                                                             : "\n-- Extract --\n";
    text_ += title + output.text;
    if (action == InstallerAction::kExtract && output.exit_code == pack::kExitOk) {
      text_ += "Extracted into " + folder + "\n";
    }
    win32::SetItemText(window_, IDC_INSTALLER_TEXT, EditText(text_));
    const HWND edit = GetDlgItem(window_, IDC_INSTALLER_TEXT);
    SendMessageW(edit, EM_LINESCROLL, 0, SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
  }

  std::string installer_, text_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  win32::AnchoredLayout layout_;
};

}  // namespace

void ShowInstallerWindow(HWND owner, const std::string& installer) { InstallerWindow(installer).Run(owner); }

}  // namespace addon::gui
