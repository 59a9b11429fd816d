#include "imaging/scale.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace bv::imaging {

namespace {

// Below this many target rows a second thread costs more than it saves.
constexpr int kRowsForTwoThreads = 256;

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

// Four floats, one pixel's channels, in one SSE register (GCC's vector
// extension: arithmetic is per lane, a scalar operand applies to every lane).
typedef float Lanes __attribute__((vector_size(16)));
typedef int IntLanes __attribute__((vector_size(16)));

// One source row resampled across into dst.width() pixels.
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

// Target rows [y0, y1): each from the rows resampled across, which are kept
// in a ring and computed once, as the rows a target row reads only move
// forward from one target row to the next.
void resampleRows(const RGBAImage& src, RGBAImage& dst, const Taps& tx, const Taps& ty, int y0,
                  int y1) {
  const int width = dst.width();
  const int ringSize = ty.stride;
  std::vector<Lanes> ring(static_cast<std::size_t>(width) * ringSize);
  std::vector<int> ringRow(ringSize, -1);
  std::vector<Lanes> scratch(static_cast<std::size_t>(src.width()));
  std::vector<const Lanes*> rows(ringSize);
  const Lanes zero = {0, 0, 0, 0}, top = {255, 255, 255, 255}, half = {0.5f, 0.5f, 0.5f, 0.5f};

  for (int y = y0; y < y1; ++y) {
    const int first = ty.first[y], n = ty.count[y];
    const float* w = &ty.weights[static_cast<std::size_t>(y) * ty.stride];
    for (int t = 0; t < n; ++t) {
      const int r = first + t, slot = r % ringSize;
      Lanes* row = &ring[static_cast<std::size_t>(width) * slot];
      if (ringRow[slot] != r) {
        resampleRow(src.row(r), src.width(), tx, scratch.data(), row);
        ringRow[slot] = r;
      }
      rows[t] = row;
    }
    std::uint8_t* out = dst.row(y);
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
  // Big pictures are done in two halves at once, each reading its own source
  // rows (a few are resampled across twice, where the halves meet).
  const int split = dst.height() >= kRowsForTwoThreads ? dst.height() / 2 : 0;
  std::optional<std::thread> helper;
  if (split > 0) {
    try {
      helper.emplace([&] { resampleRows(src, dst, tx, ty, split, dst.height()); });
    } catch (const std::system_error&) {
      // No thread to be had: one after the other.
    }
  }
  resampleRows(src, dst, tx, ty, 0, helper ? split : dst.height());
  if (helper) helper->join();
}

}  // namespace bv::imaging
