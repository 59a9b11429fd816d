// One decoder per picture format; decode.cpp picks among them.
#pragma once

#include <memory>

#include "imaging/image.h"
#include "imaging/reader.h"
#include "imaging/row_source.h"

namespace bv::imaging {

Result<ImageConfig> JpegConfig(Reader& r);
Result<RGBAImage> DecodeJpeg(Reader& r);
// The header read and the pixel limit checked (errTooLarge); rows follow as
// they are decoded.
Result<std::unique_ptr<RowSource>> JpegRowSource(Reader& r);

Result<ImageConfig> PngConfig(Reader& r);
Result<RGBAImage> DecodePng(Reader& r);
// As JpegRowSource; an interlaced PNG is decoded whole first.
Result<std::unique_ptr<RowSource>> PngRowSource(Reader& r);

// The logical screen's size; decoding gives the first frame at its own size.
Result<ImageConfig> GifConfig(Reader& r);
Result<RGBAImage> DecodeGif(Reader& r);

Result<ImageConfig> WebpConfig(Reader& r);
Result<RGBAImage> DecodeWebp(Reader& r);

}  // namespace bv::imaging
