// The picture decoders other than TGA: JPEG, PNG, GIF (first frame) and WebP,
// chosen by the data's leading bytes, never by a file name. Each reads the
// stream forward only.
#pragma once

#include <memory>

#include "imaging/image.h"
#include "imaging/reader.h"
#include "imaging/row_source.h"

namespace bv::imaging {

// Width and height from the picture's header alone; nothing beyond it is read
// and no pixel memory is taken.
Result<ImageConfig> DecodeImageConfig(Reader& r);

// The whole picture. Refuses more than 40,000,000 pixels (errTooLarge) from
// the header, before any pixel memory is taken; a decoder's failure, a
// truncated stream included, is an error value.
Result<RGBAImage> DecodeImage(Reader& r);

// The same picture row by row: the header read and the pixel limit checked,
// then rows as the decoder makes them (JPEG and PNG stream; GIF and WebP are
// decoded whole first). A row's or Finish's error is the decoder's.
Result<std::unique_ptr<RowSource>> DecodeImageRows(Reader& r);

}  // namespace bv::imaging
