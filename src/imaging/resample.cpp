#include "imaging/resample.h"

#include <algorithm>
#include <cmath>

namespace bv::imaging {

namespace {

// The cubic convolution kernel with a = -0.5 (Catmull-Rom), support 2.
double catmullRom(double t) {
  t = std::fabs(t);
  if (t < 1) return (1.5 * t - 2.5) * t * t + 1;
  if (t < 2) return ((-0.5 * t + 2.5) * t - 4) * t + 2;
  return 0;
}

typedef int IntLanes __attribute__((vector_size(16)));

}  // namespace

Taps makeTaps(int srcSize, int dstSize) {
  const double factor = static_cast<double>(srcSize) / dstSize;
  const double widen = std::max(factor, 1.0);
  const double support = 2 * widen;
  Taps taps;
  taps.stride = static_cast<int>(std::ceil(2 * support)) + 1;
  taps.first.resize(dstSize);
  taps.count.resize(dstSize);
  taps.weights.assign(static_cast<std::size_t>(dstSize) * taps.stride, 0.0f);
  std::vector<double> w(taps.stride);
  for (int d = 0; d < dstSize; ++d) {
    const double centre = (d + 0.5) * factor - 0.5;
    // Source pixels strictly within the support.
    int lo = std::max(0, static_cast<int>(std::floor(centre - support)) + 1);
    int hi = std::min(srcSize - 1, static_cast<int>(std::ceil(centre + support)) - 1);
    double sum = 0;
    for (int i = lo; i <= hi; ++i) sum += w[i - lo] = catmullRom((i - centre) / widen);
    if (hi < lo || std::fabs(sum) < 1e-9) {
      // Not reached for shrinking; a guard against dividing by nothing.
      lo = hi = std::clamp(static_cast<int>(std::lround(centre)), 0, srcSize - 1);
      w[0] = sum = 1;
    }
    taps.first[d] = lo;
    taps.count[d] = hi - lo + 1;
    float* out = &taps.weights[static_cast<std::size_t>(d) * taps.stride];
    for (int i = 0; i <= hi - lo; ++i) out[i] = static_cast<float>(w[i] / sum);
  }
  return taps;
}

void resampleRow(const std::uint8_t* src, int srcWidth, const Taps& tx, Lanes* scratch,
                 Lanes* out) {
  for (int i = 0; i < srcWidth; ++i, src += 4) {
    scratch[i] = Lanes{static_cast<float>(src[0]), static_cast<float>(src[1]),
                       static_cast<float>(src[2]), static_cast<float>(src[3])};
  }
  const int dstWidth = static_cast<int>(tx.first.size());
  for (int x = 0; x < dstWidth; ++x) {
    const float* w = &tx.weights[static_cast<std::size_t>(x) * tx.stride];
    const Lanes* s = scratch + tx.first[x];
    Lanes acc = w[0] * s[0];
    for (int t = 1, n = tx.count[x]; t < n; ++t) acc += w[t] * s[t];
    out[x] = acc;
  }
}

void combineRows(const Lanes* const* rows, const Taps& ty, int y, int width, std::uint8_t* out) {
  const Lanes zero = {0, 0, 0, 0}, top = {255, 255, 255, 255}, half = {0.5f, 0.5f, 0.5f, 0.5f};
  const float* w = &ty.weights[static_cast<std::size_t>(y) * ty.stride];
  const int n = ty.count[y];
  for (int x = 0; x < width; ++x, out += 4) {
    Lanes acc = w[0] * rows[0][x];
    for (int t = 1; t < n; ++t) acc += w[t] * rows[t][x];
    // The kernel's negative lobes can overshoot: clamp, then round.
    acc = acc < zero ? zero : acc;
    acc = acc > top ? top : acc;
    IntLanes v = __builtin_convertvector(acc + half, IntLanes);
    out[0] = static_cast<std::uint8_t>(v[0]);
    out[1] = static_cast<std::uint8_t>(v[1]);
    out[2] = static_cast<std::uint8_t>(v[2]);
    out[3] = static_cast<std::uint8_t>(v[3]);
  }
}

}  // namespace bv::imaging
