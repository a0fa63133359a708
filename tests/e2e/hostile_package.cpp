// Checks shared by the path-pitfall and mutation tests.
#include "hostile_package.h"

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

Landing LandsAt(std::string where) { return {std::move(where), ""}; }

Landing RefusedFor(std::string reason) { return {std::nullopt, std::move(reason)}; }

const std::vector<PathPitfall>& PathPitfalls() {
  // A path refused by the installer's own rule before anything is read further.
  const auto leaving = [](const char* label, const std::string& path) {
    return PathPitfall(label, path, RefusedFor("<field> \"" + path + "\" leaves the add-on folder"));
  };
  // Opens a device: the full path Windows gives `path` in the folder is `device`'s.
  const auto device = [](const char* label, const std::string& path, const std::string& device) {
    return PathPitfall(label, path,
                       RefusedFor("\"<dir>\\" + path + "\" resolves to \"\\\\.\\" + device + "\", outside the add-on folder"));
  };
  // Refused because Windows would make the folder `level` as `made` (a path relative to the
  // folder) but reach it by another name; with the folder's path twice, and a third time
  // after "reached as", the text is longer than Wine's trace keeps.
  const auto made_as = [](const std::string& level, const std::string& made) {
    return RefusedFor("Folder \"<dir>\\" + level + "\" is made as \"<dir>\\" + made + "\" but reached as \"...");
  };
  static const std::vector<PathPitfall> pitfalls = {
      // Device names: Windows opens the device whatever the folder or extension.
      device("Con", "CON", "CON"),
      device("NulWithExtension", "NUL.txt", "NUL"),
      device("Com1WithTrailingBlank", "COM1 ", "COM1"),
      device("Lpt1", "LPT1", "LPT1"),
      device("AuxBelowAFolder", "sub\\AUX.dat", "AUX"),
      device("ConInLowerCase", "con.txt", "con"),
      device("ConsoleInput", "CONIN$", "CONIN$"),
      device("ConWithBlanksBeforeTheExtension", "con  .txt", "con"),
      // COM and LPT with a superscript digit (code page 1252's bytes) are devices on Windows,
      // which Wine's path resolution does not show: the installer refuses them by name.
      {"LptSuperscriptOne", "LPT\xB9", RefusedFor("<field> \"LPT\xC2\xB9\" leaves the add-on folder")},
      {"ComSuperscriptTwoWithExtension", "sub\\com\xB2.txt",
       RefusedFor("<field> \"sub\\com\xC2\xB2.txt\" leaves the add-on folder")},
      // Dots and blanks: Windows drops a level's trailing dot, and a last level's trailing
      // dots and blanks, so "sub." is "sub" but "sub " is "sub" only at the end of a path.
      {"InnerLevelEndsInDot", "sub.\\x", LandsAt("sub/x"), LandsAt("free/sub/x")},
      {"InnerLevelEndsInBlank", "sub \\x", made_as("sub ", "sub\\")},
      {"InnerLevelEndsInTwoDots", "sub..\\x", made_as("sub..", "sub\\")},
      {"TwoDotsAndABlank", ".. \\x", made_as(".. ", "")},
      leaving("TwoDots", "..\\x"),
      {"ThreeDots", "...\\x", made_as("...", "")},
      {"DotBlankDot", ". .\\x", made_as(". .", "")},
      {"SingleDotLevel", ".\\x", LandsAt("x"), LandsAt("free/x")},
      // As a file "x. ." is "x"; as a folder it would be made as "x" but reached as "x. ".
      {"LastLevelEndsInDotBlankDot", "x. .", made_as("x. .", "x\\"), LandsAt("free/x")},
      // "/" and "\" mixed around "..".
      leaving("SlashThenTwoDots", "a/..\\x"),
      leaving("TwoDotsThenSlash", "a\\../x"),
      leaving("SlashesOnly", "a/../../x"),
      // "/" is no folder separator for the folders the installer makes, so "sub" is never
      // made and the file cannot be written: the run fails with nothing made.
      {"SlashLevel", "sub/x", RefusedFor("Cannot create file \"<dir>\\sub/x\\readme.txt\". Path not found"),
       RefusedFor("Cannot create file \"<dir>\\sub/x\". Path not found")},
      // Absolute paths and special prefixes.
      leaving("LongPrefix", "\\\\?\\C:\\x"),
      leaving("NtPrefix", "\\??\\C:\\x"),
      leaving("UncShare", "\\\\server\\share\\x"),
      leaving("DevicePrefix", "\\\\.\\x"),
      leaving("SlashUncShare", "//server/share/x"),
      // Drives.
      leaving("DriveRelative", "C:x"),
      leaving("DriveAbsolute", "C:\\x"),
      leaving("DigitDrive", "1:\\x"),
      // Alternate data streams.
      leaving("DataStream", "x::$DATA"),
      leaving("AlternateStream", "x:alt"),
      // Below the 255-byte limit of `Folder`, so the same text serves both fields; with the
      // add-on root folder in front it is far over MAX_PATH, and longer than Wine's trace keeps.
      {"OverMaxPath", std::string(120, 'd') + "\\" + std::string(120, 'e') + "\\x",
       RefusedFor("Cannot get the full path of \"<dir>\\" + std::string(120, 'd') + "\\" + std::string(120, 'e') + "...")},
  };
  return pitfalls;
}

std::string ReasonIn(const std::string& reason, const std::string& field, const std::string& dir) {
  std::string out = reason;
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"<field>", field}, {"<dir>", dir}})
    for (std::size_t at = out.find(name); at != std::string::npos; at = out.find(name, at + value.size()))
      out.replace(at, name.size(), value);
  return out;
}

std::map<std::string, std::string> OutsideTheRoot(const Scenario& s) {
  auto out = s.OutsideBesidesRootParents();
  AddListing(out, "bin/", s.exe.parent_path());
  // Less the contents of each user's Temp folder, which is any program's to use; the
  // installer itself writes nothing there.
  const fs::path users = Prefix() / "drive_c" / "users";
  AddListing(out, "C:/users/", users, "Temp");
  // Each user's Documents folder is the prefix's own (tests/wine/make-prefix.sh), and a run
  // that installs into the shell's Documents may make the add-on root folder and its parents
  // there, as below the scenario's documents folder.
  for (const auto& user : fs::directory_iterator(users))
    for (const char* made : {"Documents/Varnek/", "Documents/Varnek/Orvalin/", "Documents/Varnek/Orvalin/addons/"})
      out.erase("C:/users/" + user.path().filename().string() + "/" + made);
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
