// IconFile: the icon directory, then each image as a BITMAPINFOHEADER (twice the height:
// colour rows and mask rows), its BGRA pixels and an all-opaque mask.
#include "tests/support/icon_file.h"

#include "package/byte_io.h"

namespace addon::test {
namespace {

Bytes Image(const IconSquare& square) {
  const auto side = static_cast<std::uint32_t>(square.size);
  // The mask has one bit a pixel, with rows padded to 4 bytes: side 16 gives 47 / 32 * 4 = 4
  // bytes, side 33 gives 8.
  const std::uint32_t mask_row = (side + 31) / 32 * 4;
  Bytes image;
  for (const std::uint32_t field : {40u, side, 2 * side}) AppendLittleEndian(image, field, 4);
  AppendLittleEndian(image, 1, 2);   // planes
  AppendLittleEndian(image, 32, 2);  // bits a pixel
  AppendLittleEndian(image, 0, 4);   // no compression
  // Pixels and mask together: 1024 + 64 = 1088 bytes for side 16.
  AppendLittleEndian(image, side * side * 4 + side * mask_row, 4);
  for (int i = 0; i < 4; ++i) AppendLittleEndian(image, 0, 4);
  // Little-endian order stores blue, green, red and then 0xFF as alpha. With one colour
  // throughout, the order of the rows does not matter.
  for (std::uint32_t i = 0; i < side * side; ++i) AppendLittleEndian(image, 0xFF000000u | square.color, 4);
  image.resize(image.size() + side * mask_row, 0);
  return image;
}

}  // namespace

Bytes IconFile(const std::vector<IconSquare>& squares) {
  Bytes file;
  AppendLittleEndian(file, 0, 2);
  AppendLittleEndian(file, 1, 2);
  AppendLittleEndian(file, static_cast<std::uint32_t>(squares.size()), 2);
  // The images start after the 6-byte header and one 16-byte record per square, so at 38 for two
  // squares. Each image then moves the offset on by its size: 40 + 1088 = 1128 for side 16 puts
  // the second at 1166.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * squares.size());
  Bytes images;
  for (const IconSquare& square : squares) {
    const Bytes image = Image(square);
    // The record has one byte for a side, and the format writes 256 as 0.
    const auto side = static_cast<std::uint8_t>(square.size == 256 ? 0 : square.size);
    file.insert(file.end(), {side, side, 0, 0});
    AppendLittleEndian(file, 1, 2);
    AppendLittleEndian(file, 32, 2);
    AppendLittleEndian(file, static_cast<std::uint32_t>(image.size()), 4);
    AppendLittleEndian(file, offset, 4);
    offset += static_cast<std::uint32_t>(image.size());
    images.insert(images.end(), image.begin(), image.end());
  }
  file.insert(file.end(), images.begin(), images.end());
  return file;
}

}  // namespace addon::test
