#include "imaging/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace bv::imaging {

namespace {

// The cubic convolution kernel with a = -0.5 (Catmull-Rom), support 2.
double catmullRom(double t) {
  t = std::fabs(t);
  if (t < 1) return (1.5 * t - 2.5) * t * t + 1;
  if (t < 2) return ((-0.5 * t + 2.5) * t - 4) * t + 2;
  return 0;
}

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

namespace {

// Source pixels 4 at a time from bytes to floats (exact either way).
void toLanes(const std::uint8_t* src, int width, Lanes* out) {
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= width; i += 4, src += 16, out += 4) {
    __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    __m128i lo = _mm_unpacklo_epi8(px, zero), hi = _mm_unpackhi_epi8(px, zero);
    _mm_storeu_ps(reinterpret_cast<float*>(out + 0), _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)));
    _mm_storeu_ps(reinterpret_cast<float*>(out + 1), _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)));
    _mm_storeu_ps(reinterpret_cast<float*>(out + 2), _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)));
    _mm_storeu_ps(reinterpret_cast<float*>(out + 3), _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)));
  }
  for (; i < width; ++i, src += 4, ++out) {
    *out = Lanes{static_cast<float>(src[0]), static_cast<float>(src[1]), static_cast<float>(src[2]),
                 static_cast<float>(src[3])};
  }
}

// Tap counts known only at run time (kAnyCount as sumTaps' N).
constexpr int kAnyCount = 0;

// Sums of the taps of targets x0 to x1, each with n taps. A fixed N (equal to
// n) lets the loop unroll; with kAnyCount the loop runs n times. The order of
// operations is the same either way, so the results are too.
template <int N>
void sumTaps(const Taps& tx, int x0, int x1, int n, const Lanes* scratch, Lanes* out) {
  const int count = N == kAnyCount ? n : N;
  for (int x = x0; x < x1; ++x) {
    const float* w = &tx.weights[static_cast<std::size_t>(x) * tx.stride];
    const Lanes* s = scratch + tx.first[x];
    Lanes acc = w[0] * s[0];
    for (int t = 1; t < count; ++t) acc += w[t] * s[t];
    out[x] = acc;
  }
}

}  // namespace

void resampleRow(const std::uint8_t* src, int srcWidth, const Taps& tx, Lanes* scratch,
                 Lanes* out) {
  toLanes(src, srcWidth, scratch);
  const int dstWidth = static_cast<int>(tx.first.size());
  for (int x = 0; x < dstWidth;) {
    // Runs of targets with the same number of taps (all but a few at the
    // edges, for a steady reduction).
    const int n = tx.count[x];
    int end = x + 1;
    while (end < dstWidth && tx.count[end] == n) ++end;
    switch (n) {
      case 4:
        sumTaps<4>(tx, x, end, n, scratch, out);
        break;
      case 5:
        sumTaps<5>(tx, x, end, n, scratch, out);
        break;
      case 6:
        sumTaps<6>(tx, x, end, n, scratch, out);
        break;
      case 7:
        sumTaps<7>(tx, x, end, n, scratch, out);
        break;
      default:
        sumTaps<kAnyCount>(tx, x, end, n, scratch, out);
    }
    x = end;
  }
}

void combineRows(const Lanes* const* rows, const Taps& ty, int y, int width, std::uint8_t* out) {
  // Pixels in blocks whose sums stay in the first-level cache, each tap's
  // weight applied across a block at once; every pixel still sums its taps in
  // order.
  constexpr int kBlock = 512;
  Lanes acc[kBlock];
  const float* w = &ty.weights[static_cast<std::size_t>(y) * ty.stride];
  const int n = ty.count[y];
  const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255), half = _mm_set1_ps(0.5f);
  for (int x0 = 0; x0 < width; x0 += kBlock) {
    const int m = std::min(kBlock, width - x0);
    const Lanes* r0 = rows[0] + x0;
    for (int x = 0; x < m; ++x) acc[x] = w[0] * r0[x];
    for (int t = 1; t < n; ++t) {
      const Lanes* r = rows[t] + x0;
      const float wt = w[t];
      for (int x = 0; x < m; ++x) acc[x] += wt * r[x];
    }
    // The kernel's negative lobes can overshoot: clamp, then round (add a
    // half and truncate); the packs saturate nothing, as all are 0 to 255.
    std::uint8_t* o = out + static_cast<std::size_t>(x0) * 4;
    int x = 0;
    auto round = [&](int i) {
      __m128 v = _mm_min_ps(_mm_max_ps(reinterpret_cast<const __m128&>(acc[i]), zero), top);
      return _mm_cvttps_epi32(_mm_add_ps(v, half));
    };
    for (; x + 4 <= m; x += 4, o += 16) {
      __m128i a = _mm_packs_epi32(round(x), round(x + 1));
      __m128i b = _mm_packs_epi32(round(x + 2), round(x + 3));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(a, b));
    }
    for (; x < m; ++x, o += 4) {
      __m128i v = round(x);
      v = _mm_packus_epi16(_mm_packs_epi32(v, v), v);
      int bytes = _mm_cvtsi128_si32(v);
      std::memcpy(o, &bytes, 4);
    }
  }
}

}  // namespace bv::imaging
