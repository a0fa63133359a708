// ref_inflate: the benchmark's yardstick. The least work that installing a package can
// be: read the package front to back in large blocks, run each entry through a bare
// zlib inflate loop (zpipe's), write each file straight to its place. No temporary file,
// no checks beyond zlib's own. Built natively and for Win32 (run under Wine), so the
// installer is compared with what the same platform allows.
//
//   ref_inflate PACKAGE DIR   writes every entry of PACKAGE below DIR
//
// The package is walked with the package library (under the installer's rules), which
// hands each entry's bytes straight from the input's block.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "package/package_walk.h"

namespace {
namespace fs = std::filesystem;

constexpr std::size_t kInBlock = 1 << 20;
constexpr std::size_t kOutBlock = 1 << 20;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr Open(const fs::path& path, const char* mode) {
  FilePtr file(std::fopen(path.string().c_str(), mode));
  if (!file) throw std::runtime_error("cannot open " + path.string());
  // Our own blocks are large; stdio's buffer would only add a copy.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return file;
}

void ReadExact(std::FILE* in, std::uint8_t* out, std::size_t size) {
  if (std::fread(out, 1, size, in) != size) throw std::runtime_error("short read");
}

// The package file as the walk's source; the walk reads it once, front to back, through
// one block of kInBlock bytes.
class Input : public addon::ByteSource {
 public:
  explicit Input(std::FILE* file) : file_(file) {
    std::fseek(file_, 0, SEEK_END);
    size_ = static_cast<std::uint64_t>(std::ftell(file_));
  }
  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    std::fseek(file_, static_cast<long>(offset), SEEK_SET);
    ReadExact(file_, out.data(), out.size());
  }

 private:
  std::FILE* file_;
  std::uint64_t size_ = 0;
};

// zpipe's inf(): feed input, drain output while it fills, succeed only on Z_STREAM_END.
void InflateEntry(addon::PackageWalk& walk, std::FILE* out, std::vector<std::uint8_t>& buffer) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw std::runtime_error("inflateInit");
  int rc = Z_OK;
  try {
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    while (rc != Z_STREAM_END) {
      const auto bytes = walk.EntryBytes();
      if (bytes.empty()) break;
      z.next_in = const_cast<std::uint8_t*>(bytes.data());
      z.avail_in = static_cast<uInt>(bytes.size());
      do {
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
          throw std::runtime_error("damaged entry");
        if (z.avail_out == 0) {
          if (std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size())
            throw std::runtime_error("write failed");
          z.next_out = buffer.data();
          z.avail_out = static_cast<uInt>(buffer.size());
        }
      } while (z.avail_in > 0 && rc != Z_STREAM_END);
    }
    if (rc != Z_STREAM_END) throw std::runtime_error("entry cut short");
    const std::size_t left = buffer.size() - z.avail_out;
    if (left > 0 && std::fwrite(buffer.data(), 1, left, out) != left)
      throw std::runtime_error("write failed");
  } catch (...) {
    inflateEnd(&z);
    throw;
  }
  inflateEnd(&z);
}

fs::path EntryPath(const fs::path& dir, std::string_view name) {
  fs::path path = dir;
  std::string level;
  for (char c : name) {
    if (c == '\\') {
      path /= level;
      level.clear();
    } else {
      level += c;
    }
  }
  return path / level;
}

int Run(const fs::path& package, const fs::path& dir) {
  FilePtr file = Open(package, "rb");
  Input in(file.get());
  addon::PackageWalk walk(in, addon::WalkRules::kInstaller, kInBlock);
  const auto trailer = walk.ReadTrailer();
  if (!trailer) throw std::runtime_error("no package");

  const fs::path target = trailer->Folder.empty() ? dir : EntryPath(dir, trailer->Folder);
  std::vector<std::uint8_t> buffer(kOutBlock);
  const std::size_t count = walk.ReadList();
  for (std::size_t i = 0; i < count; ++i) {
    const fs::path path = EntryPath(target, walk.NextEntry().name);
    fs::create_directories(path.parent_path());
    FilePtr out = Open(path, "wb");
    InflateEntry(walk, out.get(), buffer);
    if (std::fclose(out.release()) != 0) throw std::runtime_error("close failed");
  }
  return static_cast<int>(count);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ref_inflate PACKAGE DIR\n");
    return 2;
  }
  try {
    const int count = Run(argv[1], argv[2]);
    std::printf("%d entries\n", count);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ref_inflate: %s\n", e.what());
    return 1;
  }
}
