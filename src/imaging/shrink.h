// Turns a screenshot of any supported kind into a JPEG within the service's
// limits: at most 3,840 pixels on the longer edge, quality 90.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/reader.h"

namespace bv::imaging {

inline constexpr int kLongestEdge = 3840;
inline constexpr int kJpegQuality = 90;

// r must be positioned at the start. tga selects the TGA decoder (the caller
// knows from the file's extension); otherwise JPEG, PNG, GIF and WebP are
// told apart by their leading bytes. Errors:
//   header or pixels not decodable  "<errUnsupportedImage>: <cause>", only the
//                                   sentinel reachable
//   over 40,000,000 pixels          errTooLarge, checked from the header
//   cannot rewind                   the reader's error
//   encoder failure                 "encode jpeg: <cause>"
// The picture is decoded, resampled and encoded row by row (large ones with a
// second thread decoding), so besides the JPEG only a few rows are held;
// pictures whose decoders give them whole (GIF, WebP, interlaced PNG, TGA
// stored bottom row first) are held once, never a resampled copy as well.
Result<std::vector<std::uint8_t>> Shrink(SeekableReader& r, bool tga);

}  // namespace bv::imaging
