// The package walk: each region's rule once, with the installer's and `verify`'s words for
// breaking it side by side.
#include "package/package_walk.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "package/entry_list.h"
#include "text/message_text.h"

namespace addon {
namespace {

std::string Quoted(std::string_view text) { return QuotedForMessage(text); }

}  // namespace

// A buffer of no bytes would make Next return empty spans for ever, so the size is at least 1.
ForwardReader::ForwardReader(const ByteSource& source, std::size_t buffer_size)
    : source_(source), buffer_(buffer_size > 0 ? buffer_size : 1) {}

// `begin` must not be past `end`: Next subtracts them unsigned. position_ here is the next byte to
// fetch from the source, which runs ahead of the bytes handed out.
void ForwardReader::Start(std::uint64_t begin, std::uint64_t end) {
  position_ = begin;
  end_ = end;
  buffer_start_ = buffer_end_ = 0;
}

// Hands out what is left in the buffer before fetching more, so a span may be shorter than `max`.
// Once the range is used up it returns an empty span.
std::span<const std::uint8_t> ForwardReader::Next(std::uint64_t max) {
  if (buffer_start_ == buffer_end_) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), end_ - position_));
    source_.ReadAt(position_, std::span(buffer_.data(), want));
    position_ += want;
    buffer_start_ = 0;
    buffer_end_ = want;
  }
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(max, buffer_end_ - buffer_start_));
  const std::span<const std::uint8_t> bytes(buffer_.data() + buffer_start_, n);
  buffer_start_ += n;
  return bytes;
}

std::string EntryLabel(const WalkEntry& entry) {
  return "entry " + std::to_string(entry.number) + " " + Quoted(entry.name);
}

// Throws in both modes; only the words differ. Callers depend on that and go on after the call as
// if the rule held.
void PackageWalk::Refuse(const std::string& installer_words, const std::string& verify_words,
                         std::uint64_t offset) const {
  throw PackageFlaw(Verifying() ? verify_words : installer_words, offset);
}

void PackageWalk::Refuse(const std::string& verify_words, std::uint64_t offset) const {
  throw PackageFlaw(verify_words, offset);
}

// Meant for an `end` already known to be beyond limit_. In a file of 2000 bytes the trailer begins
// at 963: an end of 1500 is "into the trailer", one of 2001 "past the end of the file".
std::string_view PackageWalk::Overrun(std::uint64_t end) const {
  return end > input_.Size() ? "past the end of the file" : "into the trailer";
}

// The caller must first make sure that the range given to input_ holds out.size() more bytes, as
// the loop waits for all of them.
void PackageWalk::Read(std::span<std::uint8_t> out) {
  for (std::size_t done = 0; done < out.size();) {
    const auto bytes = input_.Next(out.size() - done);
    std::memcpy(out.data() + done, bytes.data(), bytes.size());
    done += bytes.size();
  }
  position_ += out.size();
}

std::optional<PackageTrailer> PackageWalk::ReadTrailer() {
  const std::uint64_t size = input_.Size();
  if (size < kTrailerSize) {
    if (Verifying())
      throw PackageFlaw("no package trailer (file shorter than " + std::to_string(kTrailerSize) + " bytes)", 0,
                        FlawKind::kNoPackage);
    return std::nullopt;
  }
  limit_ = size - kTrailerSize;
  std::array<std::uint8_t, kTrailerSize> record;
  input_.Start(limit_, size);
  position_ = limit_;
  Read(record);
  const auto trailer = DecodeTrailer(record);
  if (!trailer) {
    if (Verifying()) throw PackageFlaw("trailer magic is not \"Plus\"", limit_ + kMagicOffset, FlawKind::kNoPackage);
    return std::nullopt;
  }
  // Kept unchecked; ReadListText judges it, so ReadTrailer has to come first.
  data_offset_ = trailer->DataOffset;
  return trailer;
}

// For `verify` all lines are read here, so a bad line is reported before any damaged entry, and
// the good lines before it stay in read_ahead_. The installer's lines are read one at a time by
// NextEntry.
std::size_t PackageWalk::ReadList() {
  ReadListText();
  lines_ = SplitListText(list_text_);
  if (Verifying()) {
    if (lines_.empty()) Refuse("list text has no lines (it begins with a NUL)", list_at_);
    for (std::size_t i = 0; i < lines_.size(); ++i) read_ahead_.push_back(ReadLine(i));
  }
  return lines_.size();
}

void PackageWalk::ReadListText() {
  const std::string offset = std::to_string(data_offset_);
  const std::uint64_t field = limit_ + kDataOffsetOffset;
  const std::string outside = "Entry list offset " + offset + " lies outside the package";
  // Must come before the cast: -1 would become the largest 64-bit value, and adding 4 would wrap
  // it to 3, which passes the next test.
  if (data_offset_ < 0) Refuse(outside, "DataOffset " + offset + " is negative", field);
  const auto at = static_cast<std::uint64_t>(data_offset_);
  if (at + kListLengthSize > limit_) {
    const std::string reaches = "ListLength at DataOffset " + offset + " reaches " +
                                std::string(Overrun(at + kListLengthSize));
    // An offset exactly at the trailer is not outside by this test; it gets the "Fewer than 4
    // bytes" words.
    if (at > limit_) Refuse(outside, reaches, field);
    Refuse("Fewer than 4 bytes at the entry list offset", reaches, field);
  }
  input_.Start(at, limit_);
  position_ = at;
  std::array<std::uint8_t, kListLengthSize> bytes;
  Read(bytes);
  const std::int32_t length = LoadInt32Le(bytes);
  const std::string length_text = std::to_string(length);
  if (length < 1)
    Refuse("Entry list length " + length_text + " is not positive", "list length " + length_text, at);
  list_at_ = position_;
  const std::uint64_t end = list_at_ + static_cast<std::uint64_t>(length);
  // Tested before the resize, so a false length cannot ask for up to 2 GiB of memory.
  if (end > limit_) {
    Refuse(kStreamReadError,
           "list text of " + length_text + " bytes reaches " + std::string(Overrun(end)), at);
  }
  list_text_.resize(static_cast<std::size_t>(length));
  // Leaves position_ just after the list text, where the first entry's bytes begin.
  Read({reinterpret_cast<std::uint8_t*>(list_text_.data()), list_text_.size()});
}

// A line without '|' reads as an empty name and an empty size text, so the installer
// refuses it for its size.
WalkEntry PackageWalk::ReadLine(std::size_t index) const {
  const std::string_view line = lines_.at(index);
  // The line is a view into list_text_, so its distance from the start of the text gives its file
  // offset. list_text_ must not change once it has been split.
  const std::uint64_t at = list_at_ + static_cast<std::uint64_t>(line.data() - list_text_.data());
  const ListLine parts = SplitListLine(line);
  WalkEntry entry;
  entry.number = index + 1;
  entry.name = parts.EntryName;
  if (Verifying()) {
    if (line.find('|') == std::string_view::npos)
      Refuse("line " + std::to_string(entry.number) + " has no '|'", at);
  }
  // The 1 is for the '|': a line at offset 100 with the name "a.txt" has its size text at 106.
  const std::uint64_t size_at = at + parts.EntryName.size() + 1;
  const auto size = ParseSizeText(parts.SizeText);
  if (!size || *size < 1) {
    const std::string installer_words = "Entry " + std::to_string(entry.number) +
                                        " has no valid size (\"" + std::string(parts.SizeText) + "\")";
    if (!size) {
      Refuse(installer_words,
             EntryLabel(entry) + ": size text " + Quoted(parts.SizeText) + " is not a number", size_at);
    }
    Refuse(installer_words,
           EntryLabel(entry) + ": size " + std::to_string(*size) + " is less than 1", size_at);
  }
  entry.size = static_cast<std::uint32_t>(*size);
  return entry;
}

// Call at most as many times as ReadList counted; at() throws beyond that.
WalkEntry PackageWalk::NextEntry() {
  // Reads past whatever the caller left of the previous entry, as CheckPackage does after a
  // damaged stream, so that position_ stands at the next entry's first byte.
  while (!EntryBytes().empty()) {
  }
  const std::size_t index = next_++;
  WalkEntry entry = Verifying() ? read_ahead_.at(index) : ReadLine(index);
  entry.offset = position_;
  const std::uint64_t end = entry.offset + entry.size;
  // Checked before entry_left_ is set, so no byte of an entry that does not fit is handed out.
  if (end > limit_) {
    Refuse(kStreamReadError,
           EntryLabel(entry) + ": its " + std::to_string(entry.size) + " bytes reach " +
               std::string(Overrun(end)),
           entry.offset);
  }
  entry_left_ = entry.size;
  return entry;
}

// entry_left_ bounds each span, since the buffer may already hold bytes of the next entry. An
// empty span means the entry is finished.
std::span<const std::uint8_t> PackageWalk::EntryBytes() {
  if (entry_left_ == 0) return {};
  const auto bytes = input_.Next(entry_left_);
  entry_left_ -= bytes.size();
  // Counted here because input_ reads ahead and its own position is no measure of what was handed
  // out.
  position_ += bytes.size();
  return bytes;
}

}  // namespace addon
