// The full-path rule for paths read from the registry.
#include "package/windows_path.h"

#include <gtest/gtest.h>

#include <string>

namespace addon {
namespace {

// A path is full when it means the same place whatever the current drive and folder are. That
// takes either a letter, a colon and a separator, or two separators, a server, a separator and a
// share, with neither name empty. Slash and backslash count alike.
TEST(FullWindowsPath, Rule) {
  struct Row {
    const char* label;
    std::string path;
    bool full;
  };
  // C:Orvalin hangs on the current folder of drive C, and \Orvalin on the current drive, so both
  // are refused. With two separators after the server, the share between them is empty. Device and
  // verbatim paths look like UNC with a server named . or ? and are refused too.
  const Row rows[] = {
      {"drive root", "C:\\", true},
      {"folder on a drive", "C:\\Program Files\\Orvalin\\", true},
      {"lower-case drive", "d:\\Orvalin", true},
      {"drive with slash", "C:/Orvalin/", true},
      {"dot-dot below a drive root stays on that drive", "C:\\..\\Orvalin", true},
      {"UNC share", "\\\\server\\share", true},
      {"UNC folder", "\\\\server\\share\\Orvalin\\", true},
      {"UNC with slashes", "//server/share/Orvalin", true},
      {"empty", "", false},
      {"relative name", "Orvalin", false},
      {"relative folder", "Orvalin\\", false},
      {"dot level", ".\\Orvalin", false},
      {"dot-dot level", "..\\Orvalin", false},
      {"drive-relative", "C:Orvalin", false},
      {"drive alone", "C:", false},
      {"rooted on the current drive", "\\Orvalin", false},
      {"rooted with slash", "/Orvalin", false},
      {"no drive letter before the colon", "1:\\Orvalin", false},
      {"two letters before the colon", "CD:\\Orvalin", false},
      {"server without share", "\\\\server", false},
      {"server and separator only", "\\\\server\\", false},
      {"empty share", "\\\\server\\\\Orvalin", false},
      {"empty server", "\\\\\\share\\Orvalin", false},
      {"two separators alone", "\\\\", false},
      {"device path", "\\\\.\\C:\\Orvalin", false},
      {"verbatim path", "\\\\?\\C:\\Orvalin", false},
      {"verbatim UNC", "\\\\?\\UNC\\server\\share", false},
      {"NT object path", "\\??\\C:\\Orvalin", false},
      {"leading blank", " C:\\Orvalin", false},
  };
  for (const Row& row : rows) EXPECT_EQ(IsFullWindowsPath(row.path), row.full) << row.label << ": " << row.path;
}

}  // namespace
}  // namespace addon
