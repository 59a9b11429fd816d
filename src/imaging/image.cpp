#include "imaging/image.h"

#include "platform/large_memory.h"

namespace bv::imaging {

void RGBAImage::Release::operator()(std::uint8_t* p) const { FreeLargeBlock(p); }

Result<RGBAImage> RGBAImage::New(int width, int height) {
  if (width < 0 || height < 0) return Fail("negative image size");
  std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  RGBAImage img;
  // Not initialised: every decoder writes each pixel, and zeroing 160 MB
  // first would cost as much as a fast decode.
  img.pix_.reset(static_cast<std::uint8_t*>(AllocateLargeBlock(bytes)));
  if (!img.pix_)
    return Fail("out of memory for a " + std::to_string(width) + "x" + std::to_string(height) +
                " image");
  img.width_ = width;
  img.height_ = height;
  return img;
}

void PremultiplyRow(std::uint8_t* p, int width) {
  for (int x = 0; x < width; ++x, p += 4) {
    unsigned a = p[3];
    if (a == 255) continue;
    // Rounded x * a / 255.
    for (int c = 0; c < 3; ++c) {
      unsigned v = p[c] * a + 128;
      p[c] = static_cast<std::uint8_t>((v + (v >> 8)) >> 8);
    }
  }
}

void PremultiplyAlpha(RGBAImage& img) {
  for (int y = 0; y < img.height(); ++y) PremultiplyRow(img.row(y), img.width());
}

}  // namespace bv::imaging
