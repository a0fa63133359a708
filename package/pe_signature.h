// Authenticode signatures on a program file that carries a package. Signing appends a
// certificate table after the file's last byte and names it in the PE header's security
// directory; the package then ends where that table (and the signing tool's padding) begins.
// Pure code on a ByteSource: both builds.
#pragma once

#include <cstdint>
#include <optional>

#include "package/byte_io.h"

namespace addon {

// The certificate table a signing tool appended to a PE file.
struct CertificateTable {
  std::uint64_t offset = 0;  // file offset where the table starts
  std::uint32_t size = 0;    // its length in bytes; offset + size is the file's size
  // Zero bytes directly before the table, counted up to kMaxSignaturePadding: some are the
  // padding that made the signed part a multiple of 8, some may be the package's own.
  std::uint32_t zero_bytes_before = 0;
  // File offsets of the header fields signing wrote: the security directory entry (8 bytes)
  // and the optional header's CheckSum (4 bytes).
  std::uint64_t directory_at = 0;
  std::uint64_t checksum_at = 0;
};

// Signing tools pad the signed part with zero bytes to a multiple of 8.
inline constexpr std::uint32_t kMaxSignaturePadding = 7;

// The table named by the security directory (data directory entry 4, whose address is a
// file offset, not an RVA) when it ends exactly at the end of the file. nullopt for every
// other file, which is then read as unsigned: no MZ or PE signature, headers cut short or
// pointing outside the file, an optional header of unknown kind or too short to hold entry
// 4, an empty entry, or a table that does not reach the end of the file or passes it.
// Throws only what the source's ReadAt throws for a failed read.
std::optional<CertificateTable> FindCertificateTable(const ByteSource& file);

// True when `file` begins like a PE program: "MZ", and "PE\0\0" where e_lfanew points.
bool IsPeFile(const ByteSource& file);

// Where the package appended to `file` ends. Unsigned: at the end of the file. Signed: at
// the table's start less its padding. A trailer's last bytes may be zero as well, so the
// padding is the fewest zero bytes (0 to zero_bytes_before) whose removal leaves a trailer
// (Magic "Plus") ending right there; without such a trailer, the table's start, where the
// package reader then finds no package, as in an unsigned file without one.
std::uint64_t FindPackageEnd(const ByteSource& file);

// The first `size` bytes of `whole`, as a source of their own: what the package reader
// reads of a signed file. `whole` must outlive it; `size` must not pass whole.Size().
class SourcePrefix : public ByteSource {
 public:
  SourcePrefix(const ByteSource& whole, std::uint64_t size);
  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  const ByteSource& whole_;
  std::uint64_t size_;
};

// A program file as it was before signing: cut where its certificate table starts, with the
// security directory entry read as zero and the CheckSum as the correct one of the cut file
// (what a stub built by this project carried before it was signed, so an installer built on
// a signed stub still holds the stub as built). A file without a table (see
// FindCertificateTable) reads unchanged. What a package is appended to: the signature of a
// stub would not cover the package, and its table would sit where the package reader never
// looks. `file` must outlive it.
class UnsignedImage : public ByteSource {
 public:
  explicit UnsignedImage(const ByteSource& file);
  // The first `size` bytes of `file` (no further than the table's start) as they were
  // before signing with `table`, which FindCertificateTable found in the whole file: the
  // stub part of a signed installer as the stub was built. A CheckSum that the part does
  // not hold whole is left as it is. `size` must not pass file.Size().
  UnsignedImage(const ByteSource& file, const std::optional<CertificateTable>& table, std::uint64_t size);
  std::uint64_t Size() const override { return prefix_.Size(); }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;
  // The table left out, if any.
  const std::optional<CertificateTable>& table() const { return table_; }

 private:
  std::optional<CertificateTable> table_;
  SourcePrefix prefix_;
  std::optional<std::uint32_t> checksum_;
};

}  // namespace addon
