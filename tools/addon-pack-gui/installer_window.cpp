// The installer window: a dialog from pack_window.rc whose text is the packer's own list,
// verify and extract output (installer_view.h). The window shows at once; the list, which
// reads the whole installer, comes from a worker thread started once the window has painted.
#include "tools/addon-pack-gui/installer_window.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

#include "package/code_page.h"
#include "tools/addon-pack-gui/installer_view.h"
#include "tools/addon-pack-gui/pack_form.h"
#include "tools/addon-pack-gui/pickers.h"
#include "tools/addon-pack-gui/resource.h"
#include "win32/dialog.h"
#include "win32/window_owners.h"

namespace addon::gui {
namespace {

// From the worker to the window: the list is there.
constexpr UINT kListed = WM_APP + 1;
// The timer whose first message starts the list, set when the dialog is shown: a timer's
// message comes only when no window of the thread has anything left to paint (set any
// earlier, it would come before the dialog manager shows the dialog).
constexpr UINT_PTR kListTimer = 1;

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
    if (lister_.joinable()) lister_.join();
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
      case WM_SHOWWINDOW:
        if (w && !listed_) SetTimer(window_, kListTimer, USER_TIMER_MINIMUM, nullptr);
        return FALSE;
      case WM_TIMER:
        if (w != kListTimer) return FALSE;
        KillTimer(window_, kListTimer);
        StartList();
        return TRUE;
      case kListed:
        OnListed();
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
    // Verify and Extract wait for the list: one packer command at a time.
    EnableActions(false);
    win32::SetItemText(window_, IDC_INSTALLER_TEXT, "Reading the installer...");
  }

  void StartList() {
    listed_ = std::make_shared<CommandOutput>();
    const pack::Args args = InstallerArgs(InstallerAction::kList, installer_, SystemCodePage());
    lister_ = std::thread([window = window_, listed = listed_, args] {
      try {
        *listed = RunPackerCommand(args);
      } catch (const std::exception& e) {
        *listed = {pack::kExitFailed, e.what()};
      }
      PostMessageW(window, kListed, 0, 0);
    });
  }

  void OnListed() {
    lister_.join();
    Show(InstallerAction::kList, *listed_);
    EnableActions(true);
  }

  void EnableActions(bool on) {
    for (const int id : {IDC_VERIFY, IDC_EXTRACT}) EnableWindow(GetDlgItem(window_, id), on);
  }

  // The listing's columns line up in a fixed-pitch font of the dialog font's size.
  void UseFixedFont() {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window_, WM_GETFONT, 0, 0)), sizeof font, &font);
    font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), L'\0');
    wcscpy(font.lfFaceName, L"Courier New");
    font_.Reset(CreateFontIndirectW(&font));
    if (font_.valid()) SendDlgItemMessageW(window_, IDC_INSTALLER_TEXT, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
  }

  void Run(InstallerAction action, const std::string& folder) {
    Show(action, RunPackerCommand(InstallerArgs(action, installer_, SystemCodePage(), folder)));
  }

  // Each action's output is added below what the window shows already.
  void Show(InstallerAction action, const CommandOutput& output) {
    const char* title = action == InstallerAction::kList     ? ""
                        : action == InstallerAction::kVerify ? "\n-- Verify --\n"
                                                             : "\n-- Extract --\n";
    // Extract says itself where the files went: the add-on's folder inside the one chosen.
    text_ += title + output.text;
    win32::SetItemText(window_, IDC_INSTALLER_TEXT, EditText(text_));
    const HWND edit = GetDlgItem(window_, IDC_INSTALLER_TEXT);
    SendMessageW(edit, EM_LINESCROLL, 0, SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
  }

  std::string installer_, text_;
  std::shared_ptr<CommandOutput> listed_;
  std::thread lister_;
  HWND window_ = nullptr;
  win32::GdiObject font_;  // the text's, deleted once the dialog (run by Run) is gone
  win32::AnchoredLayout layout_;
};

}  // namespace

void ShowInstallerWindow(HWND owner, const std::string& installer) { InstallerWindow(installer).Run(owner); }

}  // namespace addon::gui
