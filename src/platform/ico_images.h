// The images inside an ICO file, as stored (PNG or BMP data), without
// decoding them.
#pragma once

#include <string_view>
#include <vector>

namespace bv {

struct IcoImage {
  int width = 0;  // pixels; 256 is stored as 0 in the file
  int height = 0;
  int bits = 0;           // bits per pixel
  std::string_view data;  // a view into the file's bytes
};

// The directory's entries in file order; empty when the bytes are not a
// well-formed icon file (an entry reaching past the end, a wrong header).
std::vector<IcoImage> IcoImages(std::string_view ico);

}  // namespace bv
