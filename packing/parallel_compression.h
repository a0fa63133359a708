// Entries of a package compressed on several threads at once and added to the writer in
// list order, so the package has the same bytes as one compressed entry after the other.
#pragma once

#include "packing/package_writer.h"
#include "packing/write_package.h"

namespace addon {

// Compresses every file of `input` as an entry of `writer`, on up to input.threads
// threads with at most 2 * input.threads entries in flight (bounded by
// input.make_overflow_spool), reporting to input.progress on the calling thread. Throws
// the error of the first entry (in list order) that failed; the threads are stopped and
// joined before anything leaves.
void CompressInParallel(const WriterInput& input, PackageWriter& writer, DeflatePool& pool);

}  // namespace addon
