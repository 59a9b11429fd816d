// A picture handed out one row at a time, top first, as a decoder reads it,
// so that work on the first rows can start before the last ones are decoded
// and the whole picture need never be held.
#pragma once

#include <cstdint>

#include "imaging/image.h"

namespace bv::imaging {

class RowSource {
 public:
  virtual ~RowSource() = default;

  // The picture's size, known before the first row.
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Decodes the next row into out (width × 4 bytes, RGBA premultiplied as in
  // RGBAImage). At most height calls; after an error, none.
  virtual Error ReadRow(std::uint8_t* out) = 0;
  // After the last row: reads what follows the pixels up to the end of the
  // picture's data, so that a cut-off file is an error.
  virtual Error Finish() { return Error(); }
};

// The rows of a picture that is already decoded (formats whose decoders give
// only whole pictures).
class PictureRows final : public RowSource {
 public:
  explicit PictureRows(RGBAImage picture) : picture_(std::move(picture)) {}
  int width() const override { return picture_.width(); }
  int height() const override { return picture_.height(); }
  Error ReadRow(std::uint8_t* out) override;
  // The picture itself, when no row has been read yet (else an empty one).
  RGBAImage Take() { return next_ == 0 ? std::move(picture_) : RGBAImage(); }

 private:
  RGBAImage picture_;
  int next_ = 0;
};

// Every remaining row of src into a new picture, then Finish.
Result<RGBAImage> ReadAllRows(RowSource& src);

}  // namespace bv::imaging
