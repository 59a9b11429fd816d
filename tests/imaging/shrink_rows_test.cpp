#include "imaging/shrink_rows.h"

#include <gtest/gtest.h>

#include <string>

#include "imaging/decode.h"
#include "imaging/encode.h"
#include "imaging/errors.h"
#include "imaging/fixtures.h"
#include "imaging/scale.h"

namespace bv::imaging {
namespace {

using testing::Bytes;
using testing::ChunkReader;
using testing::NoiseImage;

constexpr ShrinkThreads kModes[] = {ShrinkThreads::kOne, ShrinkThreads::kAuto};

const char* modeName(ShrinkThreads mode) {
  return mode == ShrinkThreads::kOne ? "one thread" : "auto";
}

// The whole-picture way: scale, then encode.
Bytes scaleThenEncode(const RGBAImage& picture, int edge) {
  RGBAImage copy = RGBAImage::New(picture.width(), picture.height()).value();
  std::copy(picture.data(), picture.data() + picture.stride() * picture.height(), copy.data());
  return encode(scale(std::move(copy), edge).value(), 90).value();
}

TEST(ShrinkRowsTest, SameBytesAsScaleThenEncode) {
  struct Case {
    int w, h, edge;
  } cases[] = {
      {101, 7, 50},       // wide, shrunk
      {7, 101, 50},       // tall, shrunk
      {64, 64, 64},       // fits: encoded as it is
      {1100, 1000, 800},  // large enough for a decoding thread
      {1100, 1000, 2000},
  };
  for (const Case& c : cases) {
    const RGBAImage picture = NoiseImage(c.w, c.h, 5);
    const Bytes want = scaleThenEncode(picture, c.edge);
    for (ShrinkThreads mode : kModes) {
      SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + modeName(mode));
      RGBAImage copy = NoiseImage(c.w, c.h, 5);
      PictureRows rows(std::move(copy));
      Result<Bytes> got = ShrinkRows(rows, c.edge, 90, mode);
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_TRUE(*got == want);
    }
  }
}

// Rows of one colour; row failAt fails (or Finish, when failAt is the
// height). Any call after the failure is a fault of the caller.
class FailingRows final : public RowSource {
 public:
  FailingRows(int width, int height, int failAt) : w_(width), h_(height), failAt_(failAt) {}
  int width() const override { return w_; }
  int height() const override { return h_; }
  Error ReadRow(std::uint8_t* out) override {
    EXPECT_FALSE(failed_) << "row asked for after an error";
    EXPECT_LT(next_, h_) << "more rows asked for than the picture has";
    if (next_++ == failAt_) {
      failed_ = true;
      return Error::New("row broken");
    }
    std::fill(out, out + static_cast<std::size_t>(w_) * 4, 99);
    return Error();
  }
  Error Finish() override {
    EXPECT_FALSE(failed_) << "Finish after an error";
    EXPECT_EQ(next_, h_) << "Finish before the last row";
    finished_ = true;
    if (failAt_ == h_) return Error::New("end broken");
    return Error();
  }
  bool finished() const { return finished_; }

 private:
  int w_, h_, failAt_;
  int next_ = 0;
  bool failed_ = false, finished_ = false;
};

TEST(ShrinkRowsTest, DecoderErrorsEndTheStream) {
  struct Case {
    int w, h, edge, failAt;
    const char* cause;
  } cases[] = {
      {1200, 1000, 600, 0, "row broken"},     // first row
      {1200, 1000, 600, 700, "row broken"},   // in the middle
      {1200, 1000, 600, 999, "row broken"},   // last row
      {1200, 1000, 600, 1000, "end broken"},  // after the last row
      {1200, 1000, 2000, 500, "row broken"},  // not shrunk
      {50, 20, 10, 3, "row broken"},
  };
  for (const Case& c : cases) {
    for (ShrinkThreads mode : kModes) {
      SCOPED_TRACE(std::to_string(c.failAt) + " of " + std::to_string(c.h) + " " + modeName(mode));
      FailingRows rows(c.w, c.h, c.failAt);
      Result<Bytes> got = ShrinkRows(rows, c.edge, 90, mode);
      ASSERT_FALSE(got);
      EXPECT_TRUE(Is(got.error(), errUnsupportedImage));
      EXPECT_EQ(got.error().message(), std::string(errUnsupportedImage.message()) + ": " + c.cause);
    }
  }
  // Every row is read and Finish called even when the last source rows add
  // nothing to the picture.
  FailingRows whole(1200, 1000, -1);
  ASSERT_TRUE(ShrinkRows(whole, 600, 90));
  EXPECT_TRUE(whole.finished());
}

// A JPEG cut short fails on whichever thread decodes it, including one cut
// only after its last row (its end marker missing).
TEST(ShrinkRowsTest, TruncatedJpegFails) {
  const Bytes jpeg = encode(NoiseImage(1100, 1000, 3), 90).value();
  for (std::size_t keep : {jpeg.size() / 2, jpeg.size() - 2}) {
    for (ShrinkThreads mode : kModes) {
      SCOPED_TRACE(std::to_string(keep) + " bytes, " + modeName(mode));
      const Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(keep));
      ChunkReader r(cut);
      Result<std::unique_ptr<RowSource>> rows = DecodeImageRows(r);
      ASSERT_TRUE(rows) << rows.error().message();
      Result<Bytes> got = ShrinkRows(**rows, 800, 90, mode);
      ASSERT_FALSE(got);
      EXPECT_TRUE(Is(got.error(), errUnsupportedImage));
      EXPECT_NE(got.error().message().find("unexpected end of input"), std::string::npos)
          << got.error().message();
    }
  }
}

TEST(JpegWriterTest, RowCountIsChecked) {
  const std::uint8_t row[4 * 4] = {};
  {
    JpegWriter w;
    ASSERT_FALSE(w.Start(4, 2, 90));
    ASSERT_FALSE(w.WriteRow(row));
    ASSERT_FALSE(w.WriteRow(row));
    Error extra = w.WriteRow(row);
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra.message().rfind("encode jpeg: ", 0), 0u) << extra.message();
    Result<Bytes> out = w.Finish();
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(testing::JpegSize(*out).height, 2);
  }
  {
    JpegWriter w;
    ASSERT_FALSE(w.Start(4, 2, 90));
    ASSERT_FALSE(w.WriteRow(row));
    Result<Bytes> out = w.Finish();  // one row short
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message().rfind("encode jpeg: ", 0), 0u) << out.error().message();
    EXPECT_TRUE(w.WriteRow(row)) << "takes nothing after an error";
  }
}

}  // namespace
}  // namespace bv::imaging
