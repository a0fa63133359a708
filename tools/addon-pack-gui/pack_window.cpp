// The packer's window: a dialog from pack_window.rc. The form's rules are pack_form.h's, a
// build is pack_run.h's (create's own steps) on a worker thread that posts its progress to
// the window, and the remembered forms are settings_ini.h's in the user's application data.
// The window shows at once: the remembered forms and an add-on folder's names are read on a
// worker thread too, once the window has painted, with the form off until they are there.
// A folder with a project file (addon-pack.ini) fills the form from it, and Save project file
// writes the form back to it (project_form.h); the remembered forms are for the others.
#include "tools/addon-pack-gui/pack_window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "package/file_io.h"
#include "tools/addon-pack-gui/command_line.h"
#include "tools/addon-pack-gui/installer_window.h"
#include "tools/addon-pack-gui/pack_form.h"
#include "tools/addon-pack-gui/pack_run.h"
#include "tools/addon-pack-gui/pickers.h"
#include "tools/addon-pack-gui/project_form.h"
#include "tools/addon-pack-gui/resource.h"
#include "tools/addon-pack-gui/settings_ini.h"
#include "tools/addon-pack/name_encoding.h"
#include "tools/addon-pack/progress_line.h"
#include "tools/addon-pack/stop_request.h"
#include "win32/dialog.h"
#include "win32/system_dlls.h"
#include "win32/window_owners.h"
#include "win32/windows_api.h"
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

namespace addon::gui {
namespace {
namespace fs = std::filesystem;

// From the worker to the window.
constexpr UINT kChecked = WM_APP + 1;
constexpr UINT kProgress = WM_APP + 2;
constexpr UINT kFinished = WM_APP + 3;
// The window's own, to act once the dialog manager is done with the message at hand.
constexpr UINT kRelayout = WM_APP + 4;
constexpr UINT kOpenGivenInstaller = WM_APP + 5;
// From the loader to the window.
constexpr UINT kLoaded = WM_APP + 6;
// The timer whose first message starts the loader, set when the dialog is shown: a timer's
// message comes only when no window of the thread has anything left to paint, so the
// reading does not hold up the first picture. (The dialog manager shows a dialog once its
// queue is empty, and a timer's message counts as one in the queue: set any earlier, it
// would start the loader before the window is seen.)
constexpr UINT_PTR kLoadTimer = 1;
#ifndef WM_DPICHANGED
constexpr UINT WM_DPICHANGED = 0x02E0;
#endif

constexpr int kProgressSteps = 1000;
// What the code page list shows when no name needs one.
constexpr LPARAM kNoCodePage = 0;

// What the worker and the window share of one build.
struct BuildState {
  enum class End { kWritten, kRefused, kCancelled, kFailed };

  std::mutex mutex;  // guards everything below but the atomics
  std::vector<Message> messages;
  std::uint64_t input_bytes = 0, size = 0;
  std::size_t entries = 0;
  WriteProgress progress;
  End end = End::kFailed;
  std::string failure;
  std::atomic<bool> progress_posted{false};  // one kProgress in the queue at a time
  pack::StopRequest stop;  // Cancel's, for this build only
  std::optional<FolderNames> names;  // of a folder the window had not read
};

// `rescan`: the add-on folder, when the window has not read its names.
void RunBuild(HWND window, std::shared_ptr<BuildState> s, pack::Args args, std::optional<std::string> rescan) {
  try {
    if (rescan) s->names = FolderNames::Below(PathFromText(*rescan), GetACP());
    PackRun run(args, s->stop);
    {
      const std::lock_guard lock(s->mutex);
      s->messages = run.messages();
      s->input_bytes = run.InputBytes();
      s->entries = run.FileCount();
    }
    PostMessageW(window, kChecked, 0, 0);
    if (!run.CanPack()) {
      s->end = BuildState::End::kRefused;
    } else {
      const std::uint64_t size = run.Pack([&](const WriteProgress& p) {
        {
          const std::lock_guard lock(s->mutex);
          s->progress = p;
        }
        if (!s->progress_posted.exchange(true)) PostMessageW(window, kProgress, 0, 0);
      });
      const std::lock_guard lock(s->mutex);
      s->messages = run.messages();
      s->size = size;
      s->end = BuildState::End::kWritten;
    }
  } catch (const pack::Interrupted&) {
    s->end = BuildState::End::kCancelled;
  } catch (const pack::ChecksFailed& e) {
    const std::lock_guard lock(s->mutex);
    for (const std::string& problem : e.problems()) s->messages.push_back({Message::Kind::kProblem, InFormWords(problem)});
    s->failure = InFormWords(e.what());
  } catch (const std::exception& e) {
    const std::lock_guard lock(s->mutex);
    s->failure = InFormWords(e.what());
    s->messages.push_back({Message::Kind::kProblem, s->failure});
  }
  PostMessageW(window, kFinished, 0, 0);
}

// How the controls follow the window's size.
constexpr win32::Anchor kAnchors[] = {
    {IDC_FOLDER, false, true, false, false},         {IDC_BROWSE, true, true, false, false},
    {IDC_NAME, false, true, false, false},           {IDC_KIND_HINT, false, true, false, false},
    {IDC_SAVE_PROJECT, true, true, false, false},
    {IDC_INSTALL_FOLDER, false, true, false, false}, {IDC_LEVEL_LABEL, true, true, false, false},
    {IDC_LEVEL, true, true, false, false},           {IDC_OUTPUT, false, true, false, false},
    {IDC_SAVE_AS, true, true, false, false},         {IDC_PUBLISHER, false, true, false, false},
    {IDC_COPYRIGHT, false, true, false, false},      {IDC_ICON_FILE, false, true, false, false},
    {IDC_ICON_PREVIEW, true, true, false, false},    {IDC_BROWSE_ICON, true, true, false, false},
    {IDC_SIGN_COMMAND, false, true, false, false},   {IDC_MESSAGES_LABEL, false, true, false, false},
    {IDC_MESSAGES, false, true, false, true},         {IDC_MESSAGE_DETAIL, false, true, true, true},
    {IDC_PROGRESS, false, true, true, true},
    {IDC_STOP, true, true, true, true},              {IDC_STATUS, false, true, true, true},
    {IDC_OPEN_FOLDER, false, false, true, true},     {IDC_COPY_COMMAND, false, false, true, true},
    {IDC_OPEN_INSTALLER, false, false, true, true},  {IDOK, true, true, true, true},
    {IDC_CLOSE, true, true, true, true},
};

// The controls the form is made of, off while a build runs.
constexpr int kFormControls[] = {IDC_FOLDER,  IDC_BROWSE, IDC_NAME,    IDC_VERSION, IDC_KIND,          IDC_INSTALL_FOLDER,
                                 IDC_LEVEL, IDC_OUTPUT, IDC_SAVE_AS, IDOK,        IDC_OPEN_INSTALLER, IDC_COPY_COMMAND,
                                 IDC_SAVE_PROJECT, IDC_PUBLISHER, IDC_COPYRIGHT, IDC_ICON_FILE, IDC_BROWSE_ICON,
                                 IDC_SIGN_COMMAND};

std::string CodePageLabel(unsigned code_page) {
  const char* language = pack::CodePageLanguage(code_page);
  return std::to_string(code_page) + (language ? std::string(" - ") + language : "");
}

const char* KindLabel(Message::Kind kind) {
  switch (kind) {
    case Message::Kind::kProblem: return "Problem";
    case Message::Kind::kWarning: return "Warning";
    case Message::Kind::kNote: return "Note";
  }
  return "";
}

// The first "quoted" text of a message, when it names a file or folder that exists.
std::optional<fs::path> NamedPath(const std::string& message) {
  const std::size_t open = message.find('"');
  const std::size_t close = open == std::string::npos ? open : message.find('"', open + 1);
  if (close == std::string::npos) return std::nullopt;
  const fs::path path = PathFromText(message.substr(open + 1, close - open - 1));
  std::error_code error;
  if (!path.is_absolute() || !fs::exists(path, error)) return std::nullopt;
  return path;
}

// Explorer with `path` selected in its folder.
void ShowInExplorer(const fs::path& path) {
  const std::wstring arguments = L"/select,\"" + path.wstring() + L"\"";
  win32::sys::ShellExecuteW(nullptr, L"open", L"explorer.exe", arguments.c_str(), nullptr, SW_SHOWNORMAL);
}

fs::path SettingsFile() {
  PWSTR folder = nullptr;
  const HRESULT found = win32::sys::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
  const win32::CoTaskMemory owned(folder);  // to be freed whether the call succeeded or not
  if (FAILED(found)) return {};
  return fs::path(folder) / L"Varnek" / L"addon-pack-gui.ini";
}

RememberedForms LoadRemembered() {
  std::ifstream in(SettingsFile(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return RememberedForms::Parse(text.str());
}

// What the loader reads for the window: the remembered forms (at the window's start) and
// the names of the add-on folder chosen.
struct Loaded {
  bool read_settings = false;
  std::string folder;  // empty: none chosen
  std::optional<RememberedForms> remembered;
  FolderNames names;
  std::optional<std::string> project;  // the folder's addon-pack.ini
};

void Load(std::stop_token stop, HWND window, std::shared_ptr<Loaded> loaded) {
  try {
    if (loaded->read_settings) loaded->remembered = LoadRemembered();
    if (!loaded->folder.empty()) loaded->names = FolderNames::Below(PathFromText(loaded->folder), GetACP(), stop);
    if (!loaded->folder.empty()) loaded->project = ReadProjectFileOf(loaded->folder);
  } catch (const std::exception&) {
    // What is read is only a proposal: without it the form is as empty as for a new folder.
  }
  PostMessageW(window, kLoaded, 0, 0);
}

class PackWindow {
 public:
  explicit PackWindow(std::string given) : given_(std::move(given)) {}
  ~PackWindow() {
    if (worker_.joinable()) worker_.join();
  }

  int Run() {
    const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PACK), nullptr,
                                           &win32::DialogProc<PackWindow>, reinterpret_cast<LPARAM>(this));
    if (result == -1) throw std::runtime_error("the window could not be made (error " + std::to_string(GetLastError()) + ")");
    return static_cast<int>(result);
  }

  static constexpr wchar_t kCaption[] = L"Orvalin add-on packer";

  INT_PTR Handle(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
      case WM_INITDIALOG:
        window_ = window;
        Initialize();
        return TRUE;
      case WM_COMMAND:
        return OnCommand(LOWORD(w), HIWORD(w));
      case WM_CLOSE:  // the close box, Alt+F4: a build is cancelled first
        Close();
        return TRUE;
      case WM_NOTIFY:
        return OnNotify(*reinterpret_cast<const NMHDR*>(l));
      case WM_DROPFILES:
        OnDrop(reinterpret_cast<HDROP>(w));
        return TRUE;
      case WM_SIZE:
        Layout();
        return TRUE;
      case WM_GETMINMAXINFO:
        reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = minimum_size_;
        return TRUE;
      case WM_DPICHANGED:
        OnDpiChanged(LOWORD(w), *reinterpret_cast<const RECT*>(l));
        return FALSE;  // the dialog manager scales the controls and the font
      case kRelayout:
        RecordLayout();
        ShowIconPreview();  // at the new DPI's size
        return TRUE;
      case kOpenGivenInstaller:
        OpenInstaller(given_);
        return TRUE;
      case WM_SHOWWINDOW:
        if (w && std::exchange(load_when_shown_, false)) SetTimer(window_, kLoadTimer, USER_TIMER_MINIMUM, nullptr);
        return FALSE;
      case WM_TIMER:
        if (w != kLoadTimer) return FALSE;
        KillTimer(window_, kLoadTimer);
        StartLoader();
        return TRUE;
      case kLoaded:
        OnLoaded();
        return TRUE;
      case kChecked:
        OnChecked();
        return TRUE;
      case kProgress:
        OnProgress();
        return TRUE;
      case kFinished:
        OnFinished();
        return TRUE;
    }
    return FALSE;
  }

 private:
  HWND Item(int id) const { return GetDlgItem(window_, id); }

  // --- Setting up -----------------------------------------------------------------------

  void Initialize() {
    const HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    FillLists();
    SetUpMessageList();
    SendMessageW(Item(IDC_PROGRESS), PBM_SETRANGE32, 0, kProgressSteps);
    RECT size;
    GetWindowRect(window_, &size);
    minimum_size_ = {size.right - size.left, size.bottom - size.top};
    dpi_ = win32::WindowDpi(window_);
    RecordLayout();
    // A folder given is an add-on to pack; a file, an installer to look into once the
    // window is up and has read its settings.
    std::error_code error;
    const fs::file_status given = fs::status(PathFromText(given_), error);
    const bool folder = fs::is_directory(given);
    const bool missing = !given_.empty() && !fs::exists(given);
    open_given_installer_ = !folder && !missing && !given_.empty();
    UpdateCodePage();
    StartLoading(folder ? given_ : "", true, true);
    if (missing) SetStatus("There is no folder or installer \"" + given_ + "\".");
  }

  void FillLists() {
    for (const wchar_t* kind : {L"add", L"element"}) {
      SendMessageW(Item(IDC_KIND), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kind));
    }
    SetDlgItemTextW(window_, IDC_KIND, L"add");
    AddChoice(IDC_CODE_PAGE, "none: every name is ASCII", kNoCodePage);
    for (const unsigned code_page : pack::kPreferredCodePages) AddChoice(IDC_CODE_PAGE, CodePageLabel(code_page), code_page);
    for (int level = 0; level <= 9; ++level) {
      const char* what = level == 0 ? " (stored)" : level == 1 ? " (fastest)" : level == 9 ? " (smallest)" : "";
      AddChoice(IDC_LEVEL, std::to_string(level) + what, level);
    }
    SelectChoice(IDC_LEVEL, 9);
  }

  void AddChoice(int id, const std::string& text, LPARAM data) {
    const LRESULT at = SendMessageW(Item(id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(win32::WideText(text).c_str()));
    SendMessageW(Item(id), CB_SETITEMDATA, static_cast<WPARAM>(at), data);
  }

  void SelectChoice(int id, LPARAM data) {
    const auto count = SendMessageW(Item(id), CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      if (SendMessageW(Item(id), CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data) {
        SendMessageW(Item(id), CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      }
    }
  }

  LPARAM Choice(int id) const {
    const LRESULT at = SendMessageW(Item(id), CB_GETCURSEL, 0, 0);
    return at == CB_ERR ? 0 : SendMessageW(Item(id), CB_GETITEMDATA, static_cast<WPARAM>(at), 0);
  }

  // Column widths in dialog units, so they follow the font and the DPI.
  int DialogUnits(int width) const {
    RECT r{0, 0, width, 0};
    MapDialogRect(window_, &r);
    return r.right;
  }

  void SetUpMessageList() {
    const HWND list = Item(IDC_MESSAGES);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP | LVS_EX_DOUBLEBUFFER);
    const std::pair<const wchar_t*, int> columns[] = {{L"Kind", 45}, {L"Message", 270}};
    for (int i = 0; i < 2; ++i) {
      LVCOLUMNW column{};
      column.mask = LVCF_TEXT | LVCF_WIDTH;
      column.pszText = const_cast<wchar_t*>(columns[i].first);
      column.cx = DialogUnits(columns[i].second);
      ListView_InsertColumn(list, i, &column);
    }
  }

  // --- The form -------------------------------------------------------------------------

  PackForm ReadForm() const {
    PackForm form;
    form.folder = win32::ItemText(window_, IDC_FOLDER);
    form.name = win32::ItemText(window_, IDC_NAME);
    form.version = win32::ItemText(window_, IDC_VERSION);
    form.kind = win32::ItemText(window_, IDC_KIND);
    form.install_folder = win32::ItemText(window_, IDC_INSTALL_FOLDER);
    if (const LPARAM code_page = Choice(IDC_CODE_PAGE); code_page != kNoCodePage && IsWindowEnabled(Item(IDC_CODE_PAGE))) {
      form.code_page = static_cast<unsigned>(code_page);
    }
    form.level = static_cast<int>(Choice(IDC_LEVEL));
    form.output = win32::ItemText(window_, IDC_OUTPUT);
    form.publisher = win32::ItemText(window_, IDC_PUBLISHER);
    form.copyright = win32::ItemText(window_, IDC_COPYRIGHT);
    form.icon = win32::ItemText(window_, IDC_ICON_FILE);
    form.sign_command = win32::ItemText(window_, IDC_SIGN_COMMAND);
    return form;
  }

  void ShowForm(const PackForm& form) {
    win32::SetItemText(window_, IDC_FOLDER, form.folder);
    win32::SetItemText(window_, IDC_NAME, form.name);
    win32::SetItemText(window_, IDC_VERSION, form.version);
    win32::SetItemText(window_, IDC_KIND, form.kind);
    win32::SetItemText(window_, IDC_INSTALL_FOLDER, form.install_folder);
    SelectChoice(IDC_CODE_PAGE, form.code_page.value_or(kNoCodePage));
    SelectChoice(IDC_LEVEL, form.level);
    win32::SetItemText(window_, IDC_OUTPUT, form.output);
    win32::SetItemText(window_, IDC_PUBLISHER, form.publisher);
    win32::SetItemText(window_, IDC_COPYRIGHT, form.copyright);
    win32::SetItemText(window_, IDC_ICON_FILE, form.icon);
    win32::SetItemText(window_, IDC_SIGN_COMMAND, form.sign_command);
  }

  // The icon file's picture at the size of the window's small icons; none when the file is
  // not an icon the system can read (Build then lists create's problem with it).
  void ShowIconPreview() {
    const std::string file = win32::ItemText(window_, IDC_ICON_FILE);
    const int size = MulDiv(16, static_cast<int>(dpi_), 96);
    win32::Icon icon(file.empty() ? nullptr
                                  : static_cast<HICON>(LoadImageW(nullptr, win32::WideText(file).c_str(), IMAGE_ICON,
                                                                  size, size, LR_LOADFROMFILE)));
    SendMessageW(Item(IDC_ICON_PREVIEW), STM_SETICON, reinterpret_cast<WPARAM>(icon.get()), 0);
    preview_ = std::move(icon);  // the control shows it, and does not own it
  }

  // The folder's remembered form, or proposals for it, once its names are read.
  void ChooseFolder(const std::string& folder) { StartLoading(folder, false); }

  bool Busy() const { return worker_.joinable() || loading_; }

  // The form is off while the loader reads; the window stays responsive (Close among all).
  // `after_painting`: the loader starts once the window is shown and has painted (kLoadTimer).
  void StartLoading(const std::string& folder, bool read_settings, bool after_painting = false) {
    if (Busy()) return;
    loading_ = std::make_shared<Loaded>();
    loading_->read_settings = read_settings;
    loading_->folder = folder;
    if (!folder.empty()) {
      win32::SetItemText(window_, IDC_FOLDER, folder);
      SetStatus("Reading the add-on folder...");
    }
    EnableForm(false);
    if (after_painting) {
      load_when_shown_ = true;
    } else {
      StartLoader();
    }
  }

  void StartLoader() { loader_ = std::jthread(Load, window_, loading_); }

  void OnLoaded() {
    if (!loader_.joinable()) return;  // stopped by Close, whose dialog is ending
    loader_.join();
    const std::shared_ptr<Loaded> loaded = std::move(loading_);
    if (loaded->remembered) remembered_ = std::move(*loaded->remembered);
    if (!loaded->folder.empty()) ShowFolder(loaded->folder, std::move(loaded->names), loaded->project);
    EnableForm(true);
    if (std::exchange(open_given_installer_, false)) PostMessageW(window_, kOpenGivenInstaller, 0, 0);
  }

  void ShowFolder(const std::string& folder, FolderNames names, const std::optional<std::string>& project) {
    loaded_folder_ = folder;
    names_ = std::move(names);
    has_project_ = project.has_value();
    PackForm proposed = ReadForm();
    proposed.folder = folder;
    proposed.install_folder = ProposedInstallFolder(LastLevel(folder));
    proposed.output = ProposedOutput(folder);
    if (proposed.name.empty()) proposed.name = LastLevel(folder);
    proposed.code_page.reset();
    proposed.icon.clear();  // an add-on's own; the publisher and signing are the author's
    const std::optional<PackForm> from_project = project ? FormFromProjectFile(*project, proposed) : std::nullopt;
    if (from_project) {
      ShowForm(*from_project);
    } else if (std::optional<PackForm> remembered = remembered_.Find(folder)) {
      if (remembered->output.empty()) remembered->output = ProposedOutput(folder);  // none written yet
      ShowForm(*remembered);
      win32::SetItemText(window_, IDC_FOLDER, folder);
    } else {
      ShowForm(proposed);
    }
    UpdateCodePage();
    if (from_project) SetStatus("Fill in the add-on's texts (from addon-pack.ini), then Build or Save project file.");
    else if (project) SetStatus("Fill in the add-on's texts, then Build (addon-pack.ini has problems: Build lists them).");
    else SetStatus("Fill in the add-on's texts, then Build.");
  }

  // The form into the folder's addon-pack.ini, made when missing; from then on the folder's
  // values are the file's, not remembered ones.
  void SaveProject() {
    try {
      const fs::path file = SaveProjectFile(ReadForm());
      has_project_ = true;
      SetStatus("Saved " + PathText(file) + ".");
    } catch (const std::exception& e) {
      SetStatus(std::string("Not saved: ") + e.what());
    }
  }

  // A folder typed that is not there: nothing is proposed for it, and the last folder's
  // proposals go, so that they are not taken for this one's.
  void ShowMissingFolder(const std::string& folder) {
    loaded_folder_ = folder;
    names_ = {};
    for (const int id : {IDC_NAME, IDC_INSTALL_FOLDER, IDC_OUTPUT}) win32::SetItemText(window_, id, "");
    UpdateCodePage();
    SetStatus(folder.empty() ? "Choose the add-on folder, then Build." : "There is no folder \"" + folder + "\".");
  }

  // The code page list is on only when a name needs one, and then holds a code page that
  // can carry every name.
  void UpdateCodePage() {
    const PackForm form = ReadForm();
    const bool needed = names_.NeedCodePage(form);
    EnableWindow(Item(IDC_CODE_PAGE), needed && !Busy());
    if (!needed) {
      SelectChoice(IDC_CODE_PAGE, kNoCodePage);
      return;
    }
    const LPARAM chosen = Choice(IDC_CODE_PAGE);
    if (chosen != kNoCodePage && names_.HeldBy(static_cast<unsigned>(chosen), form)) return;
    SelectChoice(IDC_CODE_PAGE, names_.ProposedCodePage(form, GetACP()).value_or(kNoCodePage));
  }

  // --- Commands -------------------------------------------------------------------------

  INT_PTR OnCommand(int id, int code) {
    switch (id) {
      case IDOK: StartBuild(); return TRUE;
      case IDCANCEL: Escape(); return TRUE;
      case IDC_CLOSE: Close(); return TRUE;
      case IDC_STOP: CancelBuild(); return TRUE;
      case IDC_BROWSE: BrowseForFolder(); return TRUE;
      case IDC_SAVE_AS: BrowseForOutput(); return TRUE;
      case IDC_BROWSE_ICON: BrowseForIcon(); return TRUE;
      case IDC_SAVE_PROJECT: SaveProject(); return TRUE;
      case IDC_OPEN_FOLDER: ShowInExplorer(PathFromText(written_)); return TRUE;
      case IDC_COPY_COMMAND: CopyCommandLine(); return TRUE;
      case IDC_OPEN_INSTALLER:
        if (const auto file = PickProgramToOpen(window_)) OpenInstaller(*file);
        return TRUE;
      case IDC_FOLDER:
        if (code == EN_KILLFOCUS && win32::ItemText(window_, IDC_FOLDER) != loaded_folder_) {
          const std::string folder = win32::ItemText(window_, IDC_FOLDER);
          std::error_code error;
          if (fs::is_directory(PathFromText(folder), error)) {
            ChooseFolder(folder);
          } else {
            ShowMissingFolder(folder);
          }
        }
        return TRUE;
      case IDC_NAME: case IDC_VERSION: case IDC_INSTALL_FOLDER:
        if (code == EN_CHANGE) UpdateCodePage();
        return TRUE;
      case IDC_ICON_FILE:
        if (code == EN_CHANGE) ShowIconPreview();
        return TRUE;
      case IDC_KIND:
        if (code == CBN_EDITCHANGE || code == CBN_SELCHANGE) UpdateCodePage();
        return TRUE;
    }
    return FALSE;
  }

  // Esc, as in the system's own progress dialogs: cancels a build, else closes the window.
  void Escape() {
    if (worker_.joinable()) {
      CancelBuild();
    } else {
      Close();
    }
  }

  void CancelBuild() {
    if (!worker_.joinable()) return;
    build_->stop.Request(1);
    SetStatus("Cancelling...");
  }

  void Close() {
    if (!worker_.joinable()) {
      loader_ = {};  // asks the loader to stop, and waits for it
      EndDialog(window_, 0);
      return;
    }
    // The build unwinds and removes its scratch files first; kFinished then closes.
    closing_ = true;
    build_->stop.Request(1);
  }

  void BrowseForFolder() {
    if (const auto folder = PickFolder(window_, L"Add-on folder")) ChooseFolder(*folder);
  }

  void BrowseForOutput() {
    if (const auto file = PickProgramToSave(window_, win32::ItemText(window_, IDC_OUTPUT))) {
      win32::SetItemText(window_, IDC_OUTPUT, *file);
    }
  }

  void BrowseForIcon() {
    if (const auto file = PickIconToOpen(window_, win32::ItemText(window_, IDC_ICON_FILE))) {
      win32::SetItemText(window_, IDC_ICON_FILE, *file);
    }
  }

  void OpenInstaller(const std::string& file) {
    if (!Busy()) ShowInstallerWindow(window_, file);
  }

  void OnDrop(HDROP drop) {
    std::wstring path(win32::sys::DragQueryFileW(drop, 0, nullptr, 0) + 1, L'\0');
    win32::sys::DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size()));
    win32::sys::DragFinish(drop);
    path.resize(path.size() - 1);
    std::error_code error;
    if (Busy()) return;
    // A folder is an add-on to pack; a file, an installer to look into.
    if (fs::is_directory(fs::path(path), error)) {
      ChooseFolder(win32::Utf8Text(path));
    } else {
      OpenInstaller(win32::Utf8Text(path));
    }
  }

  // Whether the form shows the values of `form.folder`'s project file: the folder was read,
  // not only typed in, and has one.
  bool ShowsProjectFile(const PackForm& form) const { return has_project_ && form.folder == loaded_folder_; }

  // The form as it is now, built or not.
  void CopyCommandLine() {
    pack::Args command = {"create"};
    const PackForm form = ReadForm();
    const pack::Args args = CreateArgs(form, ShowsProjectFile(form));
    command.insert(command.end(), args.begin(), args.end());
    const std::string text = CommandLineText(command);
    if (win32::CopyToClipboard(window_, win32::WideText(text))) SetStatus("Copied: " + text);
  }

  // --- A build --------------------------------------------------------------------------

  void StartBuild() {
    if (Busy()) return;
    const PackForm form = ReadForm();
    // A folder typed in and not yet read: its names come with the build.
    std::optional<std::string> rescan;
    if (form.folder != loaded_folder_) rescan = form.folder;
    building_ = form;
    // A folder with a project file keeps its values there, not in the per-user memory.
    remember_build_ = !has_project_ || rescan.has_value();
    ListView_DeleteAllItems(Item(IDC_MESSAGES));
    SendMessageW(Item(IDC_PROGRESS), PBM_SETPOS, 0, 0);
    // The keyboard focus goes to Cancel before the form is off: a focus left on a disabled
    // control is no focus at all, and Esc would then reach no one.
    EnableWindow(Item(IDC_STOP), TRUE);
    SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDC_STOP)), TRUE);
    EnableForm(false);
    EnableWindow(Item(IDC_OPEN_FOLDER), FALSE);
    SetStatus("Checking the add-on folder...");
    build_ = std::make_shared<BuildState>();
    worker_ = std::thread(RunBuild, window_, build_, CreateArgs(form, ShowsProjectFile(form)), rescan);
  }

  void EnableForm(bool on) {
    for (const int id : kFormControls) EnableWindow(Item(id), on);
    if (on) UpdateCodePage();
    else EnableWindow(Item(IDC_CODE_PAGE), FALSE);
  }

  void OnChecked() {
    const std::lock_guard lock(build_->mutex);
    ShowMessages(build_->messages);
    packing_since_ = std::chrono::steady_clock::now();
    SetStatus("Packing " + std::to_string(build_->entries) + " files...");
  }

  void OnProgress() {
    build_->progress_posted = false;
    const std::lock_guard lock(build_->mutex);
    const WriteProgress& p = build_->progress;
    const std::uint64_t total = std::max<std::uint64_t>(build_->input_bytes, 1);
    SendMessageW(Item(IDC_PROGRESS), PBM_SETPOS, static_cast<WPARAM>(p.bytes_in * kProgressSteps / total), 0);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - packing_since_;
    SetStatus(pack::ProgressText(p, build_->input_bytes, seconds.count()));
  }

  void OnFinished() {
    worker_.join();
    if (build_->names) names_ = std::move(*build_->names);
    EnableForm(true);
    SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDOK)), TRUE);
    EnableWindow(Item(IDC_STOP), FALSE);
    RememberBuilt();
    if (closing_) {
      EndDialog(window_, 0);
      return;
    }
    const std::lock_guard lock(build_->mutex);
    ShowMessages(build_->messages);
    const std::size_t problems = static_cast<std::size_t>(
        std::count_if(build_->messages.begin(), build_->messages.end(),
                      [](const Message& m) { return m.kind == Message::Kind::kProblem; }));
    switch (build_->end) {
      case BuildState::End::kWritten:
        written_ = building_.output;
        SendMessageW(Item(IDC_PROGRESS), PBM_SETPOS, kProgressSteps, 0);
        SetStatus("Wrote " + written_ + ": " + std::to_string(build_->entries) + " entries, " +
                  std::to_string(build_->size) + " bytes.");
        EnableWindow(Item(IDC_OPEN_FOLDER), TRUE);
        break;
      case BuildState::End::kRefused:
        SetStatus(std::to_string(problems) + (problems == 1 ? " problem" : " problems") + ", nothing written.");
        break;
      case BuildState::End::kCancelled:
        SendMessageW(Item(IDC_PROGRESS), PBM_SETPOS, 0, 0);
        SetStatus("Cancelled, nothing written.");
        break;
      case BuildState::End::kFailed:
        SetStatus("Failed, nothing written: " + build_->failure);
        break;
    }
  }

  void ShowMessages(const std::vector<Message>& messages) {
    const HWND list = Item(IDC_MESSAGES);
    ListView_DeleteAllItems(list);
    shown_ = messages;
    win32::SetItemText(window_, IDC_MESSAGE_DETAIL, "");
    for (std::size_t i = 0; i < messages.size(); ++i) {
      std::wstring kind = win32::WideText(KindLabel(messages[i].kind));
      std::wstring text = win32::WideText(messages[i].text);
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = static_cast<int>(i);
      item.pszText = kind.data();
      ListView_InsertItem(list, &item);
      ListView_SetItemText(list, static_cast<int>(i), 1, text.data());
    }
  }

  INT_PTR OnNotify(const NMHDR& header) {
    if (header.idFrom == IDC_MESSAGES && header.code == LVN_ITEMCHANGED) {
      ShowDetail(reinterpret_cast<const NMLISTVIEW&>(header));
      return TRUE;
    }
    if (header.idFrom != IDC_MESSAGES || header.code != NM_DBLCLK) return FALSE;
    const int row = reinterpret_cast<const NMITEMACTIVATE&>(header).iItem;
    if (row < 0) return TRUE;
    wchar_t text[4096] = {};
    ListView_GetItemText(Item(IDC_MESSAGES), row, 1, text, static_cast<int>(std::size(text)));
    if (const std::optional<fs::path> path = NamedPath(win32::Utf8Text(text))) ShowInExplorer(*path);
    return TRUE;
  }

  // A row the list cuts off is read whole on the line below it.
  void ShowDetail(const NMLISTVIEW& change) {
    const bool selected = (change.uNewState & LVIS_SELECTED) && !(change.uOldState & LVIS_SELECTED);
    if (!selected || change.iItem < 0 || static_cast<std::size_t>(change.iItem) >= shown_.size()) return;
    const Message& message = shown_[static_cast<std::size_t>(change.iItem)];
    win32::SetItemText(window_, IDC_MESSAGE_DETAIL, std::string(KindLabel(message.kind)) + ": " + message.text);
  }

  void SetStatus(const std::string& text) { win32::SetItemText(window_, IDC_STATUS, text); }

  // --- Remembered forms -----------------------------------------------------------------

  // The form of the build that ended, for its folder when there is such a folder; its
  // output only when written.
  void RememberBuilt() {
    std::error_code error;
    if (!remember_build_ || !fs::is_directory(PathFromText(building_.folder), error)) return;
    remembered_.RememberBuilt(building_, build_->end == BuildState::End::kWritten);
    SaveRemembered();
  }

  void SaveRemembered() const {
    const fs::path file = SettingsFile();
    if (file.empty()) return;
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << remembered_.Text();
  }

  // --- Size and DPI ---------------------------------------------------------------------

  void RecordLayout() { layout_.Record(window_, kAnchors); }

  void Layout() {
    layout_.Apply();
    ListView_SetColumnWidth(Item(IDC_MESSAGES), 1, LVSCW_AUTOSIZE_USEHEADER);
  }

  void OnDpiChanged(unsigned dpi, const RECT& suggested) {
    minimum_size_.x = MulDiv(minimum_size_.x, static_cast<int>(dpi), static_cast<int>(dpi_));
    minimum_size_.y = MulDiv(minimum_size_.y, static_cast<int>(dpi), static_cast<int>(dpi_));
    dpi_ = dpi;
    layout_ = {};  // until the dialog manager has scaled the controls
    SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    PostMessageW(window_, kRelayout, 0, 0);
  }

  HWND window_ = nullptr;
  std::string given_, loaded_folder_;
  PackForm building_;     // the form of the build running or last run
  bool remember_build_ = false;  // whether that form goes into the per-user memory
  std::string written_;  // the last output written (Open folder)
  FolderNames names_;
  std::vector<Message> shown_;  // the list's rows
  RememberedForms remembered_;
  std::shared_ptr<BuildState> build_;
  std::thread worker_;
  std::shared_ptr<Loaded> loading_;
  std::jthread loader_;
  bool load_when_shown_ = false;
  bool open_given_installer_ = false;
  bool closing_ = false;
  bool has_project_ = false;  // the folder read last has an addon-pack.ini
  std::chrono::steady_clock::time_point packing_since_;
  POINT minimum_size_{};
  win32::AnchoredLayout layout_;
  unsigned dpi_ = 96;
  win32::Icon preview_;  // the icon IDC_ICON_PREVIEW shows
};

}  // namespace

int RunPackWindow(const std::string& given) {
  const win32::ComApartment com;  // for the folder picker, on the window's thread
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  win32::sys::InitCommonControlsEx(&controls);
  PackWindow window(given);
  return window.Run();
}

}  // namespace addon::gui
