#include "imaging/image.h"

#include <new>

namespace bv::imaging {

Result<RGBAImage> RGBAImage::New(int width, int height) {
  if (width < 0 || height < 0) return Fail("negative image size");
  std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  RGBAImage img;
  // Not value-initialised: every decoder writes each pixel, and zeroing
  // 160 MB first would cost as much as a fast decode.
  img.pix_.reset(new (std::nothrow) std::uint8_t[bytes > 0 ? bytes : 1]);
  if (!img.pix_) return Fail("out of memory for a " + std::to_string(width) + "x" +
                              std::to_string(height) + " image");
  img.width_ = width;
  img.height_ = height;
  return img;
}

}  // namespace bv::imaging
