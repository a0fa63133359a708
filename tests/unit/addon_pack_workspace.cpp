// addon-pack run as a program, for the tests of its commands: the workspace and the runs
// acted on while they write.
#include "tests/unit/addon_pack_workspace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "tests/support/bytes.h"

namespace addon::test {

namespace fs = std::filesystem;

namespace {

// Whether `pid` is writing in `folder`: a scratch file's name shows there, or (an unnamed
// Linux scratch file has none) one of its descriptors is open on a file in it.
bool WritesIn(pid_t pid, const fs::path& folder) {
  for (const std::string& name : FolderListing(folder)) {
    if (name.ends_with(".tmp")) return true;
  }
  std::error_code error;
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  // The process may exit while its descriptors are being listed, so errors end the loop or skip
  // one entry instead of throwing. A descriptor closed between the listing and the readlink sets
  // only `unreadable`.
  for (fs::directory_iterator it(fds, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code unreadable;
    const fs::path target = fs::read_symlink(it->path(), unreadable);
    // An unnamed file's link still reads as a path under its folder, so the parent is enough to
    // recognise it. The link holds an absolute, resolved path, and `folder` must have the same
    // form to match.
    if (!unreadable && target.parent_path() == folder) return true;
  }
  return false;
}

// Everything readable on a terminal's master side so far, without waiting.
void ReadTerminal(int master, std::string& shown) {
  char buffer[4096];
  // On a non-blocking master an empty terminal makes read return -1, which ends the loop just as
  // end of file does.
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // A single quote can't be escaped inside single quotes, so it closes the string, adds an escaped
  // quote and reopens it: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Sha256Sum(const fs::path& file) {
  FILE* pipe = popen(("sha256sum " + ShellQuoted(file.string())).c_str(), "r");
  // 64 hex digits plus a zero byte that fread never overwrites, so the buffer is a terminated
  // string.
  char digest[65] = {};
  const bool read = pipe && std::fread(digest, 1, 64, pipe) == 64;
  if (pipe) pclose(pipe);
  return read ? std::string(digest) : "(sha256sum failed)";
}

std::string UnknownStubLine(const fs::path& stub) {
  return "sha256 " + Sha256Sum(stub) + ", no version resource, unknown: not the stub of addon-pack " +
         ADDON_PROJECT_VERSION;
}

Workspace::Workspace() {
  fs::create_directories(root() / "addon");
  fs::create_directories(root() / "out");
  WriteFileBytes(root() / "stub.exe", PeStub());
}

RunResult Workspace::Execute(const std::string& program, const std::vector<std::string>& args) const {
  // `program` goes in unquoted so that it can hold several words, such as a variable assignment, a
  // launcher and its program. Callers quote the parts that need it.
  std::string command = "cd " + ShellQuoted(root().string()) + " && " + program;
  for (const std::string& a : args) command += " " + ShellQuoted(a);
  const fs::path out = root() / "run.out", err = root() / "run.err";
  command += " >" + ShellQuoted(out.string()) + " 2>" + ShellQuoted(err.string()) + " </dev/null";
  const int status = std::system(command.c_str());
  RunResult run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileText(out), ReadFileText(err)};
  // Removed once read, so that later looks at the workspace find only what the program itself
  // left.
  fs::remove(out);
  fs::remove(err);
  return run;
}

RunResult Workspace::Pack(const std::vector<std::string>& args) const {
  return Execute(ShellQuoted(ADDON_PACK), args);
}

std::vector<std::string> Workspace::CreateArgs(const fs::path& out) const {
  return {"create",    "--stub", stub().string(), "--name",        "My Addon",
          "--version", "1.2",    "--kind",        "add",           "--folder",
          "free",      "--out",  out.string(),    addon().string()};
}

std::set<std::string> FolderListing(const fs::path& dir) {
  std::set<std::string> names;
  // Names only, without descending into subfolders; a missing folder throws. The set makes
  // comparisons independent of the order the file system lists them in.
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

std::vector<std::string> Replaced(std::vector<std::string> args, const std::string& option,
                                  const std::string& value) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == option) args[i + 1] = value;
  }
  return args;
}

std::vector<std::string> Inserted(std::vector<std::string> args,
                                  const std::vector<std::string>& options) {
  // Position 1 is just after the command word, so `args` must not be empty.
  args.insert(args.begin() + 1, options.begin(), options.end());
  return args;
}

std::vector<std::string> Without(std::vector<std::string> args, const std::string& option) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == option) {
      // Drops the option and its value, first occurrence only: create --name N addon without
      // --name becomes create addon.
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                 args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      break;
    }
  }
  return args;
}

std::vector<std::string> WithCodePage(const std::vector<std::string>& args, const std::string& code_page) {
  return Inserted(args, {"--codepage", code_page});
}

std::string WithPaths(std::string text, const Workspace& ws) {
  const std::pair<std::string, std::string> kPaths[] = {
      {"ADDON", ws.addon().string()}, {"STUB", ws.stub().string()}, {"ROOT", ws.root().string()}};
  for (const auto& [word, path] : kPaths) {
    // The search resumes behind the inserted path, so a path that contains the word itself is not
    // expanded again in this pass.
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + path.size()))
      text.replace(at, word.size(), path);
  }
  return text;
}

WatchedRun ActWhenWriting(std::vector<std::string> command, const fs::path& dir, const fs::path& watched,
                          const std::function<void(pid_t)>& act, bool on_terminal) {
  // The pointers refer to the strings in `command`, a by-value copy that outlives the fork. execv
  // needs the closing null.
  std::vector<char*> argv;
  for (std::string& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  const fs::path err_file = dir / "interrupted.err";
  const int master = on_terminal ? posix_openpt(O_RDWR | O_NOCTTY) : -1;
  if (on_terminal && (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)) return {};
  const std::string terminal = on_terminal ? ptsname(master) : "";
  // The polling loop below reads the terminal on each round and would hang there if the read could
  // block.
  if (on_terminal) fcntl(master, F_SETFL, O_NONBLOCK);
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    const int err = on_terminal ? open(terminal.c_str(), O_RDWR) : creat(err_file.c_str(), 0644);
    // The error file is opened before chdir, so a relative `dir` still resolves from the test's
    // own folder. execv doesn't search PATH, so the first word must be a path.
    if (err >= 0 && dup2(err, 2) == 2 && chdir(dir.c_str()) == 0) execv(argv[0], argv.data());
    // _exit skips the exit handlers and stdio buffers that the child inherited from the test
    // process.
    _exit(127);
  }
  std::string shown;
  bool ready = false;
  bool ended = false;
  while (!ready && !ended) {
    if (on_terminal) ReadTerminal(master, shown);
    ready = WritesIn(child, watched) && (!on_terminal || shown.find('%') != std::string::npos);
    // waitpid gives 0 while the child runs. Anything else means it has been reaped or can't be
    // waited for, so its process id must not be handed to `act`, even if `ready` is also set.
    ended = waitpid(child, nullptr, WNOHANG) != 0;
    if (!ready && !ended) usleep(2000);
  }
  WatchedRun result;
  if (!ended) {
    act(child);
    int status = 0;
    // A child killed by a signal leaves exit_code empty; only one that handles the signal and
    // exits itself reports a code, such as 130.
    const bool exited = waitpid(child, &status, 0) == child && WIFEXITED(status);
    if (exited) result.exit_code = WEXITSTATUS(status);
  }
  if (on_terminal) {
    // Picks up what was written after the loop's last read, such as a closing message on
    // interruption.
    ReadTerminal(master, shown);
    close(master);
    result.err = shown;
  } else {
    result.err = ReadFileText(err_file);
    fs::remove(err_file);
  }
  return result;
}

WatchedRun InterruptWhenWriting(const std::vector<std::string>& command, const fs::path& dir,
                                const fs::path& watched, int signal_number, bool on_terminal) {
  return ActWhenWriting(command, dir, watched, [=](pid_t child) { kill(child, signal_number); }, on_terminal);
}

void WriteLargeAddon(const Workspace& ws) {
  // 96 << 20 is 96 MiB, and 128 MiB with the second file; the seeds differ so the two files don't
  // share their content.
  WriteFileBytes(ws.addon() / "a.bin", Noise(96 << 20, 1));
  WriteFileBytes(ws.addon() / "b.bin", Noise(32 << 20, 2));
}

}  // namespace addon::test
