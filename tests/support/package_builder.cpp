// BuildPackage: the compression pipeline into a PackageWriter over memory, names unchecked.
#include "tests/support/package_builder.h"

#include <memory>

#include "package/byte_io.h"
#include "packing/package_writer.h"
#include "tests/support/memory_spool.h"
#include "tests/support/sinks.h"

namespace addon {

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
  const MemorySource stub_source(stub);
  MemorySpool spool;
  PackageWriter writer(stub_source, trailer, spool, NameChecks::kNone);
  CompressEntries(MemoryEntries(files), {level, 1, {}}, writer);
  std::vector<std::uint8_t> package;
  VectorSink out(package);
  writer.Finish(out);
  return package;
}

}  // namespace addon
