// The installer run, step by step.
#include "driver/run_installer.h"

#include <exception>

#include "driver/host_lookups.h"
#include "install/extract.h"
#include "install/folder_path.h"
#include "package/windows_path.h"
#include "report/report_install.h"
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
constexpr const char* kLibraryFile = "LogFile.dll";
constexpr const char* kLogFile = "log.txt";
// Held while a run installs and reports, by every installer in the user's session.
const std::string kOneRunAtATime = std::string("Local\\Varnek.Orvalin.AddonsInstall.") + kHostIdentifier;

// A "Personal" value that is no full path (absent, empty, relative, or a REG_EXPAND_SZ
// "%USERPROFILE%\Documents", which is taken as stored) would put the add-on below the
// current folder or drive, where the host never looks: ask the shell for the documents
// folder instead. Empty when neither gives a full path.
std::u16string DocumentsFolder() {
  std::u16string folder = GetPersonalFolder();
  if (!IsFullWindowsPath(folder)) folder = win32::PersonalFolderFromShell();
  return IsFullWindowsPath(folder) ? folder : std::u16string();
}

// LoadLibraryA looks for a relative path along the library search path, so a host whose
// install location is not a full path has no library to load: as when the file is missing.
void ReportToHost(const AddonInfo& addon, const std::string& install_location) {
  if (!IsFullWindowsPath(install_location)) return;
  ReportInstall(addon, LibraryPath(install_location), GetTempFolder() + kLogFile);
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

void ExtractAndReport(const std::u16string& addon_root, const std::string& install_location) {
  const ExtractOutcome outcome = ExtractPackage(addon_root, win32::ModulePath());
  if (outcome.file_missing) win32::ShowMessage(kNoPackageFile, kWarningCaption);
  if (outcome.entries == 0) {
    win32::ShowMessage(kNothingFound, kCaption);
    return;
  }
  ReportToHost(outcome.addon, install_location);
  win32::ShowMessage(kSuccess, kCaption);
}

// The user sees only that the install failed; the reason goes to a debugger (and to
// Wine's trace). Files already written stay.
void ShowFailed(const std::string& reason) {
  win32::WriteDebugText(reason);
  win32::ShowMessage(kFailed, kCaption);
}

}  // namespace

std::string LibraryPath(const std::string& install_location) {
  if (install_location.empty() || install_location.back() == '\\')
    return install_location + kLibraryFile;
  return install_location + "\\" + kLibraryFile;
}

void RunInstaller() {
  const std::string install_location = FindHostInstallLocation(kHostIdentifier);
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

  try {
    // Installers take turns: two writing one add-on folder at once would leave a mix of both
    // add-ons' files, and each would replace the files the other is writing.
    const win32::NamedMutexLock one_run_at_a_time(kOneRunAtATime);
    ExtractAndReport(addon_root, install_location);
  } catch (const std::exception& e) {
    ShowFailed(e.what());
  } catch (...) {
    ShowFailed("unknown exception");
  }
}

}  // namespace addon
