/*
 * Walks the icon's directory of 16-byte entries and hands out views into the caller's bytes, which
 * must therefore outlive the result.
 */
#include "platform/ico_images.h"

#include <cstdint>

namespace bv {
namespace {

// Lowest byte first: bytes 01 02 give 0x0201. There is no bounds check, so callers test the size
// beforehand.
uint32_t le(std::string_view b, size_t at, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= uint32_t{static_cast<unsigned char>(b[at + i])} << (8 * i);
  return v;
}

}  // namespace

std::vector<IcoImage> IcoImages(std::string_view ico) {
  if (ico.size() < 6 || le(ico, 0, 2) != 0 || le(ico, 2, 2) != 1) return {};
  size_t count = le(ico, 4, 2);
  if (ico.size() < 6 + 16 * count) return {};
  std::vector<IcoImage> images;
  for (size_t i = 0; i < count; ++i) {
    size_t e = 6 + 16 * i;
    IcoImage img;
    img.width = ico[e] == 0 ? 256 : static_cast<unsigned char>(ico[e]);
    img.height = ico[e + 1] == 0 ? 256 : static_cast<unsigned char>(ico[e + 1]);
    img.bits = static_cast<int>(le(ico, e + 6, 2));
    size_t size = le(ico, e + 8, 4), offset = le(ico, e + 12, 4);
    // Subtracting after the offset check avoids a sum that could wrap; one bad entry rejects the
    // whole icon.
    if (offset > ico.size() || size > ico.size() - offset || size == 0) return {};
    img.data = ico.substr(offset, size);
    images.push_back(img);
  }
  return images;
}

}  // namespace bv
