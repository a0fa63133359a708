// WritePackage: a whole package built from files on disk, as `addon-pack create` builds
// it — the stub and the files read in pieces, the entries compressed by one pool of
// threads, the same bytes whatever their number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "package/byte_io.h"
#include "packing/compress_entries.h"
#include "packing/entry_spool.h"
#include "package/trailer.h"
#include "packing/write_progress.h"

namespace addon {

// What `WritePackage` needs to build a package from files on disk.
struct WriterInput {
  PackageTrailer trailer;  // DataOffset ignored
  std::filesystem::path stub_path;
  std::vector<std::pair<std::string /*EntryName*/, std::filesystem::path /*source file*/>> files;
  int level = 9;
  // Threads that compress (at least 1): one pool deflating the jobs of every entry.
  unsigned threads = 1;
  // Which entries are deflated in blocks, and the block size.
  BlockLayout blocks;
  // When set, what the stub's (unsigned) image becomes in the package: the stub with the
  // add-on's identity written in, say.
  std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t> stub)> rewrite_stub;
  // Called on the calling thread after each entry and a few times a second in between.
  ProgressCallback progress;
};

// Builds the package of `input` into `out`, spooling compressed entries in `spool`: the
// entries go through CompressEntries on `threads` threads into a PackageWriter. A signed
// stub goes in as its UnsignedImage (rewritten by rewrite_stub, when set): the finished file
// is what gets signed. Throws what
// PackageWriter and CompressEntries throw (std::runtime_error when a file cannot be
// read): the first failure in list order.
void WritePackage(const WriterInput& input, EntrySpool& spool, ByteSink& out);

}  // namespace addon
