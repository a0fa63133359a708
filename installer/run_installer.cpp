// The installer run, step by step.
#include "installer/run_installer.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

#include "installer/host_lookups.h"
#include "extraction/extract.h"
#include "extraction/folder_path.h"
#include "extraction/windows_path.h"
#include "text/text.h"
#include "report/report_install.h"
#include "win32/code_page.h"
#include "win32/error.h"
#include "win32/file.h"
#include "win32/named_mutex.h"
#include "win32/ui.h"

namespace addon {
namespace {

constexpr const char* kCaption = "Information";
constexpr const char* kWarningCaption = "Warning";
constexpr const char* kNoPackageFile = "The file folder does not exist!";
constexpr const char* kNotInstalled = "The Orvalin has not installed! Please install first.";
constexpr const char* kNothingFound = "Failed installation!addons info can not find.";
constexpr const char* kSuccess = "Addons install successful!";
constexpr const char* kFailed = "Failed installation!";
constexpr const char* kWaiting =
    "Another add-on is being installed. This add-on will be installed when that one has finished.";
constexpr const char* kReportMissed = "The report to the host is skipped: ";
constexpr const char16_t* kLibraryFile = u"LogFile.dll";
constexpr const char16_t* kLogFile = u"log.txt";
// Held while a run installs and reports, by every installer in the user's session.
const std::string kOneRunAtATime = std::string("Local\\Varnek.Orvalin.AddonsInstall.") + kHostIdentifier;
// How long a run waits for its turn before it says that it waits.
constexpr std::uint32_t kPatienceMs = 2000;

// A message box the run shows once it no longer holds its turn, so that a box left open
// never holds another installer back.
struct Message {
  const char* text;
  const char* caption;
};
using Messages = std::vector<Message>;

// A "Personal" value that is no full path (absent, empty, relative, or a REG_EXPAND_SZ
// "%USERPROFILE%\Documents", which is taken as stored) would put the add-on below the
// current folder or drive, where the host never looks: ask the shell for the documents
// folder instead. Empty when neither gives a full path.
std::u16string DocumentsFolder() {
  std::u16string folder = GetPersonalFolder();
  if (!IsFullWindowsPath(folder)) folder = win32::PersonalFolderFromShell();
  return IsFullWindowsPath(folder) ? folder : std::u16string();
}

// A report that cannot be made: no failure of the install, but its reason goes to a
// debugger.
class ReportMissed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};


// The host's library, inside an install location that is a full path to a folder. A relative
// path would be looked for along the library search path; a verbatim or device path skips
// Windows' path rules; a last level ending in a blank or a dot names the folder by another
// name inside a path than at its end.
std::u16string HostLibrary(const std::u16string& install_location) {
  const auto usable = [](const std::u16string& location) {
    if (!IsFullWindowsPath(location)) return false;
    const std::u16string folder = WithoutTrailingBackslash(location);
    return folder.back() != u' ' && folder.back() != u'.' && win32::IsFolder(folder);
  };
  if (!usable(install_location))
    throw ReportMissed("the install location " + QuotedUtf8(install_location) + " is no full path of a folder");
  return LibraryPath(install_location);
}

// `path` as ANSI text the host's library takes: in the system's code page and within MAX_PATH.
std::optional<std::string> AsHostTakesIt(const std::u16string& path) {
  auto ansi = ToAnsiCodePage(path);
  if (!ansi || ansi->size() >= kMaxPath) return std::nullopt;
  return ansi;
}

// The log file path as the host's library takes it, never a relative one. A temporary folder
// the ANSI code page cannot name, or one too long for the host, is handed on by its short
// (8.3) form when that can be.
std::string LogFilePathForHost() {
  const std::u16string folder = GetTempFolder();
  // An empty folder is GetTempPathW's failure, whose error is still the thread's last one.
  if (folder.empty()) throw ReportMissed("the system gives no temporary folder: " + win32::SystemErrorText(win32::LastError()));
  if (!IsFullWindowsPath(folder)) throw ReportMissed("the temporary folder " + QuotedUtf8(folder) + " is no full path");
  if (auto path = AsHostTakesIt(folder + kLogFile)) return *path;
  if (const auto short_folder = win32::ShortPathName(folder)) {
    if (auto path = AsHostTakesIt(*short_folder + kLogFile)) return *path;
  }
  throw ReportMissed("the temporary folder " + QuotedUtf8(folder) +
                     " has no name in the system's code page within MAX_PATH (" + std::to_string(kMaxPath) +
                     " characters), long or short");
}

void ReportToHost(const AddonInfo& addon, const std::u16string& install_location) {
  std::string missed;
  try {
    const std::u16string library = HostLibrary(install_location);
    const std::string log_file = LogFilePathForHost();
    missed = ReportInstall(addon, library, log_file);
  } catch (const ReportMissed& e) {
    missed = e.what();
  }
  if (!missed.empty()) win32::WriteDebugText(std::string(kReportMissed) + missed);
}

// The add-on root folder in its final form (the documents folder may end in '\' or hold
// "." and ".." levels); empty when there is no documents folder.
std::u16string AddonRootFolder() {
  const std::u16string documents = DocumentsFolder();
  if (documents.empty()) return {};
  try {
    return win32::FullPathName(documents + std::u16string(kAddonRootBelowDocuments));
  } catch (const win32::SystemError&) {
    return {};  // longer than any path Windows takes
  }
}

Messages ExtractAndReport(const std::u16string& addon_root, const std::u16string& install_location) {
  const ExtractOutcome outcome = ExtractPackage(addon_root, win32::ModulePath());
  Messages told;
  if (outcome.file_missing) told.push_back({kNoPackageFile, kWarningCaption});
  if (outcome.entries == 0) {
    told.push_back({kNothingFound, kCaption});
    return told;
  }
  ReportToHost(outcome.addon, install_location);
  told.push_back({kSuccess, kCaption});
  return told;
}

// The user sees only that the install failed; the reason goes to a debugger (and to
// Wine's trace). Files already written stay.
Messages Failed(const std::string& reason) {
  win32::WriteDebugText(reason);
  return {{kFailed, kCaption}};
}

// Installers take turns: two writing one add-on folder at once would leave a mix of both
// add-ons' files, and each would replace the files the other is writing. A run that has to
// wait says so, once, and then waits.
Messages InstallInTurn(const std::u16string& addon_root, const std::u16string& install_location) {
  try {
    const win32::NamedMutexLock turn(kOneRunAtATime, kPatienceMs,
                                     [] { win32::ShowMessage(kWaiting, kCaption); });
    return ExtractAndReport(addon_root, install_location);
  } catch (const std::exception& e) {
    return Failed(e.what());
  } catch (...) {
    return Failed("unknown exception");
  }
}

}  // namespace

std::u16string LibraryPath(const std::u16string& install_location) {
  if (install_location.empty() || install_location.back() == u'\\')
    return install_location + kLibraryFile;
  return install_location + u"\\" + kLibraryFile;
}

void RunInstaller() {
  const std::u16string install_location = FindHostInstallLocation(kHostIdentifier);
  if (install_location.empty()) {
    win32::ShowMessage(kNotInstalled, kCaption);
    return;
  }
  const std::u16string addon_root = AddonRootFolder();
  if (addon_root.empty()) {
    win32::ShowMessage(kFailed, kCaption);
    return;
  }
  if (!win32::IsFolder(addon_root)) CreateFolderPath(addon_root);

  for (const Message& message : InstallInTurn(addon_root, install_location))
    win32::ShowMessage(message.text, message.caption);
}

}  // namespace addon
