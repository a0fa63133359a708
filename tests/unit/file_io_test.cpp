// File-backed sources, sinks and spools, and WritePackage from files on disk.
#include "package/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "packing/write_package.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/package_builder.h"
#include "tests/support/sinks.h"

namespace addon {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

using test::ReadFileBytes;
using test::WriteFileBytes;

// Sends known bytes through real files in a temporary folder that each test makes for itself:
// ranges read from a source, chunks written to a spool and copied out again, and a whole package
// written from paths. The expected values are built in memory and compared with what comes back
// from disk.
TEST(FileSource, ReadsRangesAndRefusesPastTheEnd) {
  const test::TempFolder dir("addon-file-io-");
  const Bytes content = test::PatternBytes(1000);
  WriteFileBytes(dir.path() / "f", content);
  const FileSource source(dir.path() / "f");
  EXPECT_EQ(1000u, source.Size());
  Bytes part(10);
  source.ReadAt(990, part);
  EXPECT_EQ(Bytes(content.end() - 10, content.end()), part);
  source.ReadAt(5, part);
  EXPECT_EQ(Bytes(content.begin() + 5, content.begin() + 15), part);
  // 991 + 10 is 1001, one byte past the 1000 there are. The read at 990 above ends exactly at the
  // end and must still pass, so the two together fix the bound.
  EXPECT_THROW(source.ReadAt(991, part), std::out_of_range);
}

TEST(FileSource, MissingFileIsNamed) {
  const test::TempFolder dir("addon-file-io-");
  try {
    FileSource source(dir.path() / "missing.bin");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("missing.bin"), std::string::npos) << e.what();
  }
}

TEST(FileSpool, HandsBackWhatWasWrittenAndRemovesItsFile) {
  const test::TempFolder dir("addon-file-io-");
  const fs::path path = dir.path() / "spool";
  Bytes copied;
  {
    // The inner scope ends the spool's life before the last check: the file has to exist while the
    // spool does and be gone once it is destroyed.
    FileSpool spool(path);
    spool.Write(test::ToBytes("abc"));
    // A second write of a very different size shows that the chunks come back joined, in the order
    // written.
    spool.Write(test::PatternBytes(200000));
    EXPECT_TRUE(fs::exists(path));
    VectorSink sink(copied);
    spool.CopyTo(sink);
  }
  Bytes expected = test::ToBytes("abc");
  test::Append(expected, test::PatternBytes(200000));
  EXPECT_EQ(expected, copied);
  EXPECT_FALSE(fs::exists(path));
}

TEST(WritePackage, FromFilesGivesTheSameBytesAsInMemory) {
  const test::TempFolder dir("addon-file-io-");
  const Bytes stub = test::PatternBytes(3000, 7);
  const Bytes a = test::PatternBytes(100000, 1), b = test::PatternBytes(10, 2);
  WriteFileBytes(dir.path() / "stub.exe", stub);
  WriteFileBytes(dir.path() / "a", a);
  WriteFileBytes(dir.path() / "b", b);

  WriterInput input;
  input.trailer = {"Name", "1.0", "add", "free", 0};
  input.stub_path = (dir.path() / "stub.exe").string();
  input.files = {{"a.txt", (dir.path() / "a").string()},
                 {"sub\\b.txt", (dir.path() / "b").string()}};
  input.level = 6;
  {
    FileSpool spool(dir.path() / "spool");
    FileSink sink(dir.path() / "out.exe");
    WritePackage(input, spool, sink);
    // The output is read back below, so the sink is closed first and the comparison sees the
    // finished file.
    sink.Close();
  }
  // Both ways get the same trailer, names, file order and level 6; a difference in one of them
  // would change the bytes and hide what is tested.
  EXPECT_EQ(BuildPackage(stub, input.trailer, {{"a.txt", a}, {"sub\\b.txt", b}}, 6),
            ReadFileBytes(dir.path() / "out.exe"));
}

}  // namespace
}  // namespace addon
