// Shrinking a picture to fit a longest edge, with Catmull-Rom resampling.
#pragma once

#include "imaging/image.h"

namespace bv::imaging {

inline int maxInt(int a, int b) { return a > b ? a : b; }

// The size that scale gives a width × height picture for the edge: its own
// when both sides fit, else the longer side becomes the edge and the other
// shrinks in proportion (truncated, at least 1).
ImageConfig scaledSize(int width, int height, int edge);

// A picture no larger than edge on either side. One that fits already is
// returned as it is (moved, not copied); a larger one is resampled into a new
// picture and the source is released. Fails only when memory runs out.
Result<RGBAImage> scale(RGBAImage picture, int edge);

// Fills all of dst from the whole of src with separable Catmull-Rom
// resampling (a = -0.5), the kernel widened by the reduction factor along each
// axis so that every source pixel contributes; weights are normalised to sum
// to 1 and target pixel centres map to (x + 0.5) * factor - 0.5.
void ResampleCatmullRom(const RGBAImage& src, RGBAImage& dst);

}  // namespace bv::imaging
