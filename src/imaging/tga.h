// Decoder for the TGA subset that the game's screenshots use: true-colour,
// 24 or 32 bits per pixel, uncompressed (type 2) or run-length encoded
// (type 10), either row order. Everything else is errUnsupportedTGA. Reads
// the stream forward only; never seeks.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/image.h"
#include "imaging/reader.h"
#include "imaging/row_source.h"

namespace bv::imaging {

// The 18-byte file header, as kept in memory.
struct TGAHeader {
  std::uint8_t idLength = 0;
  std::uint8_t colorMapType = 0;
  std::uint8_t imageType = 0;
  int width = 0;
  int height = 0;
  std::uint8_t depth = 0;
  std::uint8_t descriptor = 0;
};

// Reads exactly 18 bytes into header and checks them. A short read returns
// errEndOfInput (nothing there) or errUnexpectedEnd; a header outside the
// subset is filled in and errUnsupportedTGA returned.
Error readTGAHeader(Reader& r, TGAHeader& header);

// Width and height from the header alone; errors as readTGAHeader.
Result<ImageConfig> TGAConfig(Reader& r);

// The whole picture, opaque. Refuses more than 40,000,000 pixels with
// errTooLarge before taking pixel memory; a truncated file gives the read
// error, a packet running past the last pixel errUnsupportedTGA.
Result<RGBAImage> DecodeTGA(Reader& r);

// The same picture row by row, top first, with the same errors: the header
// and ID field are read and the pixel limit checked here. A picture stored
// top row first is decoded as its rows are asked for; one stored bottom row
// first is decoded whole here.
Result<std::unique_ptr<RowSource>> TGARowSource(Reader& r);

}  // namespace bv::imaging
