// addon-pack try run as a program: on Linux without Wine it names the packages to install,
// and the Windows build (under Wine) refuses it. With the cross build at hand only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/unit/addon_pack_workspace.h"

#ifdef ADDON_PACK_EXE

namespace addon::test {
namespace {

namespace fs = std::filesystem;

// try on a machine without Wine: one line naming what to install, and nothing made in the
// temporary folder.
TEST(AddonPack, TryWithoutWineNamesThePackagesToInstall) {
  Workspace ws;
  fs::create_directories(ws.root() / "tmp");
  const RunResult run = ws.Execute("env", {"PATH=/nonexistent", "TMPDIR=" + (ws.root() / "tmp").string(), ADDON_PACK,
                                           "try", ws.stub().string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "addon-pack: try runs the installer under Wine, which is not installed: install the packages wine and "
            "wine32 (Debian: dpkg --add-architecture i386; apt install wine wine32:i386)\n");
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(fs::is_empty(ws.root() / "tmp"));
}

// On Windows try would install the add-on for real: it is refused, with a non-zero exit.
TEST(AddonPackOnWindows, TryIsRefused) {
  Workspace ws;
  const RunResult run = ws.Execute(ShellQuoted(ADDON_WINE_RUN), {ADDON_PACK_EXE, "try", ws.stub().string()});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("addon-pack: try is for Linux"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace addon::test

#endif  // ADDON_PACK_EXE
