// Windows icon files (.ico) made for the tests: square 32-bit bitmap images, each filled
// with one colour, so a test can tell whose icon a program shows.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/bytes.h"

namespace addon::test {

struct IconSquare {
  int size;             // 1 to 256 pixels a side
  std::uint32_t color;  // 0xRRGGBB, fully opaque
};

// An .ico file holding one image per square, in the order given.
Bytes IconFile(const std::vector<IconSquare>& squares);

}  // namespace addon::test
