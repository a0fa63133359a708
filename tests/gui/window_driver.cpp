// Works the packer's window from outside, as a user would, for the test under Wine: one
// action per run, on the window titled "Orvalin add-on packer" of the same prefix, or with
// "-w TITLE" first, on the window of that title (the installer window, "Add-on installer").
//   window_driver wait                     until the window is there (120 s at most: the
//                                          first program on a new display builds font caches)
//   window_driver set ID TEXT              a control's text (WM_SETTEXT)
//   window_driver choose ID DATA           a drop-down's item by its data, as if picked
//   window_driver click ID                 a button (BM_CLICK)
//   window_driver text ID                  prints a control's text
//   window_driver wait-text ID PART [S]    until the text holds PART (S seconds, 60)
//   window_driver wait-progress            until the progress bar has moved
//   window_driver list ID                  prints a list view's rows, "kind<TAB>text"
//   window_driver clipboard                prints the clipboard's text
//   window_driver rect [ID]                prints the window's (or a control's) place as WxH+X+Y
//   window_driver resize W H               sizes the window as a drag of its frame would
//   window_driver close                    Esc (IDCANCEL) and waits until it is gone
// Texts are UTF-8; failures print a line on stderr and exit 1.
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "tools/addon-pack-gui/resource.h"
#include "win32/dialog.h"
#include "win32/windows_api.h"
#include <commctrl.h>

namespace {

using namespace std::chrono_literals;

std::wstring g_title = L"Orvalin add-on packer";

HWND FindPackWindow() { return FindWindowW(nullptr, g_title.c_str()); }

HWND PackWindow() {
  const HWND window = FindPackWindow();
  if (!window) throw std::runtime_error("the window " + win32::Utf8Text(g_title) + " is not there");
  return window;
}

template <class Done>
void WaitFor(Done done, std::chrono::seconds limit, const std::string& what) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) throw std::runtime_error("timed out waiting for " + what);
    std::this_thread::sleep_for(50ms);
  }
}

std::string Text(int id) {
  const HWND item = GetDlgItem(PackWindow(), id);
  wchar_t text[8192] = {};
  SendMessageW(item, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text));
  return win32::Utf8Text(text);
}

// The list view lives in another process: its rows are read through memory of that process.
void PrintList(int id) {
  const HWND list = GetDlgItem(PackWindow(), id);
  DWORD process_id = 0;
  GetWindowThreadProcessId(list, &process_id);
  const HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process_id);
  if (!process) throw std::runtime_error("cannot open the window's process");
  constexpr int kChars = 4096;
  auto* remote = static_cast<char*>(VirtualAllocEx(process, nullptr, sizeof(LVITEMW) + kChars * sizeof(wchar_t),
                                                   MEM_COMMIT, PAGE_READWRITE));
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
    std::printf("%s\n", line.c_str());
  }
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
}

void Choose(int id, LPARAM data) {
  const HWND window = PackWindow();
  const HWND box = GetDlgItem(window, id);
  const auto count = SendMessageW(box, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    if (SendMessageW(box, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data) {
      SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
      return;
    }
  }
  throw std::runtime_error("no such item");
}

void PrintClipboard() {
  if (!OpenClipboard(nullptr)) throw std::runtime_error("the clipboard is busy");
  const HANDLE data = GetClipboardData(CF_UNICODETEXT);
  const auto* text = data ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
  const std::string copied = text ? win32::Utf8Text(text) : "";
  if (text) GlobalUnlock(data);
  CloseClipboard();
  if (!text) throw std::runtime_error("no text on the clipboard");
  std::printf("%s\n", copied.c_str());
}

int Id(const wchar_t* text) { return std::stoi(win32::Utf8Text(text)); }

void Run(int argc, wchar_t** argv) {
  if (argc > 3 && std::wstring(argv[1]) == L"-w") {
    g_title = argv[2];
    argv += 2;
    argc -= 2;
  }
  const std::wstring action = argc > 1 ? argv[1] : L"";
  if (action == L"wait") return WaitFor([] { return FindPackWindow() != nullptr; }, 120s, "the window");
  if (action == L"set" && argc == 4) {
    SendMessageW(GetDlgItem(PackWindow(), Id(argv[2])), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[3]));
    return;
  }
  if (action == L"choose" && argc == 4) return Choose(Id(argv[2]), Id(argv[3]));
  if (action == L"click" && argc == 3) {
    PostMessageW(GetDlgItem(PackWindow(), Id(argv[2])), BM_CLICK, 0, 0);
    return;
  }
  if (action == L"text" && argc == 3) {
    std::printf("%s\n", Text(Id(argv[2])).c_str());
    return;
  }
  if (action == L"wait-text" && (argc == 4 || argc == 5)) {
    const int id = Id(argv[2]);
    const std::string part = win32::Utf8Text(argv[3]);
    const std::chrono::seconds limit(argc == 5 ? Id(argv[4]) : 60);
    try {
      WaitFor([&] { return Text(id).find(part) != std::string::npos; }, limit, "\"" + part + "\"");
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(std::string(e.what()) + "; the text is \"" + Text(id) + "\"");
    }
    return;
  }
  if (action == L"wait-progress") {
    return WaitFor([] { return SendMessageW(GetDlgItem(PackWindow(), IDC_PROGRESS), PBM_GETPOS, 0, 0) > 0; }, 60s,
                   "progress");
  }
  if (action == L"list" && argc == 3) return PrintList(Id(argv[2]));
  if (action == L"clipboard") return PrintClipboard();
  if (action == L"resize" && argc == 4) {
    SetWindowPos(PackWindow(), nullptr, 0, 0, Id(argv[2]), Id(argv[3]), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  if (action == L"rect" && argc <= 3) {
    RECT r;
    GetWindowRect(argc == 3 ? GetDlgItem(PackWindow(), Id(argv[2])) : PackWindow(), &r);
    std::printf("%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
    return;
  }
  if (action == L"close") {
    PostMessageW(PackWindow(), WM_COMMAND, IDCANCEL, 0);
    return WaitFor([] { return FindPackWindow() == nullptr; }, 30s, "the window to close");
  }
  throw std::runtime_error("unknown action");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  try {
    Run(argc, argv);
    std::fflush(stdout);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window_driver: %s\n", e.what());
    return 1;
  }
}
