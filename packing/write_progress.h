// How far WritePackage has got (WriteProgress), and the counting behind it: the counts
// the compression pipeline keeps on the calling thread, and a report handed to the
// caller after each entry and a few times a second in between.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace addon {

// How far WritePackage has got; handed to WriterInput::progress.
struct WriteProgress {
  std::size_t files_done = 0, files_total = 0;
  std::uint64_t bytes_in = 0;   // content read so far, entries in flight included
  std::uint64_t bytes_out = 0;  // compressed bytes written so far
};

using ProgressCallback = std::function<void(const WriteProgress&)>;

// The least time between two reports while an entry is being compressed.
inline constexpr auto kProgressEvery = std::chrono::milliseconds(200);

// The counts behind WriteProgress.
struct ProgressTally {
  std::uint64_t in = 0, out = 0;
  std::size_t files_done = 0;
};

// Hands the tally to `callback` (nothing when it is empty), on the calling thread.
class ProgressReport {
 public:
  ProgressReport(const ProgressCallback& callback, std::size_t files_total,
                 const ProgressTally& tally)
      : callback_(callback), files_total_(files_total), tally_(tally) {}
  void Now();
  void IfDue();  // Now(), if kProgressEvery has passed since the last report

 private:
  const ProgressCallback& callback_;
  std::size_t files_total_;
  const ProgressTally& tally_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace addon
