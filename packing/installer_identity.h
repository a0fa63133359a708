// An installer's identity: the version resource (product name and version, publisher,
// copyright, file name) and the icon that Explorer, the taskbar and Windows' prompts show
// for it, written into a copy of the stub. The stub's own resources directory is left in
// place; a new section at the end of the image carries the rewritten one, and a record at
// its start keeps the header fields it changed, so the stub as built can be taken back out
// of an installer byte for byte (which stub an installer was built on). Pure code on bytes:
// both builds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace addon {

struct InstallerIdentity {
  std::u16string product_name, product_version, description, original_filename;
  std::u16string company, copyright;  // left out of the resource when empty
  std::array<std::uint16_t, 4> file_version{};
  std::vector<std::uint8_t> icon;  // an .ico file's bytes; empty: the stub's icon stays
};

// The numbers a version text starts with, up to four, 0 for the rest: "2.4.1-beta" is
// 2.4.1.0. A leading "v" or "V" is skipped ("v3" is 3.0.0.0); the numbers end at the first
// character that continues none, and at a number over 65535, which no part can hold.
std::array<std::uint16_t, 4> FileVersionNumbers(std::string_view version);

// One image of an icon file, as its directory describes it.
struct IconImage {
  std::uint8_t width = 0, height = 0;  // 0 is 256
  std::uint8_t colors = 0;
  std::uint16_t planes = 0, bit_count = 0;
  std::vector<std::uint8_t> data;  // a BITMAPINFOHEADER and its bits, or a PNG file
};

// The images of a Windows icon file (.ico). Throws std::runtime_error saying what is wrong
// when it is not one: too short, not marked as an icon, no image, an image outside the
// file, or an image that is neither a bitmap nor a PNG.
std::vector<IconImage> ParseIconFile(std::span<const std::uint8_t> bytes);

// "16x16, 32x32": the sizes of the images, in their order.
std::string IconSizes(const std::vector<IconImage>& images);

// `stub` (an unsigned image) with `identity`'s version resource, and its icon in place of
// every icon the stub carries; the manifest and every other resource stay. The result's
// length is a multiple of the stub's FileAlignment, its CheckSum correct, and equal inputs
// give equal bytes. Throws std::runtime_error when the stub is no PE program, already
// carries an identity, has no room for one more section header, or `identity.icon` is no
// icon file (ParseIconFile).
std::vector<std::uint8_t> WriteIdentity(std::span<const std::uint8_t> stub,
                                        const InstallerIdentity& identity);

// The stub `image` was made from by WriteIdentity, byte for byte; nullopt when it carries
// no identity (or one too damaged to take out).
std::optional<std::vector<std::uint8_t>> WithoutIdentity(std::span<const std::uint8_t> image);

// What an author set, read back from an image WriteIdentity made: the version resource's
// texts as UTF-8 (empty when absent) and the sizes of the author's icon (empty: the stub's).
struct AuthorIdentity {
  std::string product_name, product_version, company, copyright;
  std::string icon_sizes;
};

// nullopt when `image` carries no identity.
std::optional<AuthorIdentity> ReadIdentity(std::span<const std::uint8_t> image);

}  // namespace addon
