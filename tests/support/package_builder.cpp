// BuildPackage: PackageWriter over memory, names unchecked.
#include "tests/support/package_builder.h"

#include "package/byte_io.h"
#include "packing/entry_spool.h"
#include "packing/package_writer.h"
#include "tests/support/memory_spool.h"

namespace addon {

std::vector<std::uint8_t> BuildPackage(
    std::span<const std::uint8_t> stub, const PackageTrailer& trailer,
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files, int level) {
  const MemorySource stub_source(stub);
  MemorySpool spool;
  PackageWriter writer(stub_source, trailer, spool, level, NameChecks::kNone);
  for (const auto& [entry_name, content] : files)
    writer.AddEntry(entry_name, MemorySource(content));
  std::vector<std::uint8_t> package;
  VectorSink out(package);
  writer.Finish(out);
  return package;
}

}  // namespace addon
