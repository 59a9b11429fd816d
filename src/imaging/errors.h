// The imaging module's sentinel errors, compared with Is().
#pragma once

#include "base/error.h"

namespace bv::imaging {

// The TGA header is outside the true-colour subset the game writes, or a
// run-length packet runs past the last pixel.
inline const Error errUnsupportedTGA = Error::New("unsupported TGA");
// More pixels than the limit; refused from the header, before decoding.
inline const Error errTooLarge = Error::New("the image is too large");
// The picture could not be decoded; always joined with the cause's text.
inline const Error errUnsupportedImage =
    Error::New("not a supported image (JPEG, PNG, GIF or WebP)");

// Largest accepted picture, width × height.
inline constexpr long long kPixelLimit = 40'000'000;

// Whether width × height is over the pixel limit (sides of any sign).
inline bool OverPixelLimit(long long width, long long height) {
  return width * height > kPixelLimit;
}

}  // namespace bv::imaging
