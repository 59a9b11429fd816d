/*
 * Checks the size arithmetic, the scale function and the Catmull-Rom resampler beneath it. The
 * resampler is compared with a slow reference that applies the kernel directly in double
 * precision, using noise pictures with fixed seeds so that a failure can be repeated. A flat
 * picture then checks that rounding does not shift a colour.
 */
#include "imaging/scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "imaging/fixtures.h"

namespace bv::imaging {
namespace {

using testing::At;
using testing::Pixel;

// The longer side is brought to 3840 and the other is rounded down but kept at 1 or more. For
// 3841x100 the height is 100 * 3840 / 3841 = 99.97, giving 99; for 100000x1 it is 0.04, held at 1.
TEST(ScaleTest, ScaledSizes) {
  struct Case {
    int w, h, wantW, wantH;
  } cases[] = {
      {3840, 2160, 3840, 2160},
      {3840, 3840, 3840, 3840},
      {5120, 2880, 3840, 2160},
      {7680, 4320, 3840, 2160},
      {2560, 10000, 983, 3840},
      {3841, 100, 3840, 99},
      {40000, 1000, 3840, 96},
      {100000, 1, 3840, 1},
      {1, 100000, 1, 3840},
      {3841, 3841, 3840, 3840},
      {1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    ImageConfig got = scaledSize(c.w, c.h, 3840);
    EXPECT_EQ(got.width, c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(got.height, c.wantH) << c.w << "x" << c.h;
  }
}

TEST(ScaleTest, PictureWithinEdgeIsReturnedUntouched) {
  RGBAImage img = testing::NoiseImage(40, 25, 1);
  // Taken before the move, since img gives up its pixels in the call below.
  const std::uint8_t* pixels = img.data();
  Result<RGBAImage> out = scale(std::move(img), 40);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->data(), pixels);  // the same memory: no copy
  EXPECT_EQ(out->width(), 40);
}

// The height is 7 * 50 / 101 = 3.47, rounded down to 3.
TEST(ScaleTest, ShrinksToTheEdge) {
  Result<RGBAImage> out = scale(testing::NoiseImage(101, 7, 2), 50);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->width(), 50);
  EXPECT_EQ(out->height(), 3);
}

// Catmull-Rom straight from its definition: every source pixel weighted by
// the kernel of its distance along each axis, the sum normalised.
double kernel(double t) {
  t = std::fabs(t);
  if (t < 1) return 1.5 * t * t * t - 2.5 * t * t + 1;
  // Negative between 1 and 2, for example -0.0625 at 1.5. Both pieces are 0 where they meet at 1.
  if (t < 2) return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
  return 0;
}

std::vector<double> reference(const RGBAImage& src, int dw, int dh) {
  const double fx = static_cast<double>(src.width()) / dw;
  const double fy = static_cast<double>(src.height()) / dh;
  std::vector<double> out(static_cast<std::size_t>(dw) * dh * 4);
  for (int y = 0; y < dh; ++y) {
    for (int x = 0; x < dw; ++x) {
      // Maps the centre of a target pixel into source coordinates. Going from 37 to 10 columns, fx
      // is 3.7 and column 0 lands at 0.5 * 3.7 - 0.5 = 1.35.
      const double cx = (x + 0.5) * fx - 0.5, cy = (y + 0.5) * fy - 0.5;
      double sum = 0, acc[4] = {0, 0, 0, 0};
      for (int sy = 0; sy < src.height(); ++sy) {
        for (int sx = 0; sx < src.width(); ++sx) {
          // When shrinking, the kernel is stretched by the factor, so at 3.7 it reaches 7.4 source
          // pixels to each side. When an axis keeps its size the divisor is 1.
          const double w =
              kernel((sx - cx) / std::max(fx, 1.0)) * kernel((sy - cy) / std::max(fy, 1.0));
          sum += w;
          for (int c = 0; c < 4; ++c) acc[c] += w * At(src, sx, sy)[c];
        }
      }
      for (int c = 0; c < 4; ++c) {
        // Near the borders part of the kernel falls outside the picture, so the total is divided
        // by the weights actually used. The negative weights can push a value out of range, hence
        // the clamp. The result stays unrounded.
        out[(static_cast<std::size_t>(y) * dw + x) * 4 + c] = std::clamp(acc[c] / sum, 0.0, 255.0);
      }
    }
  }
  return out;
}

TEST(ScaleTest, MatchesReferenceResampling) {
  struct Case {
    int sw, sh, dw, dh;
  } cases[] = {
      {37, 23, 10, 6},   // uneven factors on both axes
      {64, 48, 48, 36},  // 4:3, the screenshot ratio of 5,120 to 3,840
      {90, 5, 9, 1},     // one target row from five
      {5, 61, 5, 20},    // one axis kept at its size
      {128, 2, 3, 1},    // a wide kernel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) +
                 "x" + std::to_string(c.dh));
    RGBAImage src = testing::NoiseImage(c.sw, c.sh, static_cast<std::uint32_t>(c.sw * c.sh));
    RGBAImage dst = RGBAImage::New(c.dw, c.dh).value();
    ResampleCatmullRom(src, dst);
    std::vector<double> want = reference(src, c.dw, c.dh);
    // Our bytes are the reference rounded: off by half a step at most.
    double worst = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
      worst = std::max(worst, std::fabs(dst.data()[i] - want[i]));
    }
    // The extra 0.001 leaves room for small differences in arithmetic near a half.
    EXPECT_LE(worst, 0.501);
  }
}

// Weights that did not add up to exactly one could turn 255 into 254. The uneven factors, 97 to 11
// and 61 to 7, give differing weights from pixel to pixel.
TEST(ScaleTest, FlatColourStaysExact) {
  const Pixel colour = {200, 13, 77, 255};
  RGBAImage dst = RGBAImage::New(11, 7).value();
  ResampleCatmullRom(testing::SolidImage(97, 61, colour), dst);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 11; ++x) ASSERT_EQ(At(dst, x, y), colour);
  }
}

}  // namespace
}  // namespace bv::imaging
