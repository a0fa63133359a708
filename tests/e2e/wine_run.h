// Runs the real installer under Wine, in the test's own prefix, and reads back
// what it did from Wine's relay trace: every message box, registry key opening and
// library load of the installer's own process, the texts it wrote for a debugger, and its
// exit code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct MessageBoxCall {
  std::string text;     // unescaped
  std::string caption;  // unescaped
  std::uint32_t flags = 0;
  std::uint32_t owner = 0;
  bool operator==(const MessageBoxCall&) const = default;
};

struct RegOpenCall {
  std::uint32_t root = 0;  // 80000001 = HKEY_CURRENT_USER, 80000002 = HKEY_LOCAL_MACHINE
  std::string path;
  std::uint32_t access = 0;
};

struct RunResult {
  int exit_code = -1;
  std::vector<MessageBoxCall> boxes;
  std::vector<RegOpenCall> reg_opens;
  std::vector<std::string> library_loads;       // LoadLibraryExW arguments that name a path (not a system library's file name)
  std::vector<std::string> proc_lookups;        // GetProcAddress names after the first library load ("#n" for an ordinal)
  // From the process's start: the calls that shape its DLL search, CoInitialize, and the
  // load and release of the library it loaded, in order, as "Function(argument)".
  std::vector<std::string> dll_search;
  int co_initialize = 0;
  int co_uninitialize = 0;
  std::vector<std::string> debug_texts;         // OutputDebugStringA texts (unescaped; Wine cuts long ones short)
  std::vector<bool> debug_texts_cut;            // for each debug text: Wine cut it short
  std::string trace;                            // the installer's own trace lines
};

// The prefix this process runs Wine in: the slot ctest gave the test, made and warmed on
// first use (tests/wine/make-prefix.sh), or, outside ctest, the private prefix itself.
const std::filesystem::path& Prefix();

// The factor of the end-to-end runs' time limits: ADDON_TIME_SCALE (ctest passes the build's
// own), 3 when it is not set. A limit is there to end a hung run, and a busy machine is
// slow, not hung: every run this file starts is killed only after its limit times this.
int TimeScale();

// Linux path -> the Windows path Wine gives it on drive Z:.
std::string WindowsPath(const std::filesystem::path& p);

// Runs `exe` with `working_dir` as its current folder. The run is killed after
// `timeout_seconds`. A `locale` (such as "ja_JP.UTF-8") is set as LC_ALL for the run: Wine
// takes the ANSI code page from it.
RunResult RunUnderWine(const std::filesystem::path& exe, const std::filesystem::path& working_dir,
                       int timeout_seconds = 60, const std::string& locale = "");

// Starts `exe` under Wine in the background, untraced, with `working_dir` as its current
// folder, and returns the process id of the program (Wine's loader runs it in the process
// it was started as).
int StartUnderWine(const std::filesystem::path& exe, const std::filesystem::path& working_dir);
// The same, with a command line.
int StartUnderWine(const std::filesystem::path& exe, const std::filesystem::path& working_dir,
                   const std::vector<std::string>& arguments);

// Runs `exe` untraced with `arguments`, `working_dir` its current folder, and returns what
// it wrote to stdout; killed after `timeout_seconds`. Throws std::runtime_error with the
// output when it exits other than 0.
std::string OutputUnderWine(const std::filesystem::path& exe, const std::filesystem::path& working_dir,
                            const std::vector<std::string>& arguments, int timeout_seconds = 60);

// One program to start: which, and in which current folder (one per launch: its trace is
// kept beside it).
struct Launch {
  std::filesystem::path exe;
  std::filesystem::path working_dir;
  std::string locale = "";  // LC_ALL for the run, as for RunUnderWine
};

// Starts every launch at once, in the same prefix, and waits for them all; each run is
// killed after `timeout_seconds`. The results are in the launches' order.
std::vector<RunResult> RunTogetherUnderWine(const std::vector<Launch>& launches, int timeout_seconds = 60);

// Deletes `delete_keys`, then imports a .reg text, in the prefix's 64-bit registry view.
void ImportRegistry(const std::vector<std::string>& delete_keys, const std::string& reg_text,
                    const std::filesystem::path& scratch);

// Sets a string value of any text (`utf8`) in the prefix's 64-bit view with `reg add`,
// which takes it whole: a .reg file of the REGEDIT4 kind holds only ANSI text. `type` is
// "REG_SZ" or "REG_EXPAND_SZ".
void AddRegistryString(const std::string& key, const std::string& name, const std::string& utf8,
                       const std::string& type = "REG_SZ");

// A string value as `reg query` shows it: its type ("REG_SZ", "REG_EXPAND_SZ") and text;
// nullopt when it is absent.
struct RegistryText {
  std::string type;
  std::string utf8;
};
std::optional<RegistryText> QueryRegistryString(const std::string& key, const std::string& name);

}  // namespace e2e
