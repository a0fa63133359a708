// Checks shared by the path-pitfall and mutation tests.
#include "hostile_package.h"

#include <sstream>

namespace e2e {
namespace fs = std::filesystem;
namespace {

// Names and sizes only: the installer's file is rewritten before every run, and the users
// tree of the prefix may hold large files. The contents of a folder named `skipped` are
// left out.
void AddListing(std::map<std::string, std::string>& out, const std::string& label, const fs::path& top,
                const std::string& skipped = "") {
  if (!fs::exists(top)) return;
  for (auto it = fs::recursive_directory_iterator(top, fs::directory_options::skip_permission_denied);
       it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = label + fs::relative(it->path(), top).generic_string();
    if (it->is_symlink() || !it->is_regular_file()) out[name + "/"] = "";
    else out[name] = std::to_string(it->file_size());
    if (!skipped.empty() && it->path().filename() == skipped) it.disable_recursion_pending();
  }
}

}  // namespace

MessageBoxCall BoxOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::Installed: return {"Addons install successful!", "Information"};
    case Outcome::Failed: return {"Failed installation!", "Information"};
    case Outcome::NothingFound: return {"Failed installation!addons info can not find.", "Information"};
  }
  return {};
}

std::optional<Outcome> OutcomeOf(const RunResult& run) {
  if (run.boxes.size() != 1) return std::nullopt;
  for (Outcome o : {Outcome::Installed, Outcome::Failed, Outcome::NothingFound})
    if (run.boxes[0] == BoxOf(o)) return o;
  return std::nullopt;
}

std::string Describe(const RunResult& run) {
  std::ostringstream out;
  out << "exit code " << run.exit_code << ", " << run.boxes.size() << " box(es)";
  for (const auto& b : run.boxes)
    out << " [\"" << b.text << "\" / \"" << b.caption << "\" flags " << b.flags << " owner " << b.owner << "]";
  return out.str();
}

const std::vector<PathPitfall>& PathPitfalls() {
  constexpr std::nullopt_t kRefused = std::nullopt;
  static const std::vector<PathPitfall> pitfalls = {
      // Device names: Windows opens the device whatever the folder or extension.
      {"Con", "CON", kRefused, kRefused},
      {"NulWithExtension", "NUL.txt", kRefused, kRefused},
      {"Com1WithTrailingBlank", "COM1 ", kRefused, kRefused},
      {"Lpt1", "LPT1", kRefused, kRefused},
      {"AuxBelowAFolder", "sub\\AUX.dat", kRefused, kRefused},
      {"ConInLowerCase", "con.txt", kRefused, kRefused},
      {"ConsoleInput", "CONIN$", kRefused, kRefused},
      // Dots and blanks: Windows drops a level's trailing dot, and a last level's trailing
      // dots and blanks, so "sub." is "sub" but "sub " is "sub" only at the end of a path.
      {"InnerLevelEndsInDot", "sub.\\x", "sub/x", "free/sub/x"},
      {"InnerLevelEndsInBlank", "sub \\x", kRefused, kRefused},
      {"TwoDotsAndABlank", ".. \\x", kRefused, kRefused},
      {"TwoDots", "..\\x", kRefused, kRefused},
      {"ThreeDots", "...\\x", kRefused, kRefused},
      {"DotBlankDot", ". .\\x", kRefused, kRefused},
      {"SingleDotLevel", ".\\x", "x", "free/x"},
      // As a file "x. ." is "x"; as a folder it would be made as "x" but reached as "x. ".
      {"LastLevelEndsInDotBlankDot", "x. .", kRefused, "free/x"},
      // "/" and "\" mixed around "..".
      {"SlashThenTwoDots", "a/..\\x", kRefused, kRefused},
      {"TwoDotsThenSlash", "a\\../x", kRefused, kRefused},
      {"SlashesOnly", "a/../../x", kRefused, kRefused},
      // "/" is no folder separator for the folders the installer makes, so "sub" is never
      // made and the file cannot be written: the run fails with nothing made.
      {"SlashLevel", "sub/x", kRefused, kRefused},
      // Absolute paths and special prefixes.
      {"LongPrefix", "\\\\?\\C:\\x", kRefused, kRefused},
      {"NtPrefix", "\\??\\C:\\x", kRefused, kRefused},
      {"UncShare", "\\\\server\\share\\x", kRefused, kRefused},
      {"DevicePrefix", "\\\\.\\x", kRefused, kRefused},
      {"SlashUncShare", "//server/share/x", kRefused, kRefused},
      // Drives.
      {"DriveRelative", "C:x", kRefused, kRefused},
      {"DriveAbsolute", "C:\\x", kRefused, kRefused},
      {"DigitDrive", "1:\\x", kRefused, kRefused},
      // Alternate data streams.
      {"DataStream", "x::$DATA", kRefused, kRefused},
      {"AlternateStream", "x:alt", kRefused, kRefused},
      // Below the 255-byte limit of `Folder`, so the same text serves both fields; with the
      // add-on root folder in front it is far over MAX_PATH.
      {"OverMaxPath", std::string(120, 'd') + "\\" + std::string(120, 'e') + "\\x", kRefused, kRefused},
  };
  return pitfalls;
}

std::map<std::string, std::string> OutsideTheRoot(const Scenario& s) {
  auto out = s.OutsideBesidesRootParents();
  AddListing(out, "bin/", s.exe.parent_path());
  // Less each user's Temp folder, which the Windows tests of the same ctest run use while
  // these run; the installer itself writes nothing there.
  AddListing(out, "C:/users/", fs::path(ADDON_WINEPREFIX) / "drive_c" / "users", "Temp");
  return out;
}

std::vector<std::string> TemporaryFilesUnder(const fs::path& folder) {
  std::vector<std::string> found;
  if (!fs::exists(folder)) return found;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("~addon-install.") && name.ends_with(".part")) found.push_back(e.path().string());
  }
  return found;
}

std::vector<std::string> FoldersOf(const std::string& relative) {
  std::vector<std::string> folders;
  for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1))
    folders.push_back(relative.substr(0, slash + 1));
  return folders;
}

}  // namespace e2e
