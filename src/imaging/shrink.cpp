/*
 * Checks the picture's size from its header, then goes back to the start and streams its rows into
 * a JPEG.
 */
#include "imaging/shrink.h"

#include "imaging/decode.h"
#include "imaging/errors.h"
#include "imaging/shrink_rows.h"
#include "imaging/tga.h"

namespace bv::imaging {

Result<std::vector<std::uint8_t>> Shrink(SeekableReader& r, bool tga) {
  Result<ImageConfig> config = tga ? TGAConfig(r) : DecodeImageConfig(r);
  if (!config) return Fail(WrapText(errUnsupportedImage, config.error()));
  if (OverPixelLimit(config->width, config->height)) return Fail(errTooLarge);
  // The header was consumed above, and the row source parses it again from the first byte.
  if (Error err = r.Rewind()) return Fail(err);

  Result<std::unique_ptr<RowSource>> rows = tga ? TGARowSource(r) : DecodeImageRows(r);
  if (!rows) return Fail(WrapText(errUnsupportedImage, rows.error()));
  return ShrinkRows(**rows, kLongestEdge, kJpegQuality);
}

}  // namespace bv::imaging
