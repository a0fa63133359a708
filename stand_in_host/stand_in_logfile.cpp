// The stand-in host library: a LogFile.dll in place of the host's log library, for
// `addon-pack try` (which ships it), the demo and the tests. It does no logging, it records
// each call so a run can be read back for what the installer handed over, and a test can
// tell it what export "9" returns and which export faults.
//
// Files beside the DLL (its own folder, whatever name it was copied to):
//   LogFile.calls     written: one line per event, ending in "\n", fields joined by "|",
//                     texts as the raw bytes received (no escaping), numbers as unsigned
//                     decimal, a null text as "(null)":
//                       attach                  the library was loaded (DllMain)
//                       1|<log file>|<referrer>|<add-on line>
//                       9|<name>
//                       3|<line>|<value>
//                       4|<value>|<value>
//                       2|<value>
//                       detach                  the library was released (DllMain)
//   LogFile.settings  read at every call, lines "key=value"; unknown lines are ignored:
//                       nine=text:<text>        "9" returns <text>
//                       nine=empty              "9" returns ""
//                       nine=null               "9" returns a null address
//                       nine=bad-pointer        "9" returns an address of reserved memory,
//                                               which faults when read
//                       nine=unterminated:<n>   "9" returns <n> bytes 'x', with no zero,
//                                               right before memory that faults when read
//                       (no nine line: "9" returns kDefaultLookup)
//                       fault=<export>:access   <export> writes through a null address
//                       fault=<export>:raise:<hex code>   <export> calls RaiseException
//                       hold=<export>           <export> returns only once a file
//                                               LogFile.go is beside the DLL (at most
//                                               two minutes), as a host that hangs
//                       log=write               "1" opens the log file it is given
//                                               through the ANSI call and appends
//                                               "opened", as the host's library does
//                     A fault or hold happens after the call has been recorded.
//   LogFile.go        see hold=<export>.
// The DLL names its own folder in UTF-16, so it works from a folder of any name.
//
// The exports are listed in .def files with quoted digit names (one per build variant),
// so the functions carry no dllexport and their decorated names are not exported.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t kRecordFile[] = L"LogFile.calls";
constexpr const wchar_t kSettingsFile[] = L"LogFile.settings";
constexpr const wchar_t kGoFile[] = L"LogFile.go";
constexpr const char kDefaultLookup[] = "Host catalogue";

// The DLL's own folder with a trailing "\", set when the library is attached.
std::wstring own_folder;

std::string Text(const char* text) { return text ? std::string(text) : std::string("(null)"); }
std::string Number(std::uint32_t value) { return std::to_string(value); }

// Whole-line appends through kernel32 alone, so DllMain may call it too.
void Record(const std::string& line) {
  const std::wstring path = own_folder + kRecordFile;
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string data = line + "\n";
  DWORD written = 0;
  WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
  CloseHandle(file);
}

// The settings file's lines, read afresh so a test may change it between calls.
std::vector<std::string> SettingsLines() {
  std::ifstream settings(std::filesystem::path(own_folder + kSettingsFile), std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(settings, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The value of the first "key=value" line for key; found is false without one.
std::string Setting(const std::string& key, bool& found) {
  for (const std::string& line : SettingsLines()) {
    if (StartsWith(line, key + "=")) {
      found = true;
      return line.substr(key.size() + 1);
    }
  }
  found = false;
  return {};
}

// Raises the fault the settings ask of this export, if any.
void FaultIfAsked(const char* export_name) {
  const std::string access = std::string("fault=") + export_name + ":access";
  const std::string raise = std::string("fault=") + export_name + ":raise:";
  for (const std::string& line : SettingsLines()) {
    if (line == access) {
      // Volatile, so the compiler emits a real store instead of a trap instruction.
      int* volatile nowhere = nullptr;
      *nowhere = 1;
    }
    if (StartsWith(line, raise)) {
      const auto code = static_cast<DWORD>(std::strtoul(line.c_str() + raise.size(), nullptr, 16));
      RaiseException(code, 0, 0, nullptr);
    }
  }
}

// Waits for LogFile.go when the settings ask this export to hold.
void HoldIfAsked(const char* export_name) {
  const std::string hold = std::string("hold=") + export_name;
  bool asked = false;
  for (const std::string& line : SettingsLines()) asked = asked || line == hold;
  if (!asked) return;
  const std::wstring go = own_folder + kGoFile;
  for (int waited = 0; waited < 120000 && GetFileAttributesW(go.c_str()) == INVALID_FILE_ATTRIBUTES; waited += 50)
    Sleep(50);
}

// Opens the log file as the host's library would, when the settings ask for it.
void WriteLogIfAsked(const char* log_file) {
  bool found = false;
  if (Setting("log", found) != "write" || log_file == nullptr) return;
  HANDLE file = CreateFileA(log_file, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, "opened\n", 7, &written, nullptr);
  CloseHandle(file);
}

// What "9" hands back; static, because the caller reads it after the call returns.
std::string lookup_result;

constexpr SIZE_T kPage = 4096;

// `usable` bytes of memory that can be read, followed by a page that faults when read.
// Reserved once per call and never freed: the caller reads it after the call returns.
char* BeforeUnmappedPage(SIZE_T usable) {
  const SIZE_T committed = (usable + kPage - 1) / kPage * kPage;
  auto* region = static_cast<char*>(VirtualAlloc(nullptr, committed + kPage, MEM_RESERVE, PAGE_NOACCESS));
  if (region == nullptr) return nullptr;
  if (committed != 0 && VirtualAlloc(region, committed, MEM_COMMIT, PAGE_READWRITE) == nullptr) return nullptr;
  return region + committed - usable;
}

// A text of `length` bytes 'x' with no terminating zero, ending where readable memory ends.
const char* UnterminatedText(SIZE_T length) {
  char* text = BeforeUnmappedPage(length);
  if (text != nullptr) FillMemory(text, length, 'x');
  return text;
}

}  // namespace

extern "C" {

int __stdcall LogOpen(const char* log_file, const char* referrer, const char* addon_line) {
  Record("1|" + Text(log_file) + "|" + Text(referrer) + "|" + Text(addon_line));
  WriteLogIfAsked(log_file);
  FaultIfAsked("1");
  HoldIfAsked("1");
  return 1;
}

int __stdcall LogWriteLine(const char* line, std::uint32_t value) {
  Record("3|" + Text(line) + "|" + Number(value));
  FaultIfAsked("3");
  return 1;
}

const char* __stdcall LogLookUp(const char* name) {
  Record("9|" + Text(name));
  FaultIfAsked("9");
  bool found = false;
  const std::string nine = Setting("nine", found);
  if (!found) {
    lookup_result = kDefaultLookup;
  } else if (nine == "null") {
    return nullptr;
  } else if (nine == "bad-pointer") {
    return BeforeUnmappedPage(0);
  } else if (const std::string unterminated = "unterminated:"; StartsWith(nine, unterminated)) {
    return UnterminatedText(std::strtoul(nine.c_str() + unterminated.size(), nullptr, 10));
  } else if (nine == "empty") {
    lookup_result.clear();
  } else if (nine.compare(0, 5, "text:") == 0) {
    lookup_result = nine.substr(5);
  } else {
    lookup_result = kDefaultLookup;
  }
  return lookup_result.c_str();
}

int __stdcall LogSetOptions(std::uint32_t first, std::uint32_t second) {
  Record("4|" + Number(first) + "|" + Number(second));
  FaultIfAsked("4");
  return 1;
}

int __stdcall LogClose(std::uint32_t value) {
  Record("2|" + Number(value));
  FaultIfAsked("2");
  return 1;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
    own_folder.assign(path, length);
    own_folder.erase(own_folder.find_last_of(L'\\') + 1);
    Record("attach");
  } else if (reason == DLL_PROCESS_DETACH) {
    Record("detach");
  }
  return TRUE;
}

}  // extern "C"
