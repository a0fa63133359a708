// A PE image's resources as a flat list (type, name, language, data), read out of the
// resource directory and laid out again as a new one: what rewriting an installer's version
// resource and icon takes. Pure code on bytes: both builds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace addon {

// A resource type or name: a string, or else a 16-bit ID.
struct ResourceName {
  std::u16string text;  // empty: the ID names it
  std::uint32_t id = 0;

  bool named() const { return !text.empty(); }
  // Named entries come before ID entries in a directory, each kind in ascending order.
  bool operator<(const ResourceName& other) const;
  bool operator==(const ResourceName& other) const = default;
};

inline constexpr std::uint32_t kIconType = 3;        // RT_ICON
inline constexpr std::uint32_t kGroupIconType = 14;  // RT_GROUP_ICON
inline constexpr std::uint32_t kVersionType = 16;    // RT_VERSION

struct Resource {
  ResourceName type, name;
  std::uint16_t language = 0;
  std::uint32_t code_page = 0;
  std::vector<std::uint8_t> data;
  // Where `data` lies in the image it was read from; a directory built for that image points
  // there rather than carry a copy. Empty: a resource of its own.
  std::optional<std::uint32_t> rva;
};

// Every resource of `image` (a whole PE file in memory), in directory order; empty when it
// has no resource directory. Throws std::runtime_error for a directory that is cut short,
// nests deeper than three levels or points outside the file.
std::vector<Resource> ReadResources(std::span<const std::uint8_t> image);

// A resource directory holding `resources`, for loading at `rva`: the three levels of
// directories, the data entries, the names, then the data (8-byte aligned) of each resource
// that has no place in the image yet.
// Equal lists give equal bytes, whatever their order. Throws std::invalid_argument when two
// resources share type, name and language.
std::vector<std::uint8_t> BuildResourceTree(const std::vector<Resource>& resources, std::uint32_t rva);

}  // namespace addon
