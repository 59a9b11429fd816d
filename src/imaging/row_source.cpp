/*
 * Hands out a decoded picture by a row cursor, and gathers the rows of a source into one picture,
 * taking over pixels that are already decoded.
 */
#include "imaging/row_source.h"

#include <cstring>

namespace bv::imaging {

Error PictureRows::ReadRow(std::uint8_t* out) {
  if (next_ >= picture_.height()) return Error::New("no rows left");
  // Moving next_ off 0 also makes Take give an empty picture from then on.
  std::memcpy(out, picture_.row(next_++), picture_.stride());
  return Error();
}

Result<RGBAImage> ReadAllRows(RowSource& src) {
  if (auto* whole = dynamic_cast<PictureRows*>(&src)) {
    // Already decoded: no copy.
    RGBAImage img = whole->Take();
    if (img.data() != nullptr) return img;
  }
  Result<RGBAImage> img = RGBAImage::New(src.width(), src.height());
  if (!img) return img;
  for (int y = 0; y < img->height(); ++y) {
    if (Error err = src.ReadRow(img->row(y))) return Fail(err);
  }
  if (Error err = src.Finish()) return Fail(err);
  return img;
}

}  // namespace bv::imaging
