// `addon-pack try` on Linux: runs an installer under Wine in a throw-away prefix, with a
// stand-in Orvalin registered there, and reports what it did (try_report.h).
//
// The run, in a folder of its own in the temporary folder (addon-pack-try-XXXXXX), which
// goes at the end unless --keep:
//   wineprefix/   a new Wine prefix (wineboot), its server ended at the end;
//   Orvalin/      the host's install folder, registered as Orvalin's InstallLocation, with
//                 the stand-in LogFile.dll, which records each call in LogFile.calls;
//   Documents/    registered as the user's documents folder (the "Personal" shell folder);
//   trace.log     Wine's relay trace of the installer's run, from which the message box's
//                 text and caption are read: without a display MessageBoxA returns at once.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "package/file_io.h"
#include "package/host_registry.h"
#include "text/text.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/default_stub.h"
#include "tools/addon-pack/options.h"
#include "tools/addon-pack/temporary_files.h"
#include "tools/addon-pack/try_report.h"

extern char** environ;

namespace addon::pack {
namespace fs = std::filesystem;
namespace {

constexpr char kNoWine[] =
    "try runs the installer under Wine, which is not installed: install the packages wine and wine32 "
    "(Debian: dpkg --add-architecture i386; apt install wine wine32:i386)";

// The signal that asked the run to stop, 0 for none.
volatile std::sig_atomic_t stop_signal = 0;

extern "C" void NoteStopSignal(int signal_number) { stop_signal = signal_number; }

// While it lives, SIGINT, SIGTERM and SIGHUP ask the run to stop instead of ending the
// program at once, so the prefix can be removed: a Wine run waited for is then ended, and
// the flow throws Interrupted. The handlers before it come back when it goes.
class StopOnSignals {
 public:
  StopOnSignals() {
    for (const int signal_number : kSignals) {
      struct sigaction action = {};
      action.sa_handler = NoteStopSignal;  // no SA_RESTART: waitpid returns on the signal
      sigemptyset(&action.sa_mask);
      sigaction(signal_number, nullptr, &old_[signal_number]);
      if (old_[signal_number].sa_handler != SIG_IGN) sigaction(signal_number, &action, nullptr);
    }
  }
  ~StopOnSignals() {
    for (const int signal_number : kSignals) sigaction(signal_number, &old_[signal_number], nullptr);
  }
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  std::map<int, struct sigaction> old_;
};

void ThrowIfStopSignalled() {
  if (stop_signal != 0) throw Interrupted{128 + stop_signal};
}

// A program on PATH, or nullopt.
std::optional<fs::path> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// How one program is started: its arguments, environment changes and files.
struct Start {
  std::vector<std::string> argv;
  std::map<std::string, std::optional<std::string>> environment;  // nullopt: removed
  fs::path working_dir = ".";
  fs::path output = "/dev/null";  // stdout and stderr, unless `errors` is given
  std::optional<fs::path> errors;
};

std::vector<std::string> EnvironmentOf(const Start& start) {
  std::vector<std::string> out;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string entry = *variable;
    if (!start.environment.contains(entry.substr(0, entry.find('=')))) out.push_back(entry);
  }
  for (const auto& [name, value] : start.environment)
    if (value) out.push_back(name + "=" + *value);
  return out;
}

// Runs a program and returns its exit code (128 + N when signal N ended it). When a stop
// signal comes while it runs, it is killed and Interrupted is thrown, unless `finishing`
// (the clean-up after a stop, which has to run to its end).
int Run(const Start& start, bool finishing = false) {
  if (!finishing) ThrowIfStopSignalled();
  std::vector<std::string> argv = start.argv, environment = EnvironmentOf(start);
  std::vector<char*> argv_pointers, environment_pointers;
  for (std::string& a : argv) argv_pointers.push_back(a.data());
  for (std::string& e : environment) environment_pointers.push_back(e.data());
  argv_pointers.push_back(nullptr);
  environment_pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, start.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (start.errors) posix_spawn_file_actions_addopen(&actions, 2, start.errors->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  else posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, start.working_dir.c_str());
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv_pointers[0], &actions, nullptr, argv_pointers.data(),
                                  environment_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + start.argv[0] + ": " + std::strerror(failed));
  int status = 0;
  while (waitpid(pid, &status, 0) == -1) {
    if (errno != EINTR) throw std::runtime_error("cannot wait for " + start.argv[0] + ": " + std::strerror(errno));
    if (stop_signal != 0 && !finishing) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ThrowIfStopSignalled();
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The Windows path Wine gives a Unix one, on its drive Z: (the Unix root).
std::string WindowsPath(const fs::path& path) {
  std::string text = "Z:" + fs::absolute(path).lexically_normal().string();
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

// A text for a .reg file's quoted value: '\' and '"' escaped.
std::string RegText(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The temporary folder of one run, and the Wine prefix in it. When it goes, the prefix's
// server is ended (which writes its registry files), and, unless kept, the folder removed.
class TryFolder {
 public:
  explicit TryFolder(bool keep) : keep_(keep) {
    std::string pattern = (fs::temp_directory_path() / "addon-pack-try-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a folder in " + QuotedPath(fs::temp_directory_path()) + ": " +
                               std::strerror(errno));
    root_ = pattern;
  }
  ~TryFolder() {
    try {
      if (server_started_) Run(Wine({"wineserver", "-k"}), true);
      if (server_started_) Run(Wine({"wineserver", "-w"}), true);
      if (!keep_) RemoveServerFolder();
      if (!keep_) fs::remove_all(root_);
    } catch (const std::exception&) {
      // Nothing to report it to: the run's own outcome or error is what the user sees.
    }
  }
  TryFolder(const TryFolder&) = delete;
  TryFolder& operator=(const TryFolder&) = delete;

  const fs::path& root() const { return root_; }
  fs::path prefix() const { return root_ / "wineprefix"; }
  fs::path host() const { return root_ / "Orvalin"; }
  fs::path documents() const { return root_ / "Documents"; }
  fs::path trace() const { return root_ / "trace.log"; }

  // A Wine program started in this prefix, headless (no display, so no window waits), with
  // no prompts for Mono or Gecko and no menu entries made in the user's desktop.
  Start Wine(std::vector<std::string> argv) const {
    Start start;
    start.argv = std::move(argv);
    start.environment = {{"WINEPREFIX", prefix().string()},
                         {"WINEDEBUG", "-all"},
                         {"WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d"},
                         {"DISPLAY", std::nullopt},
                         {"WAYLAND_DISPLAY", std::nullopt}};
    start.working_dir = root_;
    return start;
  }
  void ServerStarted() { server_started_ = true; }

 private:
  // Debian's Wine keeps a server's socket in a folder it makes in the temporary folder
  // (without /run/user/UID), "wine-XXXXXX", named in the prefix's file "wineserver", and
  // leaves the folder when the server ends. A kept prefix keeps it: its next server uses it.
  void RemoveServerFolder() const {
    std::ifstream named(prefix() / "wineserver", std::ios::binary);
    std::string name;
    std::getline(named, name);
    if (name.starts_with("wine-") && name.find('/') == std::string::npos)
      fs::remove_all(fs::temp_directory_path() / name);
  }

  fs::path root_;
  bool keep_;
  bool server_started_ = false;
};

// The prefix, made by wineboot with its server kept running: the service processes a
// server starts keep the first caller's output open, so they get /dev/null, not the trace.
void MakePrefix(TryFolder& folder) {
  folder.ServerStarted();
  Run(folder.Wine({"wineserver", "-p"}));
  const int code = Run(folder.Wine({"wineboot", "-i"}));
  if (code != 0)
    throw std::runtime_error("wineboot could not make a Wine prefix in " + QuotedPath(folder.prefix()) +
                             " (exit code " + std::to_string(code) + ")");
}

// Orvalin's install folder with the stand-in library, the documents folder, and the relay
// trace of the message box, in one start of Wine's reg. The file is UTF-16, so any folder
// name goes in whole. `wine` starts the 32-bit reg when wine32 is installed: /reg:64 has it
// write the 64-bit view of a 64-bit prefix, where the installer looks for the host.
void RegisterHost(const TryFolder& folder, const fs::path& host_library) {
  fs::create_directories(folder.host());
  fs::create_directories(folder.documents());
  fs::copy_file(host_library, folder.host() / "LogFile.dll");
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\" + HostUninstallKey() + "]\r\n\"" + kInstallLocationValue + "\"=" +
      RegText(WindowsPath(folder.host()) + "\\") + "\r\n\r\n[HKEY_CURRENT_USER\\" + kShellFoldersKey + "]\r\n\"" +
      kPersonalValue + "\"=" + RegText(WindowsPath(folder.documents())) +
      "\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Debug]\r\n\"RelayInclude\"=\"user32.MessageBoxA\"\r\n";
  const std::u16string utf16 = u"\uFEFF" + EncodeUtf16(DecodeUtf8Replacing(text));
  const fs::path reg_file = folder.root() / "host.reg";
  std::ofstream file(reg_file, std::ios::binary);
  for (const char16_t unit : utf16) {
    file.put(static_cast<char>(unit & 0xFF));
    file.put(static_cast<char>(unit >> 8));
  }
  file.close();
  if (!file) throw std::runtime_error("cannot write " + QuotedPath(reg_file));
  const fs::path output = folder.root() / "reg-import.log";
  Start import = folder.Wine({"wine", "reg", "import", WindowsPath(reg_file), "/reg:64"});
  import.output = output;
  const int code = Run(import);
  if (code != 0) {
    std::ifstream log(output, std::ios::binary);
    throw std::runtime_error("Wine's reg could not register the stand-in host (exit code " + std::to_string(code) +
                             "): " + std::string(std::istreambuf_iterator<char>(log), {}));
  }
}

// The installer's run, traced, in a working folder of its own.
TryRun RunInstaller(const TryFolder& folder, const fs::path& installer) {
  Start start = folder.Wine({"wine", installer.string()});
  start.environment["WINEDEBUG"] = "+pid,+relay,+debugstr";
  start.working_dir = folder.root() / "run";
  start.errors = folder.trace();
  fs::create_directories(start.working_dir);
  TryRun run;
  run.exit_code = Run(start);
  std::ifstream trace(folder.trace(), std::ios::binary);
  run.trace = ReadWineTrace(std::string(std::istreambuf_iterator<char>(trace), {}));
  run.installed = ListTree(folder.documents() / "Varnek" / "Orvalin" / "addons");
  std::ifstream calls(folder.host() / "LogFile.calls", std::ios::binary);
  for (std::string line; std::getline(calls, line);) run.host_calls.push_back(line);
  return run;
}

fs::path InstallerToTry(const std::string& given) {
  const fs::path installer = fs::absolute(PathFromText(given));
  std::error_code error;
  if (!fs::is_regular_file(installer, error))
    throw std::runtime_error(QuotedPath(installer) + " is no file" + (error ? ": " + error.message() : ""));
  return installer;
}

}  // namespace

int RunTry(const Args& args, std::ostream& out, std::ostream& err) {
  const ParsedArgs parsed = ParseArgs(args, KnownOptions{{"host-library"}, {}, {"keep"}});
  const Console console{out, err, VerbosityOf(parsed)};
  RequirePositional(parsed, 1, "the installer");
  if (!FindOnPath("wine") || !FindOnPath("wineboot") || !FindOnPath("wineserver")) throw std::runtime_error(kNoWine);
  const fs::path installer = InstallerToTry(parsed.positional[0]);
  const auto named_library = parsed.Optional("host-library");
  const fs::path host_library = named_library ? PathFromText(*named_library) : InstalledHostLibrary();
  std::error_code error;
  if (!fs::is_regular_file(host_library, error)) throw std::runtime_error(QuotedPath(host_library) + " is no file");

  stop_signal = 0;
  const StopOnSignals stop;
  TryFolder folder(parsed.Flag("keep"));
  console.Note("making a Wine prefix in " + QuotedPath(folder.root()) + " (about a minute)");
  MakePrefix(folder);
  RegisterHost(folder, host_library);
  console.Note("running " + QuotedPath(installer));
  const TryRun run = RunInstaller(folder, installer);
  out << DescribeTryRun(run);
  if (parsed.Flag("keep"))
    out << "Kept in " << QuotedPath(folder.root()) << ": the Wine prefix (wineprefix), the host (Orvalin), "
        << "the documents (Documents) and the trace (trace.log)\n";
  return Installed(run) ? kExitOk : kExitFailed;
}

}  // namespace addon::pack
