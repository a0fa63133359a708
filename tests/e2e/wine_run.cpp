// Driving Wine from the end-to-end tests.
#include "wine_run.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "tests/support/files.h"
#include "tools/addon-pack/try_report.h"

namespace e2e {
namespace fs = std::filesystem;
namespace {

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int RunShell(const std::string& command) {
  const int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int ScaledSeconds(int seconds) { return seconds * TimeScale(); }

std::string WineEnv() {
  return "WINEPREFIX=" + ShellQuote(Prefix().string()) + " WINEDLLOVERRIDES='mscoree,mshtml=' ";
}

// The slot of CTEST_RESOURCE_GROUP_0_WINE_PREFIXES ("id:N,slots:1"), or nullopt.
std::optional<std::string> SlotOfThisTest() {
  const char* group = std::getenv("CTEST_RESOURCE_GROUP_0_WINE_PREFIXES");
  if (group == nullptr) return std::nullopt;
  static const std::regex slot(R"(id:([a-z0-9_]+),slots:1)");
  std::cmatch m;
  if (!std::regex_match(group, m, slot)) throw std::runtime_error(std::string("no prefix slot in ") + group);
  return m[1].str();
}

// Makes `prefix` a warm prefix unless it is one: it exists, and its wineserver runs
// (`wineserver -p` exits with 2 when it runs already, after a few milliseconds). A server
// this starts is warmed by make-prefix.sh before any traced run, whose trace would
// otherwise catch the service processes of a cold start.
void Prepare(const fs::path& prefix) {
  const std::string env = "WINEPREFIX=" + ShellQuote(prefix.string()) + " WINEDEBUG=-all ";
  if (fs::exists(prefix / "system.reg") && RunShell(env + "wineserver -p </dev/null >/dev/null 2>&1") == 2) return;
  const std::string make = ShellQuote(ADDON_MAKE_PREFIX) + " " + ShellQuote(prefix.string()) + " " +
                           ShellQuote(ADDON_WINEPREFIX) + " </dev/null >/dev/null 2>&1";
  if (RunShell(make) != 0) throw std::runtime_error("cannot make the Wine prefix " + prefix.string());
}

// The quoted texts among a relay call's arguments, in order.
std::vector<std::string> QuotedArgs(const std::string& args) {
  std::vector<std::string> texts;
  for (const auto& argument : addon::pack::RelayArguments(args))
    if (argument.text) texts.push_back(*argument.text);
  return texts;
}

// The hexadecimal word of each argument.
std::vector<std::uint32_t> Words(const std::string& args) {
  std::vector<std::uint32_t> words;
  for (const auto& argument : addon::pack::RelayArguments(args)) words.push_back(argument.word);
  return words;
}

// The installer's process: the one that calls CoInitialize first.
std::string InstallerPid(const std::string& trace) {
  const std::size_t call = trace.find(".CoInitialize(");
  if (call == std::string::npos) return "";
  const std::size_t line = trace.rfind('\n', call);
  return trace.substr(line == std::string::npos ? 0 : line + 1, 4);
}

bool ShapesDllSearch(const std::string& function) {
  return function == "SetDefaultDllDirectories" || function == "SetDllDirectoryA" ||
         function == "SetDllDirectoryW" || function == "AddDllDirectory" || function == "RemoveDllDirectory";
}

// A library the installer loads by its path (the host's): not a system one by file name,
// nor a file Wine's own libraries map as data (flags other than 0, such as the theme).
bool LoadsByPath(const std::string& library, std::uint32_t flags) {
  return library.find('\\') != std::string::npos && flags == 0;
}

// The entry of RunResult::dll_search a call adds, if any.
void NoteDllSearchCall(const std::string& function, const std::string& args, std::uint32_t loaded_library,
                       RunResult& result) {
  const auto texts = QuotedArgs(args);
  if (ShapesDllSearch(function) || function == "LoadLibraryExW")
    result.dll_search.push_back(function + "(" + (texts.empty() ? args : texts[0]) + ")");
  else if (function == "CoInitialize")
    result.dll_search.push_back(function);
  else if (function == "FreeLibrary" && loaded_library != 0 && Words(args).at(0) == loaded_library)
    result.dll_search.push_back(function);
}

fs::path TraceFile(const Launch& launch) {
  return launch.working_dir.parent_path() / (launch.working_dir.filename().string() + ".trace");
}

// The shell command that runs one launch with the relay trace on, into its trace file.
std::string WineCommand(const Launch& launch, int timeout_seconds) {
  const std::string locale = launch.locale.empty() ? "" : "LC_ALL=" + ShellQuote(launch.locale) + " ";
  const std::string limit = std::to_string(ScaledSeconds(timeout_seconds));
  return "cd " + ShellQuote(launch.working_dir.string()) + " && " + WineEnv() + locale +
         "WINEDEBUG=+pid,+relay,+debugstr timeout -k 5 " + limit + " wine " + ShellQuote(launch.exe.string()) +
         " </dev/null >/dev/null 2>" + ShellQuote(TraceFile(launch).string());
}

// What the run that wrote `trace_file` did.
RunResult ReadRun(int exit_code, const fs::path& trace_file) {
  RunResult result;
  result.exit_code = exit_code;
  static const std::regex call(R"(^([0-9a-f]{4}):[0-9a-f]{4}:Call ([A-Za-z0-9_]+)\.([A-Za-z0-9_]+)\((.*)\) ret=[0-9a-f]+$)");
  const std::string trace = addon::test::ReadFileText(trace_file);
  std::istringstream lines(trace);
  static const std::regex load_return(
      R"(^([0-9a-f]{4}):[0-9a-f]{4}:Ret  (kernel32|kernelbase)\.LoadLibraryExW\(\) retval=([0-9a-f]+) .*)",
      std::regex::icase);
  static const std::regex debug_text(R"re(^([0-9a-f]{4}):[0-9a-f]{4}:[a-z]+:debugstr:OutputDebugStringA "(.*)"(\.\.\.)?$)re");
  const std::string pid = InstallerPid(trace);
  bool com_started = false;  // the rest of the result counts from CoInitialize on
  std::string line;
  std::uint32_t loaded_library = 0;
  bool loading_by_path = false;  // the last LoadLibraryExW call named a path
  std::smatch m;
  while (!pid.empty() && std::getline(lines, line)) {
    if (line.compare(0, pid.size(), pid) != 0) continue;
    if (std::regex_match(line, m, debug_text)) {
      result.debug_texts.push_back(addon::pack::UnescapedTraceText(m[2].str()));
      result.debug_texts_cut.push_back(m[3].matched);
      continue;
    }
    if (com_started && std::regex_match(line, m, load_return) && loaded_library == 0 && loading_by_path)
      loaded_library = static_cast<std::uint32_t>(std::stoul(m[3], nullptr, 16));
    if (!std::regex_match(line, m, call)) continue;
    const std::string function = m[3];
    const std::string args = m[4];
    if (function == "CoInitialize") com_started = true;
    NoteDllSearchCall(function, args, loaded_library, result);
    if (!com_started) continue;
    result.trace += line + "\n";
    if (function == "MessageBoxA") {
      // The installer's own box, read as `addon-pack try` reads it.
      const auto arguments = addon::pack::RelayArguments(args);
      MessageBoxCall box;
      box.owner = arguments.at(0).word;
      box.text = arguments.at(1).text.value_or("");
      box.caption = arguments.at(2).text.value_or("");
      box.flags = arguments.back().word;
      result.boxes.push_back(box);
    } else if (function == "RegOpenKeyExA") {
      const auto words = Words(args);
      const auto texts = QuotedArgs(args);
      result.reg_opens.push_back({words.at(0), texts.empty() ? "" : texts[0], words.at(3)});
    } else if (function == "LoadLibraryExW") {
      const auto texts = QuotedArgs(args);
      const std::string library = texts.empty() ? "" : texts[0];
      loading_by_path = LoadsByPath(library, Words(args).back());
      if (loading_by_path) result.library_loads.push_back(library);
    } else if (function == "GetProcAddress") {
      // Only look-ups in the library the installer loaded, not the run time's own.
      const auto texts = QuotedArgs(args);
      const auto words = Words(args);
      if (loaded_library == 0 || words.at(0) != loaded_library) continue;
      result.proc_lookups.push_back(texts.empty() ? "#" + std::to_string(words.at(1)) : texts[0]);
    } else if (function == "CoInitialize") {
      ++result.co_initialize;
    } else if (function == "CoUninitialize") {
      ++result.co_uninitialize;
    }
  }
  return result;
}

}  // namespace

const fs::path& Prefix() {
  static const fs::path prefix = [] {
    const auto slot = SlotOfThisTest();
    const fs::path chosen = slot ? fs::path(ADDON_WINE_SLOT_DIR) / *slot : fs::path(ADDON_WINEPREFIX);
    Prepare(chosen);
    return chosen;
  }();
  return prefix;
}

int TimeScale() {
  static const int scale = [] {
    const char* text = std::getenv("ADDON_TIME_SCALE");
    const int given = text != nullptr ? std::atoi(text) : 0;
    return given > 0 ? given : 3;
  }();
  return scale;
}

std::string WindowsPath(const fs::path& p) {
  std::string s = "Z:" + fs::absolute(p).lexically_normal().string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

void ImportRegistry(const std::vector<std::string>& delete_keys, const std::string& reg_text,
                    const fs::path& scratch) {
  // One start of Wine's 64-bit regedit deletes the keys and imports the text: `reg import`
  // ignores [-KEY] deletions and would need a `reg delete` start per key. Started through
  // the 64-bit loader, regedit writes the 64-bit view and skips the 32-bit loader's start-up.
  // Its exit code says nothing of the file's lines, which are this function's own.
  std::string text = "REGEDIT4\r\n\r\n";
  for (const auto& key : delete_keys) text += "[-" + key + "]\r\n\r\n";
  const fs::path file = scratch / "seed.reg";
  addon::test::WriteFileText(file, text + reg_text);
  const fs::path output = scratch / "seed.log";
  const int rc = RunShell(WineEnv() + "WINEDEBUG=-all " + ShellQuote(ADDON_WINE64) + " regedit /s " +
                          ShellQuote(WindowsPath(file)) + " </dev/null >" + ShellQuote(output.string()) + " 2>&1");
  if (rc != 0) {
    throw std::runtime_error("regedit failed with " + std::to_string(rc) + "; its output: " +
                             addon::test::ReadFileText(output));
  }
}

void AddRegistryString(const std::string& key, const std::string& name, const std::string& utf8,
                       const std::string& type) {
  // reg reads its arguments in the locale's character set.
  const std::string command = WineEnv() + "LC_ALL=C.UTF-8 WINEDEBUG=-all " + ShellQuote(ADDON_WINE64) + " reg add " +
                              ShellQuote(key) + " /v " + ShellQuote(name) + " /t " + type + " /d " +
                              ShellQuote(utf8) + " /f /reg:64 </dev/null >/dev/null 2>&1";
  const int rc = RunShell(command);
  if (rc != 0) throw std::runtime_error("reg add failed with " + std::to_string(rc));
}

std::optional<RegistryText> QueryRegistryString(const std::string& key, const std::string& name) {
  const std::string command = WineEnv() + "LC_ALL=C.UTF-8 WINEDEBUG=-all " + ShellQuote(ADDON_WINE64) +
                              " reg query " + ShellQuote(key) + " /v " + ShellQuote(name) +
                              " /reg:64 </dev/null 2>/dev/null";
  std::FILE* shell = popen(command.c_str(), "r");
  if (shell == nullptr) throw std::runtime_error("cannot start " + command);
  std::string output;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, shell)) > 0;) output.append(buffer, got);
  pclose(shell);
  // "    NAME    REG_SZ    text"
  static const std::regex value(R"(^\s+\S+\s+(REG_SZ|REG_EXPAND_SZ)\s{4}(.*?)\r?$)");
  std::istringstream lines(output);
  std::smatch m;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_match(line, m, value)) return RegistryText{m[1], m[2]};
  return std::nullopt;
}

RunResult RunUnderWine(const fs::path& exe, const fs::path& working_dir, int timeout_seconds,
                       const std::string& locale) {
  const Launch launch{exe, working_dir, locale};
  return ReadRun(RunShell(WineCommand(launch, timeout_seconds)), TraceFile(launch));
}

std::vector<RunResult> RunTogetherUnderWine(const std::vector<Launch>& launches, int timeout_seconds) {
  // Each run in the background, then each exit code in order on one line each.
  std::string command;
  for (std::size_t i = 0; i < launches.size(); ++i)
    command += "( " + WineCommand(launches[i], timeout_seconds) + " ) & run" + std::to_string(i) + "=$!; ";
  for (std::size_t i = 0; i < launches.size(); ++i)
    command += "wait $run" + std::to_string(i) + "; echo $?; ";
  std::FILE* shell = popen(command.c_str(), "r");
  if (shell == nullptr) throw std::runtime_error("cannot start the shell for " + command);
  std::vector<int> exit_codes;
  int code = 0;
  while (std::fscanf(shell, "%d", &code) == 1) exit_codes.push_back(code);
  pclose(shell);
  if (exit_codes.size() != launches.size()) throw std::runtime_error("no exit code for each of " + command);
  std::vector<RunResult> results;
  for (std::size_t i = 0; i < launches.size(); ++i) results.push_back(ReadRun(exit_codes[i], TraceFile(launches[i])));
  return results;
}

std::string OutputUnderWine(const fs::path& exe, const fs::path& working_dir,
                            const std::vector<std::string>& arguments, int timeout_seconds) {
  std::string command = "cd " + ShellQuote(working_dir.string()) + " && " + WineEnv() +
                        "WINEDEBUG=-all timeout -k 5 " + std::to_string(ScaledSeconds(timeout_seconds)) +
                        " wine " + ShellQuote(exe.string());
  for (const std::string& argument : arguments) command += " " + ShellQuote(argument);
  command += " </dev/null 2>/dev/null";
  std::FILE* shell = popen(command.c_str(), "r");
  if (shell == nullptr) throw std::runtime_error("cannot start " + command);
  std::string output;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, shell)) > 0;) output.append(buffer, got);
  const int status = pclose(shell);
  if (status != 0) throw std::runtime_error(exe.string() + " failed (" + std::to_string(status) + "): " + output);
  return output;
}

int StartUnderWine(const fs::path& exe, const fs::path& working_dir) { return StartUnderWine(exe, working_dir, {}); }

int StartUnderWine(const fs::path& exe, const fs::path& working_dir, const std::vector<std::string>& arguments) {
  const fs::path pid_file = working_dir.parent_path() / (working_dir.filename().string() + ".pid");
  std::string command_line = ShellQuote(exe.string());
  for (const std::string& argument : arguments) command_line += " " + ShellQuote(argument);
  const std::string command = "cd " + ShellQuote(working_dir.string()) + " && " + WineEnv() + "WINEDEBUG=-all wine " +
                              command_line + " </dev/null >/dev/null 2>&1 & echo $! >" +
                              ShellQuote(pid_file.string());
  if (RunShell(command) != 0) throw std::runtime_error("cannot start " + exe.string());
  return std::stoi(addon::test::ReadFileText(pid_file));
}

}  // namespace e2e
