// block_overhead LEVEL FILE...: what deflating in blocks costs against one zlib stream, for
// the first 256 KiB, 1 MiB, 4 MiB and 16 MiB of each file: the bytes of each stream, and
// the CPU time of each on one thread. Prints the rows of a Markdown table; bench/run.sh
// puts them in bench/results.md, where they back kMinBlockedEntrySize.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "package/byte_io.h"
#include "packing/compress_entries.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

double CpuSeconds() {
  std::timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Counts the bytes of the one entry compressed.
class CountingOutput : public addon::EntryOutput, public addon::ByteSink {
 public:
  void BeginEntry(const std::string&) override {}
  addon::ByteSink& EntrySink() override { return *this; }
  void EndEntry() override {}
  void Write(std::span<const std::uint8_t> bytes) override { count += bytes.size(); }
  std::uint64_t count = 0;
};

struct Measured {
  std::uint64_t bytes;
  double ms;
};

// `content` compressed as the packer compresses an entry, on one thread, cut into blocks
// by `blocks`.
Measured Compressed(std::span<const std::uint8_t> content, int level, addon::BlockLayout blocks) {
  const double start = CpuSeconds();
  CountingOutput out;
  const std::vector<addon::EntrySource> entry = {
      {"content", [&] { return std::make_unique<addon::MemorySource>(content); }}};
  addon::CompressEntries(entry, {level, 1, blocks}, out);
  return {out.count, 1000 * (CpuSeconds() - start)};
}

Measured OneStream(std::span<const std::uint8_t> content, int level) {
  constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
  return Compressed(content, level, {addon::kDeflateBlockSize, kNever});
}

Measured Blocks(std::span<const std::uint8_t> content, int level) {
  return Compressed(content, level, {addon::kDeflateBlockSize, 0});
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc < 3) {
      std::cerr << "usage: block_overhead LEVEL FILE...\n";
      return 2;
    }
    const int level = std::stoi(argv[1]);
    for (int a = 2; a < argc; ++a) {
      std::ifstream in(argv[a], std::ios::binary);
      const Bytes file((std::istreambuf_iterator<char>(in)), {});
      for (const std::size_t size : {std::size_t{256} << 10, std::size_t{1} << 20,
                                     std::size_t{4} << 20, std::size_t{16} << 20}) {
        if (size > file.size()) continue;
        const auto content = std::span(file).first(size);
        const Measured one = OneStream(content, level);
        const Measured blocks = Blocks(content, level);
        const auto extra = static_cast<double>(blocks.bytes) - static_cast<double>(one.bytes);
        std::printf("| %s | %zu KiB | %llu | %llu | %+.0f | %+.3f %% | %.0f | %.0f |\n",
                    std::filesystem::path(argv[a]).filename().string().c_str(), size >> 10,
                    static_cast<unsigned long long>(one.bytes),
                    static_cast<unsigned long long>(blocks.bytes), extra,
                    100 * extra / static_cast<double>(one.bytes), one.ms, blocks.ms);
      }
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "block_overhead: " << e.what() << "\n";
    return 1;
  }
}
