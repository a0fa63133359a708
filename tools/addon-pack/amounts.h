// How addon-pack words counts and sizes, the same in every command: "1 file", "2 files";
// sizes in KiB, MiB or GiB (of 1024) with one decimal, and the exact bytes beside them.
#pragma once

#include <cstdint>
#include <string>

namespace addon::pack {

// "1 file", "2 files"; `plural` for nouns that do not just add "s" ("entries").
std::string Counted(std::uint64_t count, const std::string& noun, const std::string& plural = "");

// "1,234,567": thousands set apart, so a long byte count reads at a glance.
std::string Grouped(std::uint64_t number);

// "512 bytes", "1.2 KiB", "12.4 MiB", "1.5 GiB".
std::string HumanSize(std::uint64_t bytes);

// "12.4 MiB (13,002,123 bytes)"; below 1 KiB just "512 bytes" ("1 byte").
std::string SizeAndBytes(std::uint64_t bytes);

}  // namespace addon::pack
