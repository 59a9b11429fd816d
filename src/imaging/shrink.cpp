#include "imaging/shrink.h"

#include "imaging/decode.h"
#include "imaging/encode.h"
#include "imaging/errors.h"
#include "imaging/scale.h"
#include "imaging/tga.h"

namespace bv::imaging {

Result<std::vector<std::uint8_t>> Shrink(SeekableReader& r, bool tga) {
  Result<ImageConfig> config = tga ? TGAConfig(r) : DecodeImageConfig(r);
  if (!config) return Fail(WrapText(errUnsupportedImage, config.error()));
  if (OverPixelLimit(config->width, config->height)) return Fail(errTooLarge);
  if (Error err = r.Rewind()) return Fail(err);

  Result<RGBAImage> picture = tga ? DecodeTGA(r) : DecodeImage(r);
  if (!picture) return Fail(WrapText(errUnsupportedImage, picture.error()));
  Result<RGBAImage> scaled = scale(std::move(*picture), kLongestEdge);
  if (!scaled) return Fail(scaled.error());
  return encode(*scaled, kJpegQuality);
}

}  // namespace bv::imaging
