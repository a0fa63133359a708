// window_shown: how long a program takes from its start to a window a user can see.
//   window_shown [--ready ID PART] TITLE PROGRAM [ARGUMENT]
// Starts PROGRAM (with ARGUMENT, quoted), waits until a top-level window titled TITLE of
// that process is visible and has nothing left to paint (neither it nor a control of it has
// an update region: the user sees all of it), and prints the milliseconds since the start;
// with --ready, then waits until the text of control ID holds PART (the window shows what
// it was started on) and prints the milliseconds until then too. Then closes the program's
// windows (WM_CLOSE), the one measured first, until the program has ended. Exit 1 on a
// failure, or when a wait has lasted 10 minutes (a limit against hangs only).
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "win32/windows_api.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Started {
  HANDLE process;
  DWORD id;
  Clock::time_point at;
};

Started Start(const std::wstring& program, const wchar_t* argument) {
  std::wstring command = L"\"" + program + L"\"";
  if (argument) command += L" \"" + std::wstring(argument) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const auto at = Clock::now();
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    throw std::runtime_error("cannot start the program (error " + std::to_string(GetLastError()) + ")");
  }
  CloseHandle(process.hThread);
  return {process.hProcess, process.dwProcessId, at};
}

BOOL CALLBACK NoteUnpainted(HWND control, LPARAM unpainted) {
  if (IsWindowVisible(control) && GetUpdateRect(control, nullptr, FALSE)) *reinterpret_cast<bool*>(unpainted) = true;
  return TRUE;
}

// Visible, and painted through: what a user sees is the whole window.
bool Shown(HWND window) {
  if (!window || !IsWindowVisible(window) || GetUpdateRect(window, nullptr, FALSE)) return false;
  bool unpainted = false;
  EnumChildWindows(window, NoteUnpainted, reinterpret_cast<LPARAM>(&unpainted));
  return !unpainted;
}

HWND WindowOf(DWORD process_id, const wchar_t* title) {
  for (HWND window = FindWindowW(nullptr, title); window; window = FindWindowExW(nullptr, window, nullptr, title)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == process_id) return window;
  }
  return nullptr;
}

std::wstring Text(HWND control) {
  wchar_t text[8192] = {};
  SendMessageW(control, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text));
  return text;
}

// Polls `done` until it holds; the program must not end first.
template <class Done>
void WaitFor(const Started& started, Done done, const char* what) {
  const auto limit = Clock::now() + 10min;
  while (!done()) {
    if (WaitForSingleObject(started.process, 0) == WAIT_OBJECT_0) throw std::runtime_error("the program ended first");
    if (Clock::now() > limit) throw std::runtime_error(std::string("timed out waiting for ") + what);
    std::this_thread::sleep_for(5ms);
  }
}

BOOL CALLBACK CloseOne(HWND window, LPARAM process_id) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == static_cast<DWORD>(process_id) && IsWindowVisible(window)) PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

// A dialog over another (the installer window over the packer's) closes first; then the
// next one, until none is left.
void CloseAll(const Started& started, HWND first) {
  PostMessageW(first, WM_CLOSE, 0, 0);
  const auto limit = Clock::now() + 10min;
  while (WaitForSingleObject(started.process, 200) == WAIT_TIMEOUT) {
    if (Clock::now() > limit) throw std::runtime_error("the program did not end");
    EnumWindows(CloseOne, static_cast<LPARAM>(started.id));
  }
}

void PrintSince(const Started& started) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started.at).count();
  std::printf("%lld ", static_cast<long long>(ms));
}

int Run(int argc, wchar_t** argv) {
  int ready_id = 0;
  std::wstring ready_part;
  if (argc > 3 && std::wstring(argv[1]) == L"--ready") {
    ready_id = std::stoi(argv[2]);
    ready_part = argv[3];
    argv += 3;
    argc -= 3;
  }
  if (argc < 3 || argc > 4) throw std::runtime_error("usage: window_shown [--ready ID PART] TITLE PROGRAM [ARGUMENT]");
  const Started started = Start(argv[2], argc == 4 ? argv[3] : nullptr);
  HWND window = nullptr;
  WaitFor(started, [&] { return Shown(window = WindowOf(started.id, argv[1])); }, "the window");
  PrintSince(started);
  if (ready_id) {
    const HWND control = GetDlgItem(window, ready_id);
    WaitFor(started, [&] { return Text(control).find(ready_part) != std::wstring::npos; }, "the text");
    PrintSince(started);
  }
  std::printf("\n");
  std::fflush(stdout);
  CloseAll(started, window);
  CloseHandle(started.process);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window_shown: %s\n", e.what());
    return 1;
  }
}
