// Works the packer's window from outside, as a user would, for the test under Wine. One
// start runs every step of a test: the steps come one a line on standard input (or from
// the file named on the command line), their fields separated by tabs, texts in UTF-8.
// After each step it prints what the step shows, each line after "| ", then "ok", or
// "failed<TAB>why" (and goes on with the next step: the test may want to ask more).
//   window_driver [--limit SECONDS] [SCRIPT]
// Every wait polls for the state it names, up to SECONDS (300): a limit against hangs,
// not an expectation of speed.
//
// A step works on the window titled "Orvalin add-on packer", or with "-w<TAB>TITLE" first,
// on the window of that title (the installer window, "Add-on installer").
//   start PROGRAM [ARG]...     starts the window's program, as a double-click would
//   cd FOLDER                  the current folder of the programs started after it (the
//                              driver's own until then)
//   env NAME [VALUE]           an environment variable of the programs started after it;
//                              without VALUE, none
//   end                        waits until the started program has ended; fails unless
//                              its exit code is 0
//   run PROGRAM [ARG]...       runs a program to its end, its output on the driver's error
//                              stream; fails unless its exit code is 0
//   wait                       until the window is there and visible
//   painted                    until the window and its controls have nothing left to
//                              paint (for a screenshot)
//   set ID TEXT                a control's text (WM_SETTEXT)
//   choose ID DATA             a drop-down's item by its data, as if picked
//   click ID                   a button (BM_CLICK)
//   focus ID                   moves the keyboard focus to a control, as Tab would
//   wait-enabled ID            until the control is enabled
//   focused                    shows the identifier of the control with the keyboard focus
//   text ID                    shows a control's text
//   wait-text ID PART          until the control's text holds PART
//   wait-progress              until the progress bar has moved
//   list ID                    shows a list view's rows, "kind<TAB>text"
//   select ID ROW              selects a list view's row (from 0), as a click would
//   clipboard                  shows the clipboard's text
//   rect [ID]                  shows the window's (or a control's) place as WxH+X+Y
//   resize W H                 sizes the window as a drag of its frame would
//   close                      Esc (IDCANCEL) and waits until the window is gone
//   escape                     the Esc key, pressed where the window's keyboard focus is;
//                              fails when no control of it has the focus
//   close-box                  the close box (SC_CLOSE) and waits until the window is gone
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tools/addon-pack-gui/resource.h"
#include "win32/dialog.h"
#include "win32/windows_api.h"
#include <commctrl.h>

namespace {

using namespace std::chrono_literals;

constexpr wchar_t kPackWindow[] = L"Orvalin add-on packer";

// One step's fields: its action and arguments, and the window it works on.
struct Step {
  std::wstring title = kPackWindow;
  std::vector<std::wstring> fields;  // the action first

  const std::wstring& action() const { return fields.front(); }
  std::size_t arguments() const { return fields.size() - 1; }
  const std::wstring& operator[](std::size_t i) const { return fields.at(i + 1); }
  int Number(std::size_t i) const { return std::stoi(win32::Utf8Text((*this)[i])); }
};

std::vector<std::wstring> Fields(const std::string& line) {
  std::vector<std::wstring> fields;
  std::size_t begin = 0;
  for (std::size_t tab; (tab = line.find('\t', begin)) != std::string::npos; begin = tab + 1) {
    fields.push_back(win32::WideText(line.substr(begin, tab - begin)));
  }
  fields.push_back(win32::WideText(line.substr(begin)));
  return fields;
}

Step ReadStep(const std::string& line) {
  Step step;
  step.fields = Fields(line);
  if (step.fields.size() > 2 && step.fields[0] == L"-w") {
    step.title = step.fields[1];
    step.fields.erase(step.fields.begin(), step.fields.begin() + 2);
  }
  return step;
}

// Prints what a step shows, each of its lines after "| " (an edit control's lines end in
// "\r\n").
void Show(const std::string& text) {
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = text.find('\n', begin);
    std::string line = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::printf("| %s\n", line.c_str());
    if (end == std::string::npos) return;
    begin = end + 1;
  }
}

// A command line that CommandLineToArgvW and the C run time split back into `arguments`.
std::wstring CommandLine(const std::vector<std::wstring>& arguments) {
  std::wstring line;
  for (const std::wstring& argument : arguments) {
    if (!line.empty()) line += L' ';
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
      line += argument;
      continue;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      // Backslashes before a quote are escapes: doubled, and the quote escaped too.
      line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
      line += c;
      backslashes = 0;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
  }
  return line;
}

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Process = std::unique_ptr<void, HandleCloser>;

class Driver {
 public:
  explicit Driver(std::chrono::seconds limit) : limit_(limit) {}

  void Do(const Step& step) {
    title_ = step.title;
    const std::wstring& action = step.action();
    const std::size_t n = step.arguments();
    if (action == L"start" && n >= 1) return Start(step);
    if (action == L"cd" && n == 1) {
      folder_ = step[0];
      return;
    }
    if (action == L"env" && (n == 1 || n == 2)) {
      // Started programs inherit the driver's environment.
      if (!SetEnvironmentVariableW(step[0].c_str(), n == 2 ? step[1].c_str() : nullptr)) {
        throw std::runtime_error("cannot set " + win32::Utf8Text(step[0]));
      }
      return;
    }
    if (action == L"end" && n == 0) return End();
    if (action == L"run" && n >= 1) return RunToEnd(step);
    if (action == L"wait" && n == 0) return WaitFor([this] { return Visible(); }, "the window");
    if (action == L"painted" && n == 0) return WaitFor([this] { return Painted(Window()); }, "the window painted");
    if (action == L"set" && n == 2) {
      SendMessageW(Item(step.Number(0)), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(step[1].c_str()));
      return;
    }
    if (action == L"choose" && n == 2) return Choose(step.Number(0), step.Number(1));
    if (action == L"click" && n == 1) {
      PostMessageW(Item(step.Number(0)), BM_CLICK, 0, 0);
      return;
    }
    if (action == L"focus" && n == 1) {
      SendMessageW(Window(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(step.Number(0))), TRUE);
      return;
    }
    if (action == L"wait-enabled" && n == 1) {
      return WaitFor([&] { return IsWindowEnabled(Item(step.Number(0))) != FALSE; }, "the control to be enabled");
    }
    if (action == L"text" && n == 1) return Show(Text(step.Number(0)));
    if (action == L"wait-text" && n == 2) return WaitForText(step.Number(0), win32::Utf8Text(step[1]));
    if (action == L"wait-progress" && n == 0) {
      return WaitFor([this] { return SendMessageW(Item(IDC_PROGRESS), PBM_GETPOS, 0, 0) > 0; }, "progress");
    }
    if (action == L"list" && n == 1) return ShowList(step.Number(0));
    if (action == L"select" && n == 2) return Select(step.Number(0), step.Number(1));
    if (action == L"clipboard" && n == 0) return ShowClipboard();
    if (action == L"rect" && n <= 1) return ShowRect(n == 1 ? Item(step.Number(0)) : Window());
    if (action == L"resize" && n == 2) {
      SetWindowPos(Window(), nullptr, 0, 0, step.Number(0), step.Number(1), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return;
    }
    if (action == L"close" && n == 0) {
      PostMessageW(Window(), WM_COMMAND, IDCANCEL, 0);
      return WaitFor([this] { return FindWindowW(nullptr, title_.c_str()) == nullptr; }, "the window to close");
    }
    if (action == L"escape" && n == 0) return PressEscape();
    if (action == L"focused" && n == 0) return Show(std::to_string(GetDlgCtrlID(Focus())));
    if (action == L"close-box" && n == 0) {
      PostMessageW(Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
      return WaitFor([this] { return FindWindowW(nullptr, title_.c_str()) == nullptr; }, "the window to close");
    }
    throw std::runtime_error("unknown step, or the wrong number of fields");
  }

 private:
  template <class Done>
  void WaitFor(Done done, const std::string& what) const {
    const auto end = std::chrono::steady_clock::now() + limit_;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) throw std::runtime_error("timed out waiting for " + what);
      std::this_thread::sleep_for(20ms);
    }
  }

  HWND Window() const {
    const HWND window = FindWindowW(nullptr, title_.c_str());
    if (!window) throw std::runtime_error("the window " + win32::Utf8Text(title_) + " is not there");
    return window;
  }

  HWND Item(int id) const { return GetDlgItem(Window(), id); }

  // A dialog exists before it is shown; its controls hold their first texts only then.
  bool Visible() const {
    const HWND window = FindWindowW(nullptr, title_.c_str());
    return window && IsWindowVisible(window);
  }

  static BOOL CALLBACK NoteUnpainted(HWND control, LPARAM unpainted) {
    if (IsWindowVisible(control) && GetUpdateRect(control, nullptr, FALSE)) *reinterpret_cast<bool*>(unpainted) = true;
    return TRUE;
  }

  static bool Painted(HWND window) {
    if (!IsWindowVisible(window) || GetUpdateRect(window, nullptr, FALSE)) return false;
    bool unpainted = false;
    EnumChildWindows(window, NoteUnpainted, reinterpret_cast<LPARAM>(&unpainted));
    return !unpainted;
  }

  std::string Text(int id) const {
    wchar_t text[8192] = {};
    SendMessageW(Item(id), WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text));
    return win32::Utf8Text(text);
  }

  void WaitForText(int id, const std::string& part) const {
    try {
      WaitFor([&] { return Text(id).find(part) != std::string::npos; }, "\"" + part + "\"");
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(std::string(e.what()) + "; the text is \"" + Text(id) + "\"");
    }
  }

  // The key goes where a key pressed would: to the control with the keyboard focus, through
  // the window's message loop (and so the dialog manager's handling of Esc).
  void PressEscape() const {
    const HWND focus = Focus();
    PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageW(focus, WM_KEYUP, VK_ESCAPE, 0xC0010001);
  }

  // The control of the window's thread with the keyboard focus.
  HWND Focus() const {
    GUITHREADINFO focus{};
    focus.cbSize = sizeof focus;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(Window(), nullptr), &focus) || focus.hwndFocus == nullptr) {
      throw std::runtime_error("no control of the window has the keyboard focus");
    }
    return focus.hwndFocus;
  }

  // A program of the same prefix, its command line from the step's fields after the action.
  // With `output`, what it prints goes there; it inherits no other handle of ours.
  Process Launch(const Step& step, HANDLE output) const {
    std::wstring command = CommandLine({step.fields.begin() + 1, step.fields.end()});
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (output) {
      SetHandleInformation(output, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdOutput = startup.hStdError = output;
    }
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, output != nullptr, output ? CREATE_NO_WINDOW : 0,
                        nullptr, folder_.empty() ? nullptr : folder_.c_str(), &startup, &started)) {
      throw std::runtime_error("cannot start " + win32::Utf8Text(step[0]) + " (error " + std::to_string(GetLastError()) + ")");
    }
    CloseHandle(started.hThread);
    return Process(started.hProcess);
  }

  void Start(const Step& step) {
    if (started_) throw std::runtime_error("a started program has not ended yet");
    started_ = Launch(step, nullptr);
  }

  void WaitForExit(HANDLE process, const std::string& what) const {
    WaitFor([process] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, what + " to end");
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    if (code != 0) throw std::runtime_error(what + " ended with exit code " + std::to_string(code));
  }

  void End() {
    if (!started_) throw std::runtime_error("no program was started");
    const Process process = std::move(started_);
    WaitForExit(process.get(), "the window's program");
  }

  // What a console program prints goes where the driver's own errors go: the test's log.
  void RunToEnd(const Step& step) const {
    const Process process = Launch(step, GetStdHandle(STD_ERROR_HANDLE));
    WaitForExit(process.get(), win32::Utf8Text(step[0]));
  }

  void Choose(int id, LPARAM data) const {
    const HWND box = Item(id);
    const auto count = SendMessageW(box, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      if (SendMessageW(box, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data) {
        SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
        return;
      }
    }
    throw std::runtime_error("no such item");
  }

  // Memory in the process of `window`, for the messages whose arguments point to memory.
  class RemoteMemory {
   public:
    RemoteMemory(HWND window, std::size_t bytes) {
      DWORD process_id = 0;
      GetWindowThreadProcessId(window, &process_id);
      process_.reset(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process_id));
      if (!process_) throw std::runtime_error("cannot open the window's process");
      memory_ = static_cast<char*>(VirtualAllocEx(process_.get(), nullptr, bytes, MEM_COMMIT, PAGE_READWRITE));
      if (!memory_) throw std::runtime_error("no memory in the window's process");
    }
    ~RemoteMemory() { VirtualFreeEx(process_.get(), memory_, 0, MEM_RELEASE); }
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;
    HANDLE process() const { return process_.get(); }
    char* get() const { return memory_; }

   private:
    Process process_;
    char* memory_ = nullptr;
  };

  void Select(int id, int row) const {
    const HWND list = Item(id);
    const RemoteMemory remote(list, sizeof(LVITEMW));
    LVITEMW item{};
    item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
    WriteProcessMemory(remote.process(), remote.get(), &item, sizeof item, nullptr);
    if (!SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote.get()))) {
      throw std::runtime_error("no row " + std::to_string(row));
    }
  }

  // The list view lives in another process: its rows are read through memory of that process.
  void ShowList(int id) const {
    const HWND list = Item(id);
    constexpr int kChars = 4096;
    const RemoteMemory remote_memory(list, sizeof(LVITEMW) + kChars * sizeof(wchar_t));
    const HANDLE process = remote_memory.process();
    char* const remote = remote_memory.get();
    const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) {
      std::string line;
      for (int column = 0; column < 2; ++column) {
        LVITEMW item{};
        item.iSubItem = column;
        item.cchTextMax = kChars;
        item.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(LVITEMW));
        WriteProcessMemory(process, remote, &item, sizeof item, nullptr);
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote));
        wchar_t text[kChars] = {};
        ReadProcessMemory(process, remote + sizeof(LVITEMW), text, sizeof text - sizeof(wchar_t), nullptr);
        line += (column ? "\t" : "") + win32::Utf8Text(text);
      }
      Show(line);
    }
  }

  static void ShowClipboard() {
    if (!OpenClipboard(nullptr)) throw std::runtime_error("the clipboard is busy");
    const HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const auto* text = data ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
    const std::string copied = text ? win32::Utf8Text(text) : "";
    if (text) GlobalUnlock(data);
    CloseClipboard();
    if (!text) throw std::runtime_error("no text on the clipboard");
    Show(copied);
  }

  static void ShowRect(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    Show(std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + "+" + std::to_string(r.left) +
         "+" + std::to_string(r.top));
  }

  std::chrono::seconds limit_;
  std::wstring title_ = kPackWindow;
  std::wstring folder_;  // the started programs' current folder; empty: the driver's
  Process started_;
};

// One line of `in` without its line break; false at the end.
bool ReadLine(std::FILE* in, std::string& line) {
  line.clear();
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, in)) {
    line += buffer;
    if (line.back() == '\n') break;
  }
  if (line.empty()) return false;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return true;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

int Run(int argc, wchar_t** argv) {
  std::chrono::seconds limit = 300s;
  int next = 1;
  if (argc > next + 1 && std::wstring(argv[next]) == L"--limit") {
    limit = std::chrono::seconds(std::stoi(win32::Utf8Text(argv[next + 1])));
    next += 2;
  }
  std::unique_ptr<std::FILE, FileCloser> script;
  if (argc > next) {
    script.reset(_wfopen(argv[next], L"rb"));
    if (!script) throw std::runtime_error("cannot read " + win32::Utf8Text(argv[next]));
  }
  Driver driver(limit);
  std::string line;
  while (ReadLine(script ? script.get() : stdin, line)) {
    if (line.empty()) continue;
    try {
      driver.Do(ReadStep(line));
      std::printf("ok\n");
    } catch (const std::exception& e) {
      std::printf("failed\t%s\n", e.what());
    }
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window_driver: %s\n", e.what());
    return 1;
  }
}
