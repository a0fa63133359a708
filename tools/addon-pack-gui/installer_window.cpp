// The installer window: a dialog from pack_window.rc whose text is the packer's own list,
// verify and extract output (installer_view.h). The window shows at once; each command,
// which reads the whole installer, runs on a worker thread (the list once the window has
// painted), one at a time.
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

// From the worker to the window: the command's output is there.
constexpr UINT kDone = WM_APP + 1;
// The window's own, once the dialog manager has scaled the controls for a new DPI.
constexpr UINT kRelayout = WM_APP + 2;
#ifndef WM_DPICHANGED
constexpr UINT WM_DPICHANGED = 0x02E0;
#endif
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
    if (worker_.joinable()) worker_.join();
  }

  void Run(HWND owner) {
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_INSTALLER), owner,
                    &win32::DialogProc<InstallerWindow>, reinterpret_cast<LPARAM>(this));
  }

  static constexpr wchar_t kCaption[] = L"Add-on installer";

  INT_PTR Handle(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
      case WM_INITDIALOG:
        window_ = window;
        Initialize();
        // The focus on Close, not in the text: an edit control given the focus by the
        // dialog manager selects all its text.
        SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(window_, IDCANCEL)), TRUE);
        return FALSE;
      case WM_SIZE:
        layout_.Apply();
        return TRUE;
      case WM_GETMINMAXINFO:
        reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = minimum_size_;
        return TRUE;
      case WM_DPICHANGED:
        OnDpiChanged(LOWORD(w), *reinterpret_cast<const RECT*>(l));
        return FALSE;  // the dialog manager scales the controls and the dialog's font
      case WM_SHOWWINDOW:
        if (w && !listed_) {
          listed_ = true;
          SetTimer(window_, kListTimer, USER_TIMER_MINIMUM, nullptr);
        }
        return FALSE;
      case WM_TIMER:
        if (w != kListTimer) return FALSE;
        KillTimer(window_, kListTimer);
        Start(InstallerAction::kList, "");
        return TRUE;
      case kDone:
        OnDone();
        return TRUE;
      case kRelayout:
        UseFixedFont();  // of the dialog font's new size
        layout_.Record(window_, kAnchors);
        return TRUE;
      case WM_COMMAND:
        switch (LOWORD(w)) {
          case IDCANCEL:
            // A command running reads the installer to its end first: it cannot be stopped.
            if (!worker_.joinable()) EndDialog(window_, 0);
            return TRUE;
          case IDC_VERIFY: Start(InstallerAction::kVerify, ""); return TRUE;
          case IDC_EXTRACT:
            if (const auto folder = PickFolder(window_, L"Extract into")) Start(InstallerAction::kExtract, *folder);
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
    RECT size;
    GetWindowRect(window_, &size);
    minimum_size_ = {size.right - size.left, size.bottom - size.top};
    dpi_ = win32::WindowDpi(window_);
    // Verify and Extract wait for the list: one packer command at a time.
    EnableActions(false);
    win32::SetItemText(window_, IDC_INSTALLER_TEXT, "Reading the installer...");
  }

  // The command on a worker thread; Verify and Extract wait for it.
  void Start(InstallerAction action, const std::string& folder) {
    if (worker_.joinable()) return;
    EnableActions(false);
    running_ = action;
    output_ = std::make_shared<CommandOutput>();
    const pack::Args args = InstallerArgs(action, installer_, SystemCodePage(), folder);
    worker_ = std::thread([window = window_, output = output_, args] {
      try {
        *output = RunPackerCommand(args);
      } catch (const std::exception& e) {
        *output = {pack::kExitFailed, e.what()};
      }
      PostMessageW(window, kDone, 0, 0);
    });
  }

  void OnDone() {
    worker_.join();
    Show(running_, *output_);
    EnableActions(true);
  }

  void OnDpiChanged(unsigned dpi, const RECT& suggested) {
    minimum_size_.x = MulDiv(minimum_size_.x, static_cast<int>(dpi), static_cast<int>(dpi_));
    minimum_size_.y = MulDiv(minimum_size_.y, static_cast<int>(dpi), static_cast<int>(dpi_));
    dpi_ = dpi;
    SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    PostMessageW(window_, kRelayout, 0, 0);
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
    win32::GdiObject fixed(CreateFontIndirectW(&font));
    if (!fixed.valid()) return;
    SendDlgItemMessageW(window_, IDC_INSTALLER_TEXT, WM_SETFONT, reinterpret_cast<WPARAM>(fixed.get()), TRUE);
    font_ = std::move(fixed);  // the font the text had until now is deleted only now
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
  bool listed_ = false;  // the list is started once, when the window is first shown
  InstallerAction running_ = InstallerAction::kList;
  std::shared_ptr<CommandOutput> output_;
  std::thread worker_;
  HWND window_ = nullptr;
  POINT minimum_size_{};
  unsigned dpi_ = 96;
  win32::GdiObject font_;  // the text's, deleted once the dialog (run by Run) is gone
  win32::AnchoredLayout layout_;
};

}  // namespace

void ShowInstallerWindow(HWND owner, const std::string& installer) { InstallerWindow(installer).Run(owner); }

}  // namespace addon::gui
