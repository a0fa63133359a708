// Fuzz target: the packer's writer (the compression pipeline into PackageWriter with the
// packer's name checks, under WritePackage as `addon-pack create` uses it). From fuzzed trailer texts, stub, level,
// files and block layout (small blocks, so small files take the block path too) it refuses
// exactly what the rules refuse; a package it writes is one whose layout `addon-pack verify`
// accepts (ReviewPackage) with no name it finds unfit (the paths' length and a file where a
// folder is needed are `create`'s to check on the files it gathers), that it lists back with
// the same trailer, names and inflated sizes, whose entries
// inflate back to the files' contents, and, when no entry is cut into blocks, that
// BuildPackage writes byte for byte the same. WritePackage, from the same files on disk on
// 1 to 4 threads, writes the same bytes or refuses with the same error.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "package/byte_io.h"
#include "package/entry_inflater.h"
#include "package/file_io.h"
#include "package/names.h"
#include "package/package_review.h"
#include "packing/package_writer.h"
#include "packing/write_package.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/package_builder.h"
#include "tests/support/memory_spool.h"
#include "tests/support/sinks.h"

namespace addon {
namespace {

using test::Bytes;
using test::ToBytes;
using Files = std::vector<std::pair<std::string, Bytes>>;

struct PackInput {
  int level;
  PackageTrailer trailer;
  Bytes stub;
  Files files;
  unsigned threads;  // for WritePackage
  BlockLayout blocks;
};

// The input's layout: texts from the front (each ended by a '\' and another byte; "\\"
// stands for one '\'), numbers from the back (the thread count, 1 when no byte is left,
// then the block layout: 0, or no byte left, keeps the packer's, under which none of these
// files is cut into blocks; n cuts entries of at least the next 16-bit number of bytes into
// blocks of 16 * n bytes, so that short inputs make several blocks).
PackInput Decode(FuzzedDataProvider& in) {
  PackInput p;
  p.level = in.ConsumeIntegralInRange<int>(-1, 10);
  p.trailer.DataOffset = in.ConsumeIntegral<std::int32_t>();  // the writer must ignore it
  p.trailer.Name = in.ConsumeRandomLengthString(300);
  p.trailer.Version = in.ConsumeRandomLengthString(300);
  p.trailer.Kind = in.ConsumeRandomLengthString(300);
  p.trailer.Folder = in.ConsumeRandomLengthString(300);
  p.stub = ToBytes(in.ConsumeRandomLengthString(64));
  const int count = in.ConsumeIntegralInRange<int>(0, 6);
  for (int i = 0; i < count; ++i) {
    std::string name = in.ConsumeRandomLengthString(300);
    p.files.emplace_back(std::move(name), ToBytes(in.ConsumeRandomLengthString(1 << 16)));
  }
  p.threads = in.ConsumeIntegralInRange<unsigned>(1, 4);
  if (const auto blocks = in.ConsumeIntegralInRange<unsigned>(0, 64); blocks > 0) {
    p.blocks.block_size = 16 * blocks;
    p.blocks.min_entry_size = in.ConsumeIntegral<std::uint16_t>();
  }
  return p;
}

// Why the packer must refuse the input, or nullopt when it must write it.
std::optional<std::string> ExpectedRefusal(const PackInput& p) {
  if (p.level < 0 || p.level > 9) return "level " + std::to_string(p.level);
  for (const std::string* text : {&p.trailer.Name, &p.trailer.Version, &p.trailer.Kind, &p.trailer.Folder}) {
    if (text->size() > kMaxTextLength) return "a trailer text of " + std::to_string(text->size()) + " bytes";
  }
  if (const auto problem = FolderProblem(p.trailer.Folder)) return "Folder " + *problem;
  for (const auto& [name, content] : p.files) {
    if (const auto problem = EntryNameProblem(name)) return "EntryName " + fuzz::Shown(name) + " " + *problem;
  }
  if (p.files.empty()) return "no entries";
  return std::nullopt;
}

// The packer's way in memory: the compression pipeline on one thread into PackageWriter
// with every name check. nullopt when it refused.
std::optional<Bytes> WriteAsPacker(const PackInput& p, std::string& refusal) {
  try {
    const MemorySource stub(p.stub);
    MemorySpool spool;
    PackageWriter writer(stub, p.trailer, spool);
    CompressEntries(MemoryEntries(p.files), {p.level, 1, p.blocks}, writer);
    Bytes file;
    VectorSink out(file);
    writer.Finish(out);
    FUZZ_CHECK(writer.FileSize() == file.size(), "FileSize() " + std::to_string(writer.FileSize()) +
                                                     " for a file of " + std::to_string(file.size()));
    return file;
  } catch (const std::invalid_argument& e) {
    refusal = e.what();
    return std::nullopt;
  } catch (const std::exception& e) {
    FUZZ_CHECK(false, std::string("the writer threw other than std::invalid_argument: ") + e.what());
  }
}

// A folder of this process's own for the files WritePackage reads, removed at exit.
class ScratchFolder : public test::TempFolder {
 public:
  ScratchFolder() : test::TempFolder("addon-fuzz-") {}
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::filesystem::path file = path() / name;
    test::WriteFileBytes(file, bytes);
    return file.string();
  }
};

struct Written {
  std::optional<Bytes> file;  // nullopt when refused
  std::string refusal;
};

// The packer's whole way: the stub and the files on disk, WritePackage on p.threads threads.
Written WriteFromDisk(const PackInput& p) {
  static const ScratchFolder scratch;
  WriterInput input;
  input.trailer = p.trailer;
  input.level = p.level;
  input.threads = p.threads;
  input.blocks = p.blocks;
  input.stub_path = scratch.Write("stub", p.stub);
  for (std::size_t i = 0; i < p.files.size(); ++i) {
    input.files.emplace_back(p.files[i].first, scratch.Write(std::to_string(i), p.files[i].second));
  }
  std::size_t last_done = 0;
  input.progress = [&](const WriteProgress& progress) {
    FUZZ_CHECK(progress.files_total == p.files.size() && progress.files_done <= progress.files_total &&
                   progress.files_done >= last_done,
               "progress " + std::to_string(progress.files_done) + " of " + std::to_string(progress.files_total) +
                   " after " + std::to_string(last_done));
    last_done = progress.files_done;
  };
  Written w;
  try {
    MemorySpool spool;
    Bytes file;
    VectorSink out(file);
    WritePackage(input, spool, out);
    w.file = std::move(file);
  } catch (const std::invalid_argument& e) {
    w.refusal = e.what();
  } catch (const std::exception& e) {
    FUZZ_CHECK(false, std::string("WritePackage threw other than std::invalid_argument: ") + e.what());
  }
  return w;
}

Bytes Inflate(std::span<const std::uint8_t> stream) {
  Bytes content;
  EntryInflater inflater;
  const EntryInflater::Sink keep = [&](std::span<const std::uint8_t> chunk) {
    content.insert(content.end(), chunk.begin(), chunk.end());
  };
  inflater.Feed(stream, keep);
  inflater.Finish(keep);
  return content;
}

void CheckWritten(const PackInput& p, const Bytes& file) {
  FUZZ_CHECK(file.size() >= p.stub.size() + 4 + kTrailerSize && std::equal(p.stub.begin(), p.stub.end(), file.begin()),
             "the file does not begin with the stub");
  const MemorySource source(file);
  const PackageReview review = ReviewPackage(source, NameDecoding());
  const auto& problem = review.check.problem;
  FUZZ_CHECK(!problem, "verify refuses the layout the packer wrote: " + (problem ? problem->what : ""));
  for (const Finding& f : review.names) {
    FUZZ_CHECK(!f.error || f.kind == FindingKind::kPathLength || f.kind == FindingKind::kFileAndFolder,
               "verify refuses a name the packer wrote: " + f.what);
  }

  const PackageListing& listing = review.check.listing;
  const PackageTrailer& t = listing.trailer;
  FUZZ_CHECK(t.Name == p.trailer.Name && t.Version == p.trailer.Version && t.Kind == p.trailer.Kind &&
                 t.Folder == p.trailer.Folder,
             "the listed trailer texts are not the ones packed");
  FUZZ_CHECK(t.DataOffset == static_cast<std::int32_t>(p.stub.size()),
             "DataOffset " + std::to_string(t.DataOffset) + " for a stub of " + std::to_string(p.stub.size()));
  FUZZ_CHECK(listing.entries.size() == p.files.size(), std::to_string(listing.entries.size()) +
                                                           " entries listed for " + std::to_string(p.files.size()));
  std::uint64_t end = 0;
  for (std::size_t i = 0; i < p.files.size(); ++i) {
    const EntryInfo& entry = listing.entries[i];
    const std::string& name = p.files[i].first;
    const Bytes& content = p.files[i].second;
    const auto label = [&] { return "entry " + std::to_string(i + 1) + " " + fuzz::Shown(name); };
    FUZZ_CHECK(entry.EntryName == name, label() + " is listed as " + fuzz::Shown(entry.EntryName));
    FUZZ_CHECK(entry.InflatedSize == content.size(), label() + " inflates to " + std::to_string(entry.InflatedSize) +
                                                         " bytes, not " + std::to_string(content.size()));
    const auto stream = std::span(file).subspan(entry.Offset, static_cast<std::size_t>(entry.EntrySize));
    FUZZ_CHECK(Inflate(stream) == content, label() + " does not inflate back to its content");
    end = entry.Offset + static_cast<std::uint64_t>(entry.EntrySize);
  }
  const std::uint64_t padding = file.size() - kTrailerSize - end;
  FUZZ_CHECK(file.size() % 8 == 0 && padding < 8 &&
                 std::all_of(file.begin() + end, file.begin() + end + padding, [](std::uint8_t b) { return b == 0; }),
             "the file of " + std::to_string(file.size()) + " bytes is not padded with the fewest zero bytes to a multiple of 8");

  const bool one_stream_each = std::none_of(p.files.begin(), p.files.end(), [&](const auto& f) {
    return p.blocks.Blocked(f.second.size());
  });
  FUZZ_CHECK(!one_stream_each || BuildPackage(p.stub, p.trailer, p.files, p.level) == file,
             "BuildPackage writes other bytes than the packer's writer");
}

}  // namespace
}  // namespace addon

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace addon;
  FuzzedDataProvider in(data, size);
  const PackInput input = Decode(in);
  const std::optional<std::string> expected_refusal = ExpectedRefusal(input);
  std::string refusal;
  const std::optional<Bytes> file = WriteAsPacker(input, refusal);
  FUZZ_CHECK(file.has_value() == !expected_refusal.has_value(),
             file ? "the packer wrote a package with " + *expected_refusal
                  : "the packer refused a fit input: " + refusal);
  if (file) CheckWritten(input, *file);

  const Written from_disk = WriteFromDisk(input);
  const std::string threads = " on " + std::to_string(input.threads) + " threads";
  FUZZ_CHECK(from_disk.file == file, file ? "WritePackage" + threads + (from_disk.file ? " wrote other bytes" : " refused: " + from_disk.refusal)
                                          : "WritePackage" + threads + " wrote what PackageWriter refused: " + refusal);
  FUZZ_CHECK(from_disk.refusal == refusal,
             "WritePackage" + threads + " refused with \"" + from_disk.refusal + "\", not \"" + refusal + "\"");
  return 0;
}
