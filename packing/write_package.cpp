// WritePackage: the writer fed one entry after the other on the calling thread, or by
// ParallelCompression when there are threads and entries to share.
#include "packing/write_package.h"

#include <atomic>
#include <span>

#include "packing/entry_compression.h"
#include "package/file_io.h"
#include "packing/package_writer.h"
#include "packing/parallel_compression.h"
#include "package/pe_signature.h"

namespace addon {
namespace {

// Passes bytes on and counts them.
class CountingSink : public ByteSink {
 public:
  CountingSink(ByteSink& next, std::atomic<std::uint64_t>& count) : next_(next), count_(count) {}
  void Write(std::span<const std::uint8_t> bytes) override {
    count_ += bytes.size();
    next_.Write(bytes);
  }

 private:
  ByteSink& next_;
  std::atomic<std::uint64_t>& count_;
};

// One entry after the other on the calling thread, straight into the package's spool.
void CompressInTurn(const WriterInput& input, PackageWriter& writer, DeflatePool& pool) {
  ProgressTally tally;
  ProgressReport report(input.progress, input.files.size(), tally);
  for (const auto& [entry_name, source_path] : input.files) {
    writer.BeginEntry(entry_name);
    CountingSink out(writer.EntrySink(), tally.out);
    CompressEntry(
        FileSource(source_path), input.level, out,
        [&](std::uint64_t bytes) {
          tally.in += bytes;
          report.IfDue();
        },
        input.blocks, &pool);
    writer.EndEntry();
    ++tally.files_done;
    report.Now();
  }
}

}  // namespace

void WritePackage(const WriterInput& input, EntrySpool& spool, ByteSink& out) {
  const FileSource stub_file(input.stub_path);
  const UnsignedImage stub(stub_file);
  PackageWriter writer(stub, input.trailer, spool, input.level, NameChecks::kAll, input.blocks);
  // Outlives the compression below, whose threads hand it blocks.
  DeflatePool pool(input.threads);
  if (input.threads > 1 && input.files.size() > 1) {
    CompressInParallel(input, writer, pool);
  } else {
    CompressInTurn(input, writer, pool);
  }
  writer.Finish(out);
}

}  // namespace addon
