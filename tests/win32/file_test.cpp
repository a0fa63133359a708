// Files and folders: opening, creating, reading and writing, replacing, and the path queries.
#include "win32/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "text/text.h"
#include "win32/code_page.h"
#include "win32/error.h"
#include "win32/windows_api.h"

namespace {

// An ASCII text as UTF-16.
std::u16string U(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A fresh folder of the test's own in the temporary folder, removed with its contents afterwards.
class FileTest : public ::testing::Test {
 protected:
  // The process id and the test's name make the folder unique, so tests running side by side in
  // several processes do not meet in one folder.
  void SetUp() override {
    folder_ = addon::EncodeUtf8(win32::TempPath()) + "win32_tests-" + std::to_string(GetCurrentProcessId()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // CreateDirectoryA fails on a folder that exists, so one left behind by an earlier run with
    // the same process id has to go first.
    std::filesystem::remove_all(folder_);
    ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr)) << folder_;
  }
  void TearDown() override {
    // With an error_code, remove_all reports a failure instead of throwing, so a folder that
    // cannot be removed does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  // U widens byte by byte, so the name must be ASCII; other characters are appended to the result
  // as UTF-16. At("") gives the folder with its trailing backslash.
  std::u16string At(const std::string& name) const { return U(folder_ + "\\" + name); }
  // A new file that stays: the file type makes none other.
  static win32::File CreateKept(const std::u16string& path) {
    win32::File file = win32::File::CreateNewDeletedOnClose(path);
    file.KeepOnClose();
    return file;
  }
  // Closes the file before returning, because a created file cannot be opened by anyone else until
  // then, and callers go on to read or replace it.
  void WriteFileWith(const std::u16string& path, const std::string& content) const {
    win32::File file = CreateKept(path);
    file.WriteAll(content.data(), content.size());
    file.Close();
  }
  // Opens the file anew each time, so the file must no longer be held by the handle that created
  // it. The whole content is expected from a single Read.
  std::string ContentOf(const std::u16string& path) const {
    win32::File file = win32::File::OpenShared(path);
    std::string content(static_cast<std::size_t>(file.Size()), '\0');
    EXPECT_EQ(file.Read(content.data(), content.size()), content.size()) << addon::EncodeUtf8(path);
    return content;
  }

  // Has no trailing backslash; At adds the separator.
  std::string folder_;
};

TEST_F(FileTest, WrittenBytesReadBack) {
  std::string data(200000, '\0');
  // As 7 is odd, each 256 bytes hold every value once, and i / 256 shifts each block by one: byte
  // 0 is 0, byte 256 is 1793 & 0xFF = 1. A block written to a neighbouring block's place would
  // therefore show.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  const std::u16string path = At("round trip.bin");
  {
    win32::File file = CreateKept(path);
    file.WriteAll(data.data(), 1000);
    // Must carry on at offset 1000, where the first write stopped; starting at 0 again would leave
    // 199000 bytes.
    file.WriteAll(data.data() + 1000, data.size() - 1000);
    file.Flush();
    EXPECT_EQ(file.Size(), data.size());
  }
  win32::File file = win32::File::OpenShared(path);
  EXPECT_EQ(file.Size(), data.size());
  EXPECT_EQ(ContentOf(path), data);

  // Seeks to 198963, so a request for 4096 bytes can give only the 1037 that are left. Reaching
  // the end shows as a short count, then as 0, not as an exception.
  file.Seek(data.size() - 1037);
  std::vector<char> tail(4096);
  EXPECT_EQ(file.Read(tail.data(), tail.size()), 1037u);
  EXPECT_EQ(std::string(tail.data(), 1037), data.substr(data.size() - 1037));
  EXPECT_EQ(file.Read(tail.data(), tail.size()), 0u) << "at the end";
  file.Seek(0);
  EXPECT_EQ(file.Read(tail.data(), 10), 10u);
  EXPECT_EQ(std::string(tail.data(), 10), data.substr(0, 10));
}

TEST_F(FileTest, CreateNewRefusesAnExistingFile) {
  const std::u16string path = At("exists.txt");
  WriteFileWith(path, "old");
  // Caught by hand and not with EXPECT_THROW, since both the code and the full message are
  // checked: the action, the quoted path, then the system's own text.
  try {
    win32::File::CreateNewDeletedOnClose(path);
    ADD_FAILURE() << "created over an existing file";
  } catch (const win32::SystemError& error) {
    EXPECT_EQ(error.code(), static_cast<std::uint32_t>(ERROR_FILE_EXISTS));
    EXPECT_EQ(std::string(error.what()),
              "Cannot create file \"" + addon::EncodeUtf8(path) + "\". " + win32::SystemErrorText(ERROR_FILE_EXISTS));
  }
  EXPECT_EQ(ContentOf(path), "old");
}

TEST_F(FileTest, CreateNewFailsInAMissingFolder) {
  const std::u16string path = At("missing\\new.txt");
  try {
    win32::File::CreateNewDeletedOnClose(path);
    ADD_FAILURE() << "created in a missing folder";
  } catch (const win32::SystemError& error) {
    // The missing part is the parent folder, hence "path not found"; a missing last component
    // gives ERROR_FILE_NOT_FOUND, as the test of OpenShared below shows.
    EXPECT_EQ(error.code(), static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(std::string(error.what()),
              "Cannot create file \"" + addon::EncodeUtf8(path) + "\". " + win32::SystemErrorText(ERROR_PATH_NOT_FOUND));
  }
}

TEST_F(FileTest, OpenSharedNamesAMissingFile) {
  const std::u16string path = At("absent.exe");
  try {
    win32::File::OpenShared(path);
    ADD_FAILURE() << "opened a missing file";
  } catch (const win32::SystemError& error) {
    EXPECT_EQ(error.code(), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(std::string(error.what()),
              "Cannot open file \"" + addon::EncodeUtf8(path) + "\". " + win32::SystemErrorText(ERROR_FILE_NOT_FOUND));
  }
}

TEST_F(FileTest, OpenSharedReadsAFileOthersHaveOpenForWriting) {
  const std::u16string path = At("shared.txt");
  WriteFileWith(path, "shared");
  // This handle has write access, so OpenShared can succeed only if it allows others to write. The
  // share flags given here must in turn allow its reading.
  HANDLE writer = CreateFileW(addon::WideChars(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ContentOf(path), "shared");
  {
    // Two readers at once: each has to allow the other's read access.
    win32::File first = win32::File::OpenShared(path);
    win32::File second = win32::File::OpenShared(path);
    EXPECT_EQ(second.Size(), 6u);
  }
  CloseHandle(writer);
}

TEST_F(FileTest, CreatedFileIsExclusiveUntilClosed) {
  const std::u16string path = At("exclusive.txt");
  win32::File file = CreateKept(path);
  // The creator's handle is still open here. The same call succeeds after Close, so the refusal
  // comes from that handle alone.
  EXPECT_THROW(win32::File::OpenShared(path), win32::SystemError);
  file.Close();
  EXPECT_FALSE(file.is_open());
  EXPECT_NO_THROW(win32::File::OpenShared(path));
}

TEST_F(FileTest, MovedFileKeepsItsHandle) {
  const std::u16string path = At("moved.txt");
  win32::File original = CreateKept(path);
  // The cleared deletion mark, the path and the open handle must all pass to the new object; the
  // file read back at the end would be missing if the mark had come back.
  win32::File moved = std::move(original);
  moved.WriteAll("abc", 3);
  EXPECT_TRUE(moved.is_open());
  EXPECT_EQ(moved.path(), path);
  moved.Close();
  EXPECT_EQ(ContentOf(path), "abc");
}

TEST_F(FileTest, FileMarkedForDeletionVanishesWhenClosedUnlessKept) {
  for (const bool keep : {false, true}) {
    const std::u16string path = At(keep ? "kept.txt" : "dropped.txt");
    win32::File file = win32::File::CreateNewDeletedOnClose(path);
    file.WriteAll("abc", 3);
    // IsFile has to answer for a file that its creator still holds exclusively, so it cannot
    // depend on opening it as OpenShared does.
    EXPECT_TRUE(win32::IsFile(path)) << "visible while written";
    if (keep) file.KeepOnClose();
    file.Close();
    EXPECT_EQ(win32::IsFile(path), keep) << addon::EncodeUtf8(path);
  }
  EXPECT_EQ(ContentOf(At("kept.txt")), "abc");
}

TEST_F(FileTest, FileMarkedForDeletionIsCreatedNewOnly) {
  WriteFileWith(At("taken.txt"), "someone's");
  try {
    win32::File::CreateNewDeletedOnClose(At("taken.txt"));
    ADD_FAILURE() << "opened an existing file";
  } catch (const win32::SystemError& error) {
    EXPECT_EQ(error.code(), static_cast<std::uint32_t>(ERROR_FILE_EXISTS));
  }
  // Had the refused call put its deletion mark on the existing file, that file would be gone by
  // now.
  EXPECT_EQ(ContentOf(At("taken.txt")), "someone's") << "left as it was";
}

TEST_F(FileTest, MoveOverReplacesAnExistingFileOrTakesAFreeName) {
  for (const char* target : {"target.txt", "free.txt"}) {
    // Only the first round has something to replace. Its 19 old characters are longer than "new",
    // so content written over them in place would leave a tail behind.
    if (std::string(target) == "target.txt") WriteFileWith(At(target), "old content, longer");
    const std::u16string from = At("new.tmp");
    // The second round can create new.tmp again only because the first round's move took that name
    // away.
    win32::File file = win32::File::CreateNewDeletedOnClose(from);
    file.WriteAll("new", 3);
    // The mark is cleared before the move; otherwise the file would vanish under its new name at
    // Close.
    file.KeepOnClose();
    file.MoveOver(At(target));
    EXPECT_EQ(file.path(), At(target));
    file.Close();
    EXPECT_EQ(ContentOf(At(target)), "new") << target;
    EXPECT_FALSE(win32::IsFile(from)) << target;
  }
}

// Kept under another name as the installer keeps an entry's file: the mark is cleared for
// the move, so a move that fails must set it again, or the file would stay for ever.
TEST_F(FileTest, MoveOverAndKeepThatFailsNamesBothPathsAndLeavesNothing) {
  const std::u16string from = At("new.tmp");
  // The parent folder does not exist, which makes the move fail.
  const std::u16string to = At("missing-folder\\target.txt");
  win32::File file = win32::File::CreateNewDeletedOnClose(from);
  file.WriteAll("abc", 3);
  try {
    file.MoveOverAndKeep(to);
    ADD_FAILURE() << "moved into a missing folder";
  } catch (const win32::SystemError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("\"" + addon::EncodeUtf8(from) + "\""), std::string::npos) << message;
    EXPECT_NE(message.find("\"" + addon::EncodeUtf8(to) + "\""), std::string::npos) << message;
  }
  // The deletion takes effect at the close, so the file's absence can be checked only after it.
  file.Close();
  EXPECT_FALSE(win32::IsFile(from)) << "marked for deletion again";
}

TEST_F(FileTest, IsFileAndIsFolder) {
  WriteFileWith(At("file.txt"), "x");
  ASSERT_TRUE(CreateDirectoryW(addon::WideChars(At("sub")), nullptr));
  struct {
    const char* label;
    std::u16string path;
    bool is_file;
    bool is_folder;
  } const cases[] = {
      {"file", At("file.txt"), true, false},
      {"folder", At("sub"), false, true},
      {"folder with trailing backslash", At("sub") + u"\\", false, true},
      {"missing", At("absent"), false, false},
      {"below a file", At("file.txt") + u"\\x", false, false},
      {"empty path", u"", false, false},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(win32::IsFile(row.path), row.is_file) << row.label;
    EXPECT_EQ(win32::IsFolder(row.path), row.is_folder) << row.label;
  }
}

TEST_F(FileTest, CreateFolderMakesOneFolder) {
  EXPECT_TRUE(win32::CreateFolder(At("one")));
  EXPECT_TRUE(win32::IsFolder(At("one")));
  // False also means "already there", so a caller that only needs the folder to exist must ask
  // IsFolder as well.
  EXPECT_FALSE(win32::CreateFolder(At("one"))) << "already there";
  EXPECT_FALSE(win32::CreateFolder(At("two\\three"))) << "parent missing";
  // A missing parent is not created on the way.
  EXPECT_FALSE(win32::IsFolder(At("two")));
}

// Needs no folder of its own: the paths are worked out as text and need not exist.
TEST(FullPathNameTest, Table) {
  char cwd[MAX_PATH] = {};
  ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, cwd), 0u);
  std::string current = cwd;
  // A drive's root, such as C:\, already ends in a backslash; other current folders do not.
  if (current.back() != '\\') current += '\\';
  // The input using it is 3 + 240 + 7 = 250 characters, just under MAX_PATH (260), while its
  // result has 6. The first row's result has 303, so a fixed MAX_PATH buffer would not hold it.
  const std::string long_name(240, 'n');
  struct {
    const char* label;
    std::string path;
    std::string expected;
  } const cases[] = {
      {"longer than MAX_PATH, taken whole", "C:\\" + std::string(300, 'n'), "C:\\" + std::string(300, 'n')},
      {"relative with ..", "a\\..\\b", current + "b"},
      {"absolute with ..", "C:\\x\\y\\..\\z", "C:\\x\\z"},
      {"absolute with .", "C:\\x\\.\\y", "C:\\x\\y"},
      {"trailing dots dropped", "C:\\x\\name...", "C:\\x\\name"},
      {"trailing dot and blank dropped", "C:\\x\\name. .", "C:\\x\\name"},
      {"forward slashes", "C:/x/y", "C:\\x\\y"},
      {"doubled separators", "C:\\x\\\\y", "C:\\x\\y"},
      {"input near MAX_PATH", "C:\\" + long_name + "\\..\\x\\f", "C:\\x\\f"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(win32::FullPathName(U(row.path)), U(row.expected)) << row.label;
  }
}

TEST(FullPathNameTest, EmptyPathThrows) {
  try {
    win32::FullPathName(u"");
    ADD_FAILURE() << "no error";
  } catch (const win32::SystemError& error) {
    EXPECT_NE(std::string(error.what()).find("Cannot get the full path of \"\""), std::string::npos) << error.what();
    EXPECT_NE(error.code(), 0u);
  }
}

TEST(SystemPathsTest, ModuleFileNameIsThisProgram) {
  const std::string path = win32::ModuleFileName();
  // A path that cannot be decoded becomes the empty one, which IsFile denies, so it fails here.
  EXPECT_TRUE(win32::IsFile(addon::FromAnsiCodePage(path).value_or(u""))) << path;
  EXPECT_EQ(path.find_last_of('\\') != std::string::npos, true) << path;
  const std::string name = path.substr(path.find_last_of('\\') + 1);
  EXPECT_EQ(name.substr(name.size() - 4), ".exe") << path;
  // rfind from position 0 is a test for a prefix: the test program's name must begin with
  // "win32_", and renaming it breaks this line.
  EXPECT_EQ(name.rfind("win32_", 0), 0u) << path;
}

TEST(SystemPathsTest, ModulePathIsThisProgram) {
  const std::u16string path = win32::ModulePath();
  EXPECT_TRUE(win32::IsFile(path)) << addon::EncodeUtf8(path);
  EXPECT_EQ(addon::EncodeUtf8(path), win32::ModuleFileName()) << "an ASCII path reads the same both ways";
}

TEST(SystemPathsTest, TempPathIsAFolderWithItsBackslash) {
  const std::u16string path = win32::TempPath();
  ASSERT_FALSE(path.empty());
  // SetUp relies on this backslash when it appends its folder's name directly to the path.
  EXPECT_EQ(path.back(), u'\\') << addon::EncodeUtf8(path);
  EXPECT_TRUE(win32::IsFolder(path)) << addon::EncodeUtf8(path);
}

// Needs a temporary folder on a volume that makes 8.3 names; without them there is no ASCII form
// of the Cyrillic name to return.
TEST_F(FileTest, ShortPathNameNamesTheSameFolderInAscii) {
  const std::u16string folder = At("") + u"\u0412\u0440\u0435\u043c\u044f long name";
  ASSERT_TRUE(CreateDirectoryW(addon::WideChars(folder), nullptr));
  const auto short_path = win32::ShortPathName(folder);
  ASSERT_TRUE(short_path.has_value());
  for (char16_t c : *short_path) EXPECT_LT(c, 0x80) << addon::EncodeUtf8(*short_path);
  // Written by the short path and read by the long one: that shows both lead to one folder, which
  // comparing the texts could not.
  WriteFileWith(*short_path + u"\\log.txt", "x");
  EXPECT_EQ(ContentOf(folder + u"\\log.txt"), "x") << "the short path reaches the same folder";
  // A path that does not exist gives an empty optional, not an exception.
  EXPECT_FALSE(win32::ShortPathName(At("absent")).has_value());
}

TEST(SystemPathsTest, PersonalFolderFromShellIsAFolder) {
  const std::u16string path = win32::PersonalFolderFromShell();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(win32::IsFolder(path)) << addon::EncodeUtf8(path);
}

}  // namespace
