#include "imaging/scale.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace bv::imaging {

namespace {

// The cubic convolution kernel with a = -0.5 (Catmull-Rom), support 2.
double catmullRom(double t) {
  t = std::fabs(t);
  if (t < 1) return (1.5 * t - 2.5) * t * t + 1;
  if (t < 2) return ((-0.5 * t + 2.5) * t - 4) * t + 2;
  return 0;
}

// For each target index along one axis: the first source index it reads, how
// many it reads, and their normalised weights (stride apart per target).
struct Taps {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;
  int stride = 0;
};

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

// One source row resampled across: dstWidth RGBA pixels as floats.
void resampleRow(const std::uint8_t* src, int srcWidth, const Taps& tx, float* scratch,
                 float* out) {
  for (int i = 0; i < srcWidth * 4; ++i) scratch[i] = src[i];
  const int dstWidth = static_cast<int>(tx.first.size());
  for (int x = 0; x < dstWidth; ++x) {
    const float* w = &tx.weights[static_cast<std::size_t>(x) * tx.stride];
    const float* s = scratch + static_cast<std::size_t>(tx.first[x]) * 4;
    float acc[4] = {0, 0, 0, 0};
    for (int t = 0, n = tx.count[x]; t < n; ++t, s += 4) {
      for (int c = 0; c < 4; ++c) acc[c] += w[t] * s[c];
    }
    for (int c = 0; c < 4; ++c) out[x * 4 + c] = acc[c];
  }
}

std::uint8_t toByte(float v) {
  v = std::min(std::max(v, 0.0f), 255.0f);
  return static_cast<std::uint8_t>(static_cast<int>(v + 0.5f));
}

}  // namespace

ImageConfig scaledSize(int width, int height, int edge) {
  if (width <= edge && height <= edge) return {width, height};
  long long w = width, h = height, e = edge;
  if (h > w) return {maxInt(static_cast<int>(w * e / h), 1), edge};
  return {edge, maxInt(static_cast<int>(h * e / w), 1)};
}

Result<RGBAImage> scale(RGBAImage picture, int edge) {
  ImageConfig size = scaledSize(picture.width(), picture.height(), edge);
  if (size.width == picture.width() && size.height == picture.height()) return picture;
  Result<RGBAImage> out = RGBAImage::New(size.width, size.height);
  if (!out) return out;
  ResampleCatmullRom(picture, *out);
  return out;
}

void ResampleCatmullRom(const RGBAImage& src, RGBAImage& dst) {
  if (dst.width() == 0 || dst.height() == 0 || src.width() == 0 || src.height() == 0) return;
  const Taps tx = makeTaps(src.width(), dst.width());
  const Taps ty = makeTaps(src.height(), dst.height());
  const std::size_t rowFloats = static_cast<std::size_t>(dst.width()) * 4;

  // Rows resampled across are kept in a ring, each computed once: the rows a
  // target row reads only move forward from one target row to the next.
  const int ringSize = ty.stride;
  std::vector<float> ring(rowFloats * ringSize);
  std::vector<int> ringRow(ringSize, -1);
  std::vector<float> scratch(static_cast<std::size_t>(src.width()) * 4);
  std::vector<float> acc(rowFloats);
  std::vector<const float*> rows(ringSize);

  for (int y = 0; y < dst.height(); ++y) {
    const int first = ty.first[y], n = ty.count[y];
    const float* w = &ty.weights[static_cast<std::size_t>(y) * ty.stride];
    for (int t = 0; t < n; ++t) {
      const int r = first + t, slot = r % ringSize;
      float* row = &ring[rowFloats * slot];
      if (ringRow[slot] != r) {
        resampleRow(src.row(r), src.width(), tx, scratch.data(), row);
        ringRow[slot] = r;
      }
      rows[t] = row;
    }
    float* a = acc.data();
    const float w0 = w[0];
    const float* r0 = rows[0];
    for (std::size_t j = 0; j < rowFloats; ++j) a[j] = w0 * r0[j];
    for (int t = 1; t < n; ++t) {
      const float wt = w[t];
      const float* rt = rows[t];
      for (std::size_t j = 0; j < rowFloats; ++j) a[j] += wt * rt[j];
    }
    std::uint8_t* out = dst.row(y);
    for (std::size_t j = 0; j < rowFloats; ++j) out[j] = toByte(a[j]);
  }
}

}  // namespace bv::imaging
