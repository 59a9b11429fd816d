/*
 * Runs whole files through Shrink and looks at the JPEG or the error that comes back. Inputs are
 * built in memory and read through ChunkReader, and results are decoded again to check size and
 * colour. The error tests pin both the sentinel that Is matches and the exact message, because
 * undecodable pictures get a prefix while the pixel limit and reader failures come through
 * unchanged.
 */
#include "imaging/shrink.h"

#include <gtest/gtest.h>

#include "imaging/decode.h"
#include "imaging/encode.h"
#include "imaging/errors.h"
#include "imaging/fixtures.h"

namespace bv::imaging {
namespace {

using testing::Bytes;
using testing::ChunkReader;
using testing::TgaHeader;

Result<Bytes> shrink(const Bytes& file, bool tga) {
  ChunkReader r(file);
  return Shrink(r, tga);
}

// A w × h TGA of one colour, as runs of 128 pixels.
Bytes solidTga(int w, int h) {
  // Image type 10 is run-length coded, which keeps even the large test pictures small in memory: 4
  // bytes for up to 128 pixels.
  Bytes file = TgaHeader(10, w, h, 24, 0);
  long long left = static_cast<long long>(w) * h;
  while (left > 0) {
    int n = static_cast<int>(std::min<long long>(left, 128));
    // The high bit marks a run and the low seven bits hold its length less one, so 128 pixels give
    // 0xff. For 3841x100 there are 3,000 full runs and a last one of 100 pixels, with header 0xe3.
    // Runs carry on across row ends.
    file.insert(file.end(), {static_cast<std::uint8_t>(0x80 | (n - 1)), 40, 80, 120});
    left -= n;
  }
  return file;
}

TEST(ShrinkTest, ResultIsAJpegWithinTheEdge) {
  struct Case {
    int w, h, wantW, wantH;
  } cases[] = {
      {3841, 100, 3840, 99},
      {100, 4000, 96, 3840},
      {640, 480, 640, 480},  // small pictures keep their size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Result<Bytes> jpeg = shrink(solidTga(c.w, c.h), true);
    ASSERT_TRUE(jpeg) << jpeg.error().message();
    ImageConfig size = testing::JpegSize(*jpeg);
    EXPECT_EQ(size.width, c.wantW);
    EXPECT_EQ(size.height, c.wantH);
    // The colour survives (BGR 40, 80, 120 in the file).
    ChunkReader r(*jpeg);
    Result<RGBAImage> back = DecodeImage(r);
    ASSERT_TRUE(back);
    // Channels come back as RGB, the reverse of the file's order. The tolerance of 3 allows for
    // JPEG being lossy.
    testing::Pixel p = testing::At(*back, c.wantW / 2, c.wantH / 2);
    EXPECT_NEAR(p[0], 120, 3);
    EXPECT_NEAR(p[1], 80, 3);
    EXPECT_NEAR(p[2], 40, 3);
  }
}

TEST(ShrinkTest, FormatFromBytesNotFlag) {
  // JPEG data goes through the platform decoders whatever the file's name;
  // the TGA flag alone picks the TGA decoder.
  Bytes jpeg = encode(testing::NoiseImage(50, 30, 9), 80).value();
  Result<Bytes> out = shrink(jpeg, false);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(testing::JpegSize(*out).width, 50);
  // The same bytes again, now read as a TGA header. A JPEG begins 0xff 0xd8 0xff, which puts 0xd8
  // in the colour map type and 0xff in the image type.
  Result<Bytes> asTga = shrink(jpeg, true);
  ASSERT_FALSE(asTga);
  EXPECT_TRUE(Is(asTga.error(), errUnsupportedImage));
}

TEST(ShrinkTest, UndecodablePictures) {
  testing::PngPicture picture;
  picture.width = picture.height = 64;
  picture.rows.assign(64 * 64 * 3, 0);
  // Varied bytes keep the compressed pixels from shrinking to almost nothing, as a picture of
  // zeros would, so that cutting the file in half ends inside them.
  for (std::size_t i = 0; i < picture.rows.size(); ++i)
    picture.rows[i] = static_cast<std::uint8_t>(i * 7 % 251);
  Bytes png = testing::EncodePng(picture);
  png.resize(png.size() / 2);
  struct Case {
    const char* name;
    Bytes file;
    bool tga;
    const char* cause;  // the message after the sentinel's
  } cases[] = {
      {"text", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, false,
       "unknown image format"},
      {"TGA of type 3", TgaHeader(3, 4, 4, 24, 0), true, "unsupported TGA"},
      {"TGA cut short", TgaHeader(2, 4, 4, 24, 0), true, "end of input"},
      {"PNG cut in its pixel data", png, false, "unexpected end of input"},
  };
  // The sentinel's own text followed by a colon. The messages are compared in full, so a change of
  // wording in either part fails here.
  const std::string prefix = "not a supported image (JPEG, PNG, GIF or WebP): ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Bytes> out = shrink(c.file, c.tga);
    ASSERT_FALSE(out);
    EXPECT_TRUE(Is(out.error(), errUnsupportedImage));
    EXPECT_EQ(out.error().message(), prefix + c.cause);
    // The cause is joined as text only.
    EXPECT_FALSE(Is(out.error(), errUnsupportedTGA));
    EXPECT_FALSE(Is(out.error(), errUnexpectedEnd));
  }
}

// 8001 * 5000 is 40,005,000 pixels and 40001 * 1000 is 40,001,000, both just over the limit of
// 40,000,000. Neither file holds complete pixel data, so a check made only after decoding would
// report a different error.
TEST(ShrinkTest, PixelLimitBeforeDecoding) {
  // Headers only: over the limit is refused as such, not as a short file.
  Result<Bytes> out = shrink(TgaHeader(2, 8001, 5000, 24, 0), true);
  ASSERT_FALSE(out);
  EXPECT_TRUE(Is(out.error(), errTooLarge));
  EXPECT_EQ(out.error().message(), "the image is too large");  // not wrapped
  out = shrink(testing::PngWithoutPixels(40001, 1000), false);
  ASSERT_FALSE(out);
  EXPECT_TRUE(Is(out.error(), errTooLarge));
  // Exactly 40,000,000 passes the check and then fails on the missing pixels.
  out = shrink(TgaHeader(2, 40000, 1000, 24, 0), true);
  ASSERT_FALSE(out);
  EXPECT_TRUE(Is(out.error(), errUnsupportedImage));
}

// The picture itself is valid, which leaves the failing Rewind as the only source of an error.
TEST(ShrinkTest, RewindFailureReturnedUnchanged) {
  const Error seekFailed = Error::New("seek failed");
  Bytes file = solidTga(2, 2);
  ChunkReader r(file, SIZE_MAX, seekFailed);
  Result<Bytes> out = Shrink(r, true);
  ASSERT_FALSE(out);
  EXPECT_TRUE(Is(out.error(), seekFailed));
  EXPECT_EQ(out.error().message(), "seek failed");
}

TEST(ShrinkTest, EncoderFailureIsWrapped) {
  // Calls encode directly with an empty picture, since a JPEG cannot be 0 pixels wide or high.
  Result<Bytes> out = encode(RGBAImage::New(0, 0).value(), 90);
  ASSERT_FALSE(out);
  // rfind with position 0 matches only at the start, so this tests for a prefix.
  EXPECT_EQ(out.error().message().rfind("encode jpeg: ", 0), 0u) << out.error().message();
}

TEST(ShrinkTest, GifAndWebpToo) {
  testing::GifPicture gif;
  gif.screenWidth = gif.width = 4;
  gif.screenHeight = gif.height = 2;
  gif.palette = {{0, 0, 0}, {255, 255, 255}};
  // Two rows of four palette indices, black and white alternating and shifted by one in the second
  // row.
  gif.indices = {0, 1, 0, 1, 1, 0, 1, 0};
  for (const Bytes& file : {testing::EncodeGif(gif), testing::kWebp3x2}) {
    Result<Bytes> out = shrink(file, false);
    ASSERT_TRUE(out) << out.error().message();
    // Only a readable, non-empty JPEG is asked for here; the pixel values are not compared.
    EXPECT_GT(testing::JpegSize(*out).width, 0);
  }
}

}  // namespace
}  // namespace bv::imaging
