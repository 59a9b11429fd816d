// The pieces of separable Catmull-Rom resampling that the whole-picture scale
// and the row-by-row shrink share: per-axis taps, one source row resampled
// across, and one target row combined from rows resampled across. Both paths
// run exactly these, so they give the same bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace bv::imaging {

// For each target index along one axis: the first source index it reads, how
// many it reads, and their normalised weights (stride apart per target).
// first and first + count - 1 never decrease from one target to the next.
struct Taps {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;
  int stride = 0;
};

Taps makeTaps(int srcSize, int dstSize);

// Four floats, one pixel's channels, in one SSE register (GCC's vector
// extension: arithmetic is per lane, a scalar operand applies to every lane).
typedef float Lanes __attribute__((vector_size(16)));

// One RGBA source row of srcWidth pixels resampled across into
// tx.first.size() pixels; scratch holds srcWidth pixels.
void resampleRow(const std::uint8_t* src, int srcWidth, const Taps& tx, Lanes* scratch, Lanes* out);

// Target row y of ty from rows[t], the source rows ty.first[y] + t resampled
// across (width pixels each): weighted, clamped to 0..255, rounded to RGBA.
void combineRows(const Lanes* const* rows, const Taps& ty, int y, int width, std::uint8_t* out);

}  // namespace bv::imaging
