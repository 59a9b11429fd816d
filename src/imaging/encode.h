// JPEG encoding of a picture.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/image.h"

namespace bv::imaging {

// A baseline JPEG of the picture at the given quality (1 to 100), 4:2:0
// chroma, alpha dropped (colours are premultiplied, so transparency shows
// as black). Fails as "encode jpeg: <the encoder's message>".
Result<std::vector<std::uint8_t>> encode(const RGBAImage& picture, int quality);

}  // namespace bv::imaging
