// Where the compression pipeline puts the entries it compressed: one after the other, in
// list order, each begun, written and ended. PackageWriter is the packer's.
#pragma once

#include <string>

#include "package/byte_io.h"

namespace addon {

class EntryOutput {
 public:
  virtual ~EntryOutput() = default;
  // The next entry begins; its compressed bytes follow through EntrySink().
  virtual void BeginEntry(const std::string& entry_name) = 0;
  virtual ByteSink& EntrySink() = 0;
  // The entry's stream is whole.
  virtual void EndEntry() = 0;
};

}  // namespace addon
