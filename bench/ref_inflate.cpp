// ref_inflate: the benchmark's yardstick. The least work that installing a package can
// be: read the package front to back in large blocks, run each entry through a bare
// zlib inflate loop (zpipe's), write each file straight to its place. No temporary file,
// no checks beyond zlib's own. Built natively and for Win32 (run under Wine), so the
// installer is compared with what the same platform allows.
//
//   ref_inflate PACKAGE DIR   writes every entry of PACKAGE below DIR
//
// The trailer and the list are parsed with the package library.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "package/entry_list.h"
#include "package/trailer.h"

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

// The package's reading side: one forward pass through one block.
class Input {
 public:
  Input(std::FILE* file, std::uint64_t end) : file_(file), left_(end), block_(kInBlock) {}
  // Up to `max` next bytes; empty at the end.
  std::pair<std::uint8_t*, std::size_t> Next(std::size_t max) {
    if (start_ == end_) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kInBlock, left_));
      ReadExact(file_, block_.data(), want);
      left_ -= want;
      start_ = 0;
      end_ = want;
    }
    const std::size_t n = std::min(max, end_ - start_);
    std::uint8_t* at = block_.data() + start_;
    start_ += n;
    return {at, n};
  }

 private:
  std::FILE* file_;
  std::uint64_t left_;
  std::vector<std::uint8_t> block_;
  std::size_t start_ = 0, end_ = 0;
};

// zpipe's inf(): feed input, drain output while it fills, succeed only on Z_STREAM_END.
void InflateEntry(Input& in, std::uint32_t size, std::FILE* out,
                  std::vector<std::uint8_t>& buffer) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw std::runtime_error("inflateInit");
  int rc = Z_OK;
  try {
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    while (size > 0 && rc != Z_STREAM_END) {
      const auto [data, n] = in.Next(size);
      size -= static_cast<std::uint32_t>(n);
      z.next_in = data;
      z.avail_in = static_cast<uInt>(n);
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
  std::fseek(file.get(), 0, SEEK_END);
  const auto size = static_cast<std::uint64_t>(std::ftell(file.get()));
  std::vector<std::uint8_t> trailer_bytes(addon::kTrailerSize);
  std::fseek(file.get(), static_cast<long>(size - addon::kTrailerSize), SEEK_SET);
  ReadExact(file.get(), trailer_bytes.data(), trailer_bytes.size());
  const auto trailer = addon::DecodeTrailer(trailer_bytes);
  if (!trailer) throw std::runtime_error("no package");

  std::fseek(file.get(), trailer->DataOffset, SEEK_SET);
  Input in(file.get(),
           size - addon::kTrailerSize - static_cast<std::uint64_t>(trailer->DataOffset));
  std::uint8_t length_bytes[4];
  for (std::uint8_t& b : length_bytes) b = *in.Next(1).first;
  const std::uint32_t list_length = length_bytes[0] | length_bytes[1] << 8 | length_bytes[2] << 16 |
                                    static_cast<std::uint32_t>(length_bytes[3]) << 24;
  std::string list_text;
  while (list_text.size() < list_length) {
    const auto [data, n] = in.Next(list_length - list_text.size());
    list_text.append(reinterpret_cast<const char*>(data), n);
  }

  const fs::path target = trailer->Folder.empty() ? dir : EntryPath(dir, trailer->Folder);
  std::vector<std::uint8_t> buffer(kOutBlock);
  const auto lines = addon::SplitListText(list_text);
  for (std::string_view line : lines) {
    const addon::ListLine parts = addon::SplitListLine(line);
    const fs::path path = EntryPath(target, parts.EntryName);
    fs::create_directories(path.parent_path());
    FilePtr out = Open(path, "wb");
    InflateEntry(in, static_cast<std::uint32_t>(addon::ReadSizeText(parts.SizeText)), out.get(),
                 buffer);
    if (std::fclose(out.release()) != 0) throw std::runtime_error("close failed");
  }
  return static_cast<int>(lines.size());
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
