// One decoder per picture format; decode.cpp picks among them.
#pragma once

#include "imaging/image.h"
#include "imaging/reader.h"

namespace bv::imaging {

Result<ImageConfig> JpegConfig(Reader& r);
Result<RGBAImage> DecodeJpeg(Reader& r);

Result<ImageConfig> PngConfig(Reader& r);
Result<RGBAImage> DecodePng(Reader& r);

// The logical screen's size; decoding gives the first frame at its own size.
Result<ImageConfig> GifConfig(Reader& r);
Result<RGBAImage> DecodeGif(Reader& r);

Result<ImageConfig> WebpConfig(Reader& r);
Result<RGBAImage> DecodeWebp(Reader& r);

// Premultiplies the colours of straight-alpha pixels in place.
void PremultiplyAlpha(RGBAImage& img);

}  // namespace bv::imaging
