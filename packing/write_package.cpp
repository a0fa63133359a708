// WritePackage: the stub's unsigned image, the files on disk as the entries' sources, the
// pipeline into the writer.
#include "packing/write_package.h"

#include <memory>

#include "package/file_io.h"
#include "package/pe_signature.h"
#include "packing/package_writer.h"

namespace addon {
namespace {

// Each source holds a reference to its path inside `input.files`, not a copy, so `input` must
// outlive the returned entries. A file is opened only when its source is called for.
std::vector<EntrySource> FilesOnDisk(const WriterInput& input) {
  std::vector<EntrySource> entries;
  for (const auto& [entry_name, source_path] : input.files)
    entries.push_back(
        {entry_name, [&path = source_path] { return std::make_unique<FileSource>(path); }});
  return entries;
}

}  // namespace

void WritePackage(const WriterInput& input, EntrySpool& spool, ByteSink& out) {
  const FileSource stub_file(input.stub_path);
  const UnsignedImage unsigned_stub(stub_file);
  std::vector<std::uint8_t> rewritten;
  if (input.rewrite_stub) {
    std::vector<std::uint8_t> image(unsigned_stub.Size());
    unsigned_stub.ReadAt(0, image);
    rewritten = input.rewrite_stub(image);
  }
  const MemorySource rewritten_stub(rewritten);
  // The choice tests the callback, not its result, so an empty rewritten image is still used. The
  // cast gives both arms one type, letting the reference bind without a copy.
  const ByteSource& stub = input.rewrite_stub ? static_cast<const ByteSource&>(rewritten_stub) : unsigned_stub;
  PackageWriter writer(stub, input.trailer, spool);
  CompressEntries(FilesOnDisk(input), {input.level, input.threads, input.blocks}, writer,
                  input.progress);
  // `out` is first touched here, so a failure while compressing leaves it unwritten.
  writer.Finish(out);
}

}  // namespace addon
