// A build of the packer's window goes through create's own steps: the same installer as
// `addon-pack create` with the same arguments, the same problems, and a Cancel that leaves
// nothing behind and lets the next build run.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "package/file_io.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tools/addon-pack-gui/installer_view.h"
#include "tools/addon-pack-gui/pack_form.h"
#include "tools/addon-pack-gui/pack_run.h"
#include "tools/addon-pack/scratch_file.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/stop_request.h"

namespace addon::gui {
namespace {
namespace fs = std::filesystem;
using Kind = Message::Kind;

// An add-on folder, a stub and a form for them; the stub is named on the arguments, as
// the window finds the installed one beside itself.
class Build {
 public:
  Build() {
    test::WriteFileBytes(stub_, test::PeStub());
    test::WriteFileText(addon_ / "readme.txt", "read me");
    test::WriteFileBytes(addon_ / "skins" / "big.bin", test::PatternBytes(300000, 5));
    form.folder = PathText(addon_);
    form.name = "clip saver";
    form.version = "1.2";
    form.install_folder = "clip";
    form.output = PathText(dir_.path() / "out" / "clip-setup.exe");
    fs::create_directories(dir_.path() / "out");
  }
  pack::Args Args() const {
    pack::Args args = CreateArgs(form);
    args.insert(args.begin(), {"--stub", PathText(stub_), "--threads", "2"});
    return args;
  }
  const fs::path& addon() const { return addon_; }
  const fs::path& stub() const { return stub_; }
  fs::path out_dir() const { return dir_.path() / "out"; }

  PackForm form;

 private:
  test::TempFolder dir_{"pack-run"};
  fs::path stub_ = dir_.path() / "Addons_install.exe";
  fs::path addon_ = dir_.path() / "clip saver";
};

std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path().filename());
  return files;
}

// The request of the builds no test stops.
const pack::StopRequest kNeverStopped;

// The texts of the messages, in order.
std::vector<std::string> Texts(const std::vector<Message>& messages) {
  std::vector<std::string> texts;
  for (const Message& m : messages) texts.push_back(m.text);
  return texts;
}

TEST(PackRun, WritesTheBytesOfAddonPackCreate) {
  Build build;
  PackRun run(build.Args(), kNeverStopped);
  ASSERT_TRUE(run.CanPack()) << testing::PrintToString(Texts(run.messages()));
  EXPECT_EQ(run.FileCount(), 2u);
  EXPECT_EQ(run.InputBytes(), 300007u);
  std::uint64_t last_done = 0;
  const std::uint64_t size = run.Pack([&](const WriteProgress& p) { last_done = p.bytes_in; });
  EXPECT_EQ(last_done, 300007u);
  const test::Bytes window = test::ReadFileBytes(build.form.output);
  EXPECT_EQ(size, window.size());

  const fs::path by_command = build.out_dir() / "by-command.exe";
  pack::Args args = build.Args();
  *std::find(args.begin(), args.end(), build.form.output) = PathText(by_command);
  std::ostringstream out, err;
  ASSERT_EQ(pack::RunCreate(args, out, err), pack::kExitOk) << err.str();
  EXPECT_EQ(window, test::ReadFileBytes(by_command));
}

TEST(PackRun, ProblemsAndWarningsAsCreateSaysThem) {
  Build build;
  // A name beyond ASCII, and no code page chosen.
  test::WriteFileText(build.addon() / PathFromText("caf\xC3\xA9.txt"), "refused");
  build.form.version = "";
  PackRun run(build.Args(), kNeverStopped);
  EXPECT_FALSE(run.CanPack());
  ASSERT_GE(run.messages().size(), 2u);  // and create's hint, when it has one
  EXPECT_EQ(run.messages()[0].kind, Kind::kWarning);
  EXPECT_EQ(run.messages()[1].kind, Kind::kProblem);
  EXPECT_NE(run.messages()[1].text.find("caf\xC3\xA9.txt"), std::string::npos) << run.messages()[1].text;
  EXPECT_EQ(FilesIn(build.out_dir()), std::vector<fs::path>{});

  pack::Args command = {"create"};
  const pack::Args args = build.Args();
  command.insert(command.end(), args.begin(), args.end());
  std::ostringstream out, err;
  EXPECT_EQ(pack::RunAddonPack(command, out, err), pack::kExitFailed);
  // The console closes the list with its count, which the window's list does without.
  std::vector<std::string> said = Texts(ConsoleMessages(err.str()));
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "1 problem, nothing written");
  said.pop_back();
  for (std::string& text : said) text = InFormWords(text);
  EXPECT_EQ(Texts(run.messages()), said);
  EXPECT_EQ(run.messages()[0].text, "Version is empty: the host will not record the install");
}

// An Install folder the name rules refuse is one problem, in create's own words.
TEST(PackRun, WrongArgumentsAreProblems) {
  const struct {
    std::string install_folder, code_page, problem;
  } rows[] = {
      {"..", "", "--folder \"..\" has a '..' level"},
      {"vendor/clip saver", "",
       "--folder \"vendor/clip saver\" holds a '/', which the installer does not take for a folder level (it makes "
       "folders only at '\\')"},
      {"LPT\xC2\xB9", "1252", "--folder \"LPT\xC2\xB9\" names a device (LPT\\xB9)"},
  };
  // The window names the field: "Install folder \"..\" has a '..' level".
  const auto shown = [](const std::string& problem) { return "Install folder" + problem.substr(std::strlen("--folder")); };
  for (const auto& row : rows) {
    Build build;
    build.form.install_folder = row.install_folder;
    if (!row.code_page.empty()) build.form.code_page = std::stoul(row.code_page);
    PackRun run(build.Args(), kNeverStopped);
    EXPECT_FALSE(run.CanPack()) << row.install_folder;
    ASSERT_EQ(run.messages().size(), 1u) << row.install_folder;
    EXPECT_EQ(run.messages()[0].kind, Kind::kProblem) << row.install_folder;
    EXPECT_EQ(run.messages()[0].text, shown(row.problem));

    pack::Args command = {"create"};
    const pack::Args args = build.Args();
    command.insert(command.end(), args.begin(), args.end());
    std::ostringstream out, err;
    EXPECT_EQ(pack::RunAddonPack(command, out, err), pack::kExitUsage) << row.install_folder;
    EXPECT_EQ(err.str(), "addon-pack: " + row.problem + " (see addon-pack --help)\n");
  }
}

// The exit code `run` stopped with; a build that runs to its end fails the test.
int StoppedWith(PackRun& run, const pack::PackProgress& progress) {
  try {
    run.Pack(progress);
  } catch (const pack::Interrupted& stopped) {
    return stopped.exit_code;
  }
  ADD_FAILURE() << "the build was not stopped";
  return 0;
}

TEST(PackRun, CancelLeavesNoFileAndTheNextBuildRuns) {
  Build build;
  pack::StopRequest cancel;
  PackRun run(build.Args(), cancel);
  ASSERT_TRUE(run.CanPack()) << testing::PrintToString(Texts(run.messages()));
  EXPECT_EQ(StoppedWith(run, [&](const WriteProgress&) { cancel.Request(1); }), 1);
  EXPECT_EQ(FilesIn(build.out_dir()), std::vector<fs::path>{});
  // The next build comes with a request of its own: nothing is cleared by hand.
  pack::StopRequest next;
  PackRun again(build.Args(), next);
  again.Pack({});
  EXPECT_EQ(FilesIn(build.out_dir()), std::vector<fs::path>{"clip-setup.exe"});
}

// A stop reaches only the build it was made for, even when it comes while another build
// writes; and it stays with its build, which stops however late it packs.
TEST(PackRun, AStopReachesOnlyItsOwnBuild) {
  Build cancelled_build, other_build;
  pack::StopRequest cancel, other_stop;
  PackRun cancelled(cancelled_build.Args(), cancel);
  PackRun other(other_build.Args(), other_stop);
  ASSERT_TRUE(cancelled.CanPack() && other.CanPack());
  std::size_t calls_after_the_stop = 0;
  const std::uint64_t size = other.Pack([&](const WriteProgress&) {
    if (cancel.Requested() != 0) ++calls_after_the_stop;
    cancel.Request(130);
  });
  EXPECT_GT(calls_after_the_stop, 0u);
  EXPECT_EQ(other_stop.Requested(), 0);
  EXPECT_EQ(FilesIn(other_build.out_dir()), std::vector<fs::path>{"clip-setup.exe"});
  EXPECT_EQ(fs::file_size(other_build.out_dir() / "clip-setup.exe"), size);
  EXPECT_EQ(StoppedWith(cancelled, {}), 130);
  EXPECT_EQ(FilesIn(cancelled_build.out_dir()), std::vector<fs::path>{});
}

TEST(PackRun, MessagesNameTheFormsFields) {
  const struct {
    const char* said;
    const char* shown;
  } cases[] = {
      {"--version is empty: the host will not record the install", "Version is empty: the host will not record the install"},
      {"--name is empty: the host will not record the install", "Name is empty: the host will not record the install"},
      {"--folder is empty: the files go straight into the add-on root", "Install folder is empty: the files go straight into the add-on root"},
      {"names and texts beyond ASCII need --codepage N: code page 1252 (Western European) can write all of them, so "
       "give --codepage 1252; the add-on's names install correctly only on systems using it",
       "names and texts beyond ASCII need a Code page: code page 1252 (Western European) can write all of them, so "
       "choose 1252 in Code page; the add-on's names install correctly only on systems using it"},
      {"cannot create --out \"C:\\a.exe\"", "cannot create Output \"C:\\a.exe\""},
      {"--kind \"x\" is neither add nor element; --level 12 is not 0-9", "Kind \"x\" is neither add nor element; Level 12 is not 0-9"},
      // Not the form's: left as create says them.
      {"--output and --names-only stay; so does --stub \"x\"", "--output and --names-only stay; so does --stub \"x\""},
      {"readme.txt changed while it was packed", "readme.txt changed while it was packed"},
  };
  for (const auto& row : cases) EXPECT_EQ(InFormWords(row.said), row.shown) << row.said;
}

// A stop requested while the checks read the folder ends them too: a folder of many files
// on a slow disk is checked for a long time before any packing.
TEST(PackRun, CancelDuringTheChecks) {
  Build build;
  pack::StopRequest cancel;
  cancel.Request(1);
  EXPECT_THROW(PackRun run(build.Args(), cancel), pack::Interrupted);
  EXPECT_TRUE(PackRun(build.Args(), kNeverStopped).CanPack());
  EXPECT_EQ(FilesIn(build.out_dir()), std::vector<fs::path>{});
}

// The last step, the copy of the spooled entries into the installer, sees it as well.
TEST(PackRun, CancelDuringTheFinalCopy) {
  const test::TempFolder dir("spool-stop");
  constexpr std::size_t kSpooled = 5u << 20;  // several of the copy's blocks
  pack::StopRequest cancel;
  struct StoppingSink : ByteSink {
    explicit StoppingSink(pack::StopRequest& stop) : stop(stop) {}
    pack::StopRequest& stop;
    std::uint64_t written = 0;
    void Write(std::span<const std::uint8_t> bytes) override {
      written += bytes.size();
      stop.Request(1);  // after the first block
    }
  } sink(cancel);
  {
    pack::ScratchSpool spool(dir.path() / "setup.exe", "spool", cancel);
    spool.Write(std::vector<std::uint8_t>(kSpooled, 7));
    EXPECT_THROW(spool.CopyTo(sink), pack::Interrupted);
  }
  EXPECT_GT(sink.written, 0u);
  EXPECT_LT(sink.written, kSpooled);
  EXPECT_EQ(FilesIn(dir.path()), std::vector<fs::path>{});
}

TEST(PackRun, ConsoleLinesBecomeMessages) {
  EXPECT_EQ(ConsoleMessages("addon-pack: warning: w 1\naddon-pack: note: n\n\nplain\n"),
            (std::vector<Message>{{Kind::kWarning, "w 1"}, {Kind::kNote, "note: n"}, {Kind::kNote, "plain"}}));
}

// An installer the window opens: what addon-pack's list, verify and extract say and do.
TEST(InstallerView, ListVerifyAndExtractTheBuiltInstaller) {
  Build build;
  PackRun(build.Args(), kNeverStopped).Pack({});
  const std::string installer = build.form.output;
  const CommandOutput list = RunPackerCommand(InstallerArgs(InstallerAction::kList, installer, 1252));
  EXPECT_EQ(list.exit_code, pack::kExitOk) << list.text;
  for (const char* shown : {"clip saver", "1.2", "readme.txt", "skins\\big.bin"}) {
    EXPECT_NE(list.text.find(shown), std::string::npos) << shown << " in " << list.text;
  }
  const CommandOutput verify = RunPackerCommand(InstallerArgs(InstallerAction::kVerify, installer, std::nullopt));
  EXPECT_EQ(verify.exit_code, pack::kExitOk) << verify.text;
  EXPECT_TRUE(verify.text.starts_with("OK")) << verify.text;

  const fs::path into = build.out_dir() / "extracted";
  const CommandOutput extract =
      RunPackerCommand(InstallerArgs(InstallerAction::kExtract, installer, 1252, PathText(into)));
  EXPECT_EQ(extract.exit_code, pack::kExitOk) << extract.text;
  // Below the install folder, as the installer writes them.
  EXPECT_EQ(test::ReadFileBytes(into / "clip" / "skins" / "big.bin"),
            test::ReadFileBytes(build.addon() / "skins" / "big.bin"));
}

TEST(InstallerView, AProgramWithoutPackageIsFailedWithTheReason) {
  Build build;
  const CommandOutput list = RunPackerCommand(InstallerArgs(InstallerAction::kList, PathText(build.stub()), std::nullopt));
  EXPECT_EQ(list.exit_code, pack::kExitFailed);
  EXPECT_TRUE(list.text.starts_with("addon-pack: ")) << list.text;
}

TEST(InstallerView, ArgumentsOfEachAction) {
  EXPECT_EQ(InstallerArgs(InstallerAction::kList, "-a.exe", 932), (pack::Args{"list", "--codepage", "932", "--", "-a.exe"}));
  EXPECT_EQ(InstallerArgs(InstallerAction::kVerify, "a.exe", std::nullopt), (pack::Args{"verify", "--", "a.exe"}));
  EXPECT_EQ(InstallerArgs(InstallerAction::kExtract, "a.exe", std::nullopt, "C:\\x"),
            (pack::Args{"extract", "--", "a.exe", "C:\\x"}));
}

}  // namespace
}  // namespace addon::gui
