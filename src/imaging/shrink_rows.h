// The shrink as a stream: source rows are decoded, resampled through a small
// window of rows and encoded as each target row is made, so that neither the
// whole source picture nor the whole target is held.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/row_source.h"

namespace bv::imaging {

// How the work is spread over threads.
enum class ShrinkThreads {
  kAuto,  // a second thread decodes when the picture is large enough to pay
  kOne,   // everything on the calling thread
};

// The JPEG (at quality) of src's picture, shrunk to fit edge as scale does it
// (the same pixels) and encoded as encode does it (the same bytes). Reads
// every row of src and then its Finish. A decoder's error is returned as
// "<errUnsupportedImage>: <cause>", the encoder's as "encode jpeg: <cause>".
Result<std::vector<std::uint8_t>> ShrinkRows(RowSource& src, int edge, int quality,
                                             ShrinkThreads threads = ShrinkThreads::kAuto);

}  // namespace bv::imaging
