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

}  // namespace bv::imaging
