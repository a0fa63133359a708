// PackageWalk: the one reading of a package's layout, shared by the installer and by
// `addon-pack verify` and `list`. Front to back: the trailer at the end of the file, then
// ListLength and the list text at DataOffset, then each entry's bytes in list order, every
// region held to the bytes before the trailer. The installer accepts all the format allows;
// `verify` holds a package to every validity rule. Each words a broken rule its own way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "package/byte_io.h"
#include "package/trailer.h"

namespace addon {

// The package's bytes read front to back through one buffer, refilled from a ByteSource a
// whole buffer at a time: few reads however small the entries, and an entry's bytes go from
// the buffer to the inflater without another copy.
class ForwardReader {
 public:
  ForwardReader(const ByteSource& source, std::size_t buffer_size);
  std::uint64_t Size() const { return source_.Size(); }
  // Reading goes on at `begin` and never passes `end` (begin <= end <= Size()).
  void Start(std::uint64_t begin, std::uint64_t end);
  // The next bytes: at least one and at most `max` (1 <= max <= the bytes left before `end`).
  // The span stays valid until the next call. What the source throws passes unchanged.
  std::span<const std::uint8_t> Next(std::uint64_t max);

 private:
  const ByteSource& source_;
  std::vector<std::uint8_t> buffer_;
  std::size_t buffer_start_ = 0;  // next byte in buffer_ not yet handed on
  std::size_t buffer_end_ = 0;
  std::uint64_t position_ = 0;    // of the next byte read from the source
  std::uint64_t end_ = 0;
};

// The buffer a walk reads through unless told otherwise.
inline constexpr std::size_t kWalkBuffer = std::size_t{1} << 16;

enum class WalkRules {
  // What the installer reads: everything the format allows. A list without lines is no
  // error (nothing to install), and names are left to the installer's own rule.
  kInstaller,
  // What `verify` holds the layout to: also a '|' in every line and at least one line;
  // every line is read before the first entry. Folder and names are left to the review
  // (package_review.h), which sorts what the installer does with each.
  kVerifyLayout,
};

// What a failed read of the package's own bytes is called by the installer: the list or an
// entry that would reach into the trailer is one too.
inline constexpr const char* kStreamReadError = "Stream read error";

// What a broken rule is about, for a caller that words it its own way.
enum class FlawKind {
  kNoPackage,  // no trailer at the file's end: the file carries no package at all
  kLayout,     // the trailer's fields, the list, or an entry's line or extent
  kStream,     // an entry's zlib stream
};

// A rule the package breaks, in the words of the walk's reader, and the file offset where
// it shows.
class PackageFlaw : public std::runtime_error {
 public:
  PackageFlaw(const std::string& what, std::uint64_t offset, FlawKind kind = FlawKind::kLayout)
      : std::runtime_error(what), offset_(offset), kind_(kind) {}
  std::uint64_t offset() const { return offset_; }
  FlawKind kind() const { return kind_; }

 private:
  std::uint64_t offset_;
  FlawKind kind_;
};

// One entry as the walk read its line and bounded its bytes.
struct WalkEntry {
  std::size_t number = 0;     // its line's number, from 1
  std::string_view name;      // EntryName as stored; valid while the walk lives
  std::uint32_t size = 0;     // its bytes, at least 1
  std::uint64_t offset = 0;   // where its bytes begin in the file
};

// How `verify` names an entry in its messages: entry 2 "sub\b.bin".
std::string EntryLabel(const WalkEntry& entry);

// The steps are taken in order: ReadTrailer, ReadList, then NextEntry and EntryBytes for
// each entry. Every broken rule throws PackageFlaw, worded for `rules`; what the input
// throws passes unchanged.
class PackageWalk {
 public:
  // Reads `package`: the bytes up to the package's end (for a signed file, a SourcePrefix
  // up to FindPackageEnd), through a buffer of `buffer_size` bytes.
  PackageWalk(const ByteSource& package, WalkRules rules, std::size_t buffer_size = kWalkBuffer)
      : input_(package, buffer_size), rules_(rules) {}

  // The trailer; nullopt when the file is shorter than a trailer or its Magic does not
  // read "Plus": it carries no package. kVerifyLayout throws instead (FlawKind::kNoPackage).
  std::optional<PackageTrailer> ReadTrailer();

  // Reads ListLength and the list text at DataOffset and returns the number of entries
  // (lines). ListLength must be at least 1 and the list must end before the trailer.
  std::size_t ReadList();

  // Under verify's rules, once ReadList threw for a line: how many lines before it were
  // read, whose entries NextEntry still gives, so what can be read of a damaged list is.
  std::size_t LinesReadAhead() const { return read_ahead_.size(); }

  // The next entry: its size text must read as a number of at least 1 and its bytes must
  // end before the trailer. Skips what was left unread of the entry before it.
  WalkEntry NextEntry();

  // The entry's next bytes, as many as the input hands on at once; empty once all of them
  // were read.
  std::span<const std::uint8_t> EntryBytes();

 private:
  bool Verifying() const { return rules_ != WalkRules::kInstaller; }
  // A rule both readers hold, in each one's words.
  [[noreturn]] void Refuse(const std::string& installer_words, const std::string& verify_words,
                           std::uint64_t offset) const;
  // A rule only `verify` holds.
  [[noreturn]] void Refuse(const std::string& verify_words, std::uint64_t offset) const;
  // "past the end of the file" or "into the trailer", for a region ending at `end`.
  std::string_view Overrun(std::uint64_t end) const;

  void Read(std::span<std::uint8_t> out);
  // ListLength at DataOffset and the list text after it.
  void ReadListText();
  WalkEntry ReadLine(std::size_t index) const;

  ForwardReader input_;
  const WalkRules rules_;
  std::uint64_t limit_ = 0;         // where the trailer begins
  std::uint64_t position_ = 0;      // of the next byte read
  std::int32_t data_offset_ = 0;
  std::uint64_t list_at_ = 0;       // where the list text begins
  std::string list_text_;
  std::vector<std::string_view> lines_;
  std::vector<WalkEntry> read_ahead_;  // kVerifyLayout: every line, read by ReadList
  std::size_t next_ = 0;               // index of the next entry
  std::uint64_t entry_left_ = 0;       // unread bytes of the current entry
};

}  // namespace addon
