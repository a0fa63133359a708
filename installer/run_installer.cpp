// The installer run, step by step.
#include "installer/run_installer.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "installer/host_lookups.h"
#include "extraction/extract.h"
#include "extraction/folder_path.h"
#include "extraction/windows_path.h"
#include "package/text.h"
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

// The log file path as the host's library takes it: ANSI text. A temporary folder the ANSI
// code page cannot name is handed on by its short (8.3) form, which it can; nullopt when
// there is none.
std::optional<std::string> LogFilePathForHost() {
  const std::u16string folder = GetTempFolder();
  if (auto path = win32::ToAnsiCodePage(folder + kLogFile)) return path;
  const auto short_folder = win32::ShortPathName(folder);
  if (!short_folder) return std::nullopt;
  return win32::ToAnsiCodePage(*short_folder + kLogFile);
}

// A relative path would be looked for along the library search path, so a host whose
// install location is not a full path has no library to load: as when the file is missing.
void ReportToHost(const AddonInfo& addon, const std::u16string& install_location) {
  if (!IsFullWindowsPath(install_location)) return;
  const auto log_file = LogFilePathForHost();
  if (!log_file) {
    win32::WriteDebugText("The report to the host is skipped: the temporary folder \"" +
                          EncodeUtf8(GetTempFolder()) +
                          "\" has no name in the system's code page and no short name");
    return;
  }
  ReportInstall(addon, LibraryPath(install_location), *log_file);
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
