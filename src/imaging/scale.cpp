#include "imaging/scale.h"

#include "imaging/resample.h"

#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace bv::imaging {

namespace {

// Below this many target rows a second thread costs more than it saves.
constexpr int kRowsForTwoThreads = 256;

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

  for (int y = y0; y < y1; ++y) {
    const int first = ty.first[y], n = ty.count[y];
    for (int t = 0; t < n; ++t) {
      const int r = first + t, slot = r % ringSize;
      Lanes* row = &ring[static_cast<std::size_t>(width) * slot];
      if (ringRow[slot] != r) {
        resampleRow(src.row(r), src.width(), tx, scratch.data(), row);
        ringRow[slot] = r;
      }
      rows[t] = row;
    }
    combineRows(rows.data(), ty, y, width, dst.row(y));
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
