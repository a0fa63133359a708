// The list of marked temporary files: fixed slots of atomic pointers, so a signal handler
// can walk it while other threads add and drop marks.
#include "tools/addon-pack/temporary_files.h"

#include <array>
#include <atomic>
#include <stdexcept>

#include "tools/addon-pack/platform.h"

namespace addon::pack {
namespace {

using PathChar = std::filesystem::path::value_type;

// Far more than the scratch files one run ever has at once (the package and its spool).
constexpr std::size_t kSlots = 1024;
std::array<std::atomic<const PathChar*>, kSlots> g_marked{};

}  // namespace

TemporaryFileMark::TemporaryFileMark(std::filesystem::path path) : path_(std::move(path)) {
  for (std::size_t i = 0; i < kSlots; ++i) {
    const PathChar* empty = nullptr;
    if (g_marked[i].compare_exchange_strong(empty, path_.c_str())) {
      slot_ = static_cast<int>(i);
      return;
    }
  }
  throw std::runtime_error("too many temporary files at once");
}

TemporaryFileMark::~TemporaryFileMark() { g_marked[static_cast<std::size_t>(slot_)] = nullptr; }

void RemoveMarkedFiles() {
  for (auto& slot : g_marked) {
    if (const PathChar* path = slot.load()) RemoveFileNow(path);
  }
}

bool AnyFileMarked() {
  for (auto& slot : g_marked) {
    if (slot.load()) return true;
  }
  return false;
}

StopRequest& ConsoleStopRequest() {
  // Made before main runs (its atomic needs no constructor call), so a handler never finds it gone.
  static constinit StopRequest request;
  return request;
}

}  // namespace addon::pack
