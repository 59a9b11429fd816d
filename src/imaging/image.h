// The decoded picture: 8-bit RGBA, rows top first, four bytes per pixel in the
// order red, green, blue, alpha. Colours are premultiplied by alpha, so a
// transparent pixel is black; screenshots are opaque (alpha 255) throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/error.h"

namespace bv::imaging {

// Width and height only, as read from a header.
struct ImageConfig {
  int width = 0;
  int height = 0;
};

class RGBAImage {
 public:
  RGBAImage() = default;

  // A picture of width × height pixels whose contents are not initialised.
  // Fails instead of throwing when the memory cannot be had.
  static Result<RGBAImage> New(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t stride() const { return static_cast<std::size_t>(width_) * 4; }
  std::uint8_t* data() { return pix_.get(); }
  const std::uint8_t* data() const { return pix_.get(); }
  std::uint8_t* row(int y) { return pix_.get() + stride() * static_cast<std::size_t>(y); }
  const std::uint8_t* row(int y) const {
    return pix_.get() + stride() * static_cast<std::size_t>(y);
  }

 private:
  int width_ = 0;
  int height_ = 0;
  struct Release {
    void operator()(std::uint8_t* p) const;
  };
  std::unique_ptr<std::uint8_t[], Release> pix_;
};

// Premultiplies the colours of straight-alpha pixels in place.
void PremultiplyAlpha(RGBAImage& img);
// The same for one row of width pixels.
void PremultiplyRow(std::uint8_t* row, int width);

}  // namespace bv::imaging
