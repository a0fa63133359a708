// BuildPackage: the packer's compression pipeline, its streams laid out by RawPackage, so
// that names and Folder go in as given.
#include "tests/support/package_builder.h"

#include <memory>

#include "packing/package_writer.h"
#include "tests/support/raw_package.h"
#include "tests/support/sinks.h"

namespace addon {

namespace {

// Keeps each entry's compressed stream, in the order the pipeline ends them.
class CollectedEntries : public EntryOutput {
 public:
  void BeginEntry(const std::string& entry_name) override {
    names_.push_back(entry_name);
    streams_.emplace_back();
    sink_ = std::make_unique<VectorSink>(streams_.back());
  }
  ByteSink& EntrySink() override { return *sink_; }
  void EndEntry() override { sink_.reset(); }

  void AddTo(test::RawPackage& package) const {
    for (std::size_t i = 0; i < names_.size(); ++i) package.Add(names_[i], streams_[i]);
  }

 private:
  std::vector<std::string> names_;
  std::vector<std::vector<std::uint8_t>> streams_;
  std::unique_ptr<VectorSink> sink_;
};

}  // namespace

std::vector<EntrySource> MemoryEntries(const MemoryFiles& files) {
  std::vector<EntrySource> entries;
  for (const auto& [entry_name, content] : files)
    entries.push_back(
        {entry_name, [&bytes = content] { return std::make_unique<MemorySource>(bytes); }});
  return entries;
}

std::vector<std::uint8_t> BuildPackage(std::span<const std::uint8_t> stub,
                                       const PackageTrailer& trailer, const MemoryFiles& files,
                                       int level) {
  CollectedEntries collected;
  CompressEntries(MemoryEntries(files), {level, 1, {}}, collected);

  test::RawPackage package;
  package.stub.assign(stub.begin(), stub.end());
  package.trailer = trailer;
  collected.AddTo(package);
  // The zero padding PackageWriter puts before the trailer.
  const std::size_t unpadded = package.File().size();
  package.gap.assign((kPackageFileAlignment - unpadded % kPackageFileAlignment) % kPackageFileAlignment, 0);
  return package.File();
}

}  // namespace addon
