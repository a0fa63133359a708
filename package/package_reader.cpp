// Whole-package reading for `verify` and `list`: walks the package front to back in the
// order the installer reads it, and stops at the first rule it breaks.
#include "package/package_reader.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "package/entry_inflater.h"
#include "package/entry_list.h"
#include "package/names.h"

namespace addon {
namespace {

constexpr std::size_t kReadChunk = 1 << 16;
constexpr std::uint64_t kListLengthSize = 4;

// A broken rule and the file offset where it shows.
struct PackageProblem {
  std::string what;
  std::uint64_t offset;
};

[[noreturn]] void Fail(std::string what, std::uint64_t offset) {
  throw PackageProblem{std::move(what), offset};
}

std::string Quoted(std::string_view text) { return QuotedForMessage(text); }

// Where a region ends in relation to the trailer, for "reaches ..." messages.
std::string_view Overrun(std::uint64_t end, std::uint64_t file_size) {
  return end > file_size ? "past the end of the file" : "into the trailer";
}

std::int32_t ReadInt32(const ByteSource& src, std::uint64_t offset) {
  std::uint8_t b[4];
  src.ReadAt(offset, b);
  return static_cast<std::int32_t>(std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 |
                                   std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24);
}

class PackageWalk {
 public:
  explicit PackageWalk(const ByteSource& src) : src_(src), file_size_(src.Size()) {}

  PackageListing Run() {
    ReadTrailer();
    ReadListLength();
    ReadListLines();
    InflateEntries();
    return std::move(listing_);
  }

 private:
  struct Line {
    std::string EntryName;
    std::int32_t EntrySize;
  };

  void ReadTrailer() {
    if (file_size_ < kTrailerSize) {
      Fail("no package trailer (file shorter than " + std::to_string(kTrailerSize) + " bytes)", 0);
    }
    trailer_start_ = file_size_ - kTrailerSize;
    std::vector<std::uint8_t> record(kTrailerSize);
    src_.ReadAt(trailer_start_, record);
    const auto trailer = DecodeTrailer(record);
    if (!trailer) Fail("trailer magic is not \"Plus\"", trailer_start_ + kMagicOffset);
    listing_.trailer = *trailer;
    if (const auto problem = FolderProblem(trailer->Folder)) {
      Fail("Folder " + Quoted(trailer->Folder) + " " + *problem, trailer_start_ + kFolderOffset);
    }
    if (trailer->DataOffset < 0) {
      Fail("DataOffset " + std::to_string(trailer->DataOffset) + " is negative",
           trailer_start_ + kDataOffsetOffset);
    }
  }

  void ReadListLength() {
    list_length_at_ = static_cast<std::uint64_t>(listing_.trailer.DataOffset);
    const std::uint64_t end = list_length_at_ + kListLengthSize;
    if (end > trailer_start_) {
      Fail("ListLength at DataOffset " + std::to_string(list_length_at_) + " reaches " +
               std::string(Overrun(end, file_size_)),
           trailer_start_ + kDataOffsetOffset);
    }
    const std::int32_t length = ReadInt32(src_, list_length_at_);
    if (length < 1) Fail("list length " + std::to_string(length), list_length_at_);
    list_at_ = end;
    list_length_ = static_cast<std::uint64_t>(length);
    const std::uint64_t list_end = list_at_ + list_length_;
    if (list_end > trailer_start_) {
      Fail("list text of " + std::to_string(list_length_) + " bytes reaches " +
               std::string(Overrun(list_end, file_size_)),
           list_length_at_);
    }
  }

  void ReadListLines() {
    std::string text(static_cast<std::size_t>(list_length_), '\0');
    src_.ReadAt(list_at_, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
    const std::vector<std::string_view> lines = SplitListText(text);
    if (lines.empty()) Fail("list text has no lines (it begins with a NUL)", list_at_);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::uint64_t at = list_at_ + static_cast<std::uint64_t>(lines[i].data() - text.data());
      lines_.push_back(ReadLine(lines[i], i + 1, at));
    }
  }

  Line ReadLine(std::string_view line, std::size_t number, std::uint64_t at) {
    if (line.find('|') == std::string_view::npos) {
      Fail("line " + std::to_string(number) + " has no '|'", at);
    }
    const ListLine parts = SplitListLine(line);
    const std::string entry = "entry " + std::to_string(number) + " " + Quoted(parts.EntryName);
    if (const auto problem = EntryNameProblem(parts.EntryName)) {
      Fail(entry + ": name " + *problem, at);
    }
    const std::uint64_t size_at = at + parts.EntryName.size() + 1;
    const auto size = ParseSizeText(parts.SizeText);
    if (!size) Fail(entry + ": size text " + Quoted(parts.SizeText) + " is not a number", size_at);
    if (*size < 1) Fail(entry + ": size " + std::to_string(*size) + " is less than 1", size_at);
    return {std::string(parts.EntryName), *size};
  }

  void InflateEntries() {
    std::uint64_t offset = list_at_ + list_length_;
    EntryInflater inflater;
    std::vector<std::uint8_t> buffer(kReadChunk);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const Line& line = lines_[i];
      const std::string entry = "entry " + std::to_string(i + 1) + " " + Quoted(line.EntryName);
      const std::uint64_t end = offset + static_cast<std::uint64_t>(line.EntrySize);
      if (end > trailer_start_) {
        Fail(entry + ": its " + std::to_string(line.EntrySize) + " bytes reach " +
                 std::string(Overrun(end, file_size_)),
             offset);
      }
      inflater.Reset();
      const std::uint64_t inflated = InflateEntry(inflater, buffer, entry, offset, end);
      listing_.entries.push_back({line.EntryName, line.EntrySize, offset, inflated});
      offset = end;
    }
  }

  // Inflates the bytes [begin, end) and returns how many bytes they inflate to.
  std::uint64_t InflateEntry(EntryInflater& inflater, std::vector<std::uint8_t>& buffer,
                             const std::string& entry, std::uint64_t begin, std::uint64_t end) {
    std::uint64_t inflated = 0;
    const EntryInflater::Sink count = [&](std::span<const std::uint8_t> chunk) {
      inflated += chunk.size();
    };
    try {
      for (std::uint64_t at = begin; at < end;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
        const std::span<std::uint8_t> chunk(buffer.data(), n);
        src_.ReadAt(at, chunk);
        inflater.Feed(chunk, count);
        at += n;
      }
    } catch (const InflateError&) {
      const std::uint64_t where = begin + inflater.BytesRead();
      if (inflater.StreamEnded()) {
        Fail(entry + ": zlib stream ends before its bytes do (" + std::to_string(end - where) +
                 " bytes left over)",
             where);
      }
      Fail(entry + ": damaged zlib stream (" + inflater.ZlibMessage() + ")", where);
    }
    try {
      inflater.Finish(count);
    } catch (const InflateError&) {
      Fail(entry + ": its bytes end before its zlib stream does", end);
    }
    return inflated;
  }

  const ByteSource& src_;
  const std::uint64_t file_size_;
  std::uint64_t trailer_start_ = 0;
  std::uint64_t list_length_at_ = 0;
  std::uint64_t list_at_ = 0;
  std::uint64_t list_length_ = 0;
  std::vector<Line> lines_;
  PackageListing listing_;
};

}  // namespace

PackageCheck CheckPackage(const ByteSource& src) {
  try {
    return {std::nullopt, PackageWalk(src).Run()};
  } catch (const PackageProblem& problem) {
    return {VerifyProblem{problem.what, problem.offset}, {}};
  }
}

std::optional<VerifyProblem> VerifyPackage(const ByteSource& src) {
  return CheckPackage(src).problem;
}

PackageListing ListPackage(const ByteSource& src) {
  try {
    return PackageWalk(src).Run();
  } catch (const PackageProblem& problem) {
    throw std::runtime_error(problem.what + " (at offset " + std::to_string(problem.offset) + ")");
  }
}

}  // namespace addon
