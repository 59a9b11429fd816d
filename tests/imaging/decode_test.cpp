/*
 * Checks DecodeImage and DecodeImageConfig on JPEG, PNG, GIF and WebP files, nearly all of them
 * made in memory by encoders from the fixtures. The config call reads only the size from the
 * header, while the full decode gives RGBA pixels with premultiplied alpha. Good files are
 * compared pixel by pixel, some of them read in small chunks so that a parser can't count on
 * getting everything at once. Bad files must come back as error values: unknown formats, sizes
 * over the limit, and data that is cut off or damaged.
 */
#include "imaging/decode.h"

#include <png.h>

#include <gtest/gtest.h>

#include "imaging/encode.h"
#include "imaging/errors.h"
#include "imaging/fixtures.h"

namespace bv::imaging {
namespace {

using testing::At;
using testing::Bytes;
using testing::ChunkReader;
using testing::GifPicture;
using testing::Pixel;
using testing::PngPicture;

// Each call makes a fresh reader over the bytes, so one file can be decoded again with another
// chunk size. The default of SIZE_MAX leaves reads practically unlimited.
Result<RGBAImage> decode(const Bytes& file, std::size_t chunk = SIZE_MAX) {
  ChunkReader r(file, chunk);
  return DecodeImage(r);
}

Result<ImageConfig> config(const Bytes& file) {
  ChunkReader r(file);
  return DecodeImageConfig(r);
}

Bytes jpegOf(const RGBAImage& img) { return encode(img, 90).value(); }

// A smooth picture, so that JPEG's losses stay small.
RGBAImage gradient(int w, int h) {
  // Width and height must be at least 2, because the ramps divide by w - 1 and h - 1. Red runs
  // from 0 in the first column to 255 in the last; at width 40, column 20 gets 20 * 255 / 39 =
  // 130.
  RGBAImage img = RGBAImage::New(w, h).value();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = img.row(y) + x * 4;
      p[0] = static_cast<std::uint8_t>(x * 255 / (w - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / (h - 1));
      p[2] = 128;
      p[3] = 255;
    }
  }
  return img;
}

TEST(DecodeTest, JpegRoundTrip) {
  RGBAImage want = gradient(40, 24);
  Bytes jpeg = jpegOf(want);
  Result<ImageConfig> c = config(jpeg);
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(c->width, 40);
  EXPECT_EQ(c->height, 24);
  for (std::size_t chunk : {std::size_t{1}, SIZE_MAX}) {
    Result<RGBAImage> got = decode(jpeg, chunk);
    ASSERT_TRUE(got) << got.error().message();
    ASSERT_EQ(got->width(), 40);
    ASSERT_EQ(got->height(), 24);
    // Collects the largest difference over all pixels and channels, so a bad decode gives one
    // failure with the worst value instead of thousands of lines.
    int worst = 0;
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 40; ++x) {
        for (int ch = 0; ch < 4; ++ch) {
          worst = std::max(worst, std::abs(At(*got, x, y)[ch] - At(want, x, y)[ch]));
        }
      }
    }
    EXPECT_LE(worst, 12);
  }
}

TEST(DecodeTest, PngVariants) {
  // 3 × 2: red, green, blue / black, grey, white; straight alpha where given.
  const Pixel want[6] = {{255, 0, 0, 255}, {0, 255, 0, 255},     {0, 0, 255, 255},
                         {0, 0, 0, 255},   {128, 128, 128, 255}, {255, 255, 255, 255}};
  auto picture = [](int colorType, int depth, bool interlace, Bytes rows) {
    PngPicture s;
    s.width = 3;
    s.height = 2;
    s.colorType = colorType;
    s.bitDepth = depth;
    s.interlace = interlace;
    s.rows = std::move(rows);
    return s;
  };
  const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 128, 128, 128, 255, 255, 255};
  Bytes rgba;
  for (int i = 0; i < 6; ++i) {
    rgba.insert(rgba.end(), {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 255});
  }
  Bytes rgb16;
  // 16-bit samples are stored high byte first, so 128 becomes 0x807f and 0 becomes 0x007f. The
  // same 8-bit colours are expected back, which means the low byte must not shift the result.
  for (std::uint8_t v : rgb) rgb16.insert(rgb16.end(), {v, 0x7f});
  PngPicture palette = picture(PNG_COLOR_TYPE_PALETTE, 8, false, {0, 1, 2, 3, 4, 5});
  palette.palette = {{255, 0, 0}, {0, 255, 0},     {0, 0, 255},
                     {0, 0, 0},   {128, 128, 128}, {255, 255, 255}};
  PngPicture palette2 = palette;  // 4 bits per index, packed
  palette2.bitDepth = 4;
  // Three 4-bit indices take 12 bits and each row is padded to whole bytes: 0x01 0x20 holds 0, 1,
  // 2 and a spare half byte, 0x34 0x50 holds 3, 4, 5.
  palette2.rows = {0x01, 0x20, 0x34, 0x50};

  struct Case {
    const char* name;
    PngPicture picture;
  } cases[] = {
      {"rgb", picture(PNG_COLOR_TYPE_RGB, 8, false, rgb)},
      {"rgb interlaced", picture(PNG_COLOR_TYPE_RGB, 8, true, rgb)},
      {"rgba", picture(PNG_COLOR_TYPE_RGB_ALPHA, 8, false, rgba)},
      {"rgb 16-bit", picture(PNG_COLOR_TYPE_RGB, 16, false, rgb16)},
      {"palette", palette},
      {"palette 4-bit", palette2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes png = testing::EncodePng(c.picture);
    // PNG's signature is 8 bytes long, so chunks of 7 split it as well as the chunks behind it.
    Result<RGBAImage> got = decode(png, 7);
    ASSERT_TRUE(got) << got.error().message();
    ASSERT_EQ(got->width(), 3);
    ASSERT_EQ(got->height(), 2);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(At(*got, i % 3, i / 3), want[i]) << i;
  }

  // Grey with alpha from tRNS and RGBA with partial alpha come out
  // premultiplied: a transparent pixel is black.
  PngPicture grey = picture(PNG_COLOR_TYPE_GRAY_ALPHA, 8, false,
                            {200, 255, 200, 0, 200, 128, 10, 255, 10, 255, 10, 255});
  Result<RGBAImage> got = decode(testing::EncodePng(grey));
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(At(*got, 0, 0), (Pixel{200, 200, 200, 255}));
  EXPECT_EQ(At(*got, 1, 0), (Pixel{0, 0, 0, 0}));
  // Grey 200 at alpha 128 gives 200 * 128 / 255, which is 100.
  EXPECT_EQ(At(*got, 2, 0), (Pixel{100, 100, 100, 128}));
  // Only the first two palette entries get an alpha, 255 and 0. A tRNS chunk may be shorter than
  // the palette, and the entries after it are opaque.
  palette.transparency = {255, 0};
  got = decode(testing::EncodePng(palette));
  ASSERT_TRUE(got);
  EXPECT_EQ(At(*got, 0, 0), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(At(*got, 1, 0), (Pixel{0, 0, 0, 0}));
}

TEST(DecodeTest, GifFirstFrame) {
  GifPicture picture;
  picture.screenWidth = 10;
  picture.screenHeight = 12;
  picture.left = 2;
  picture.top = 1;
  picture.width = 3;
  picture.height = 9;
  picture.palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  picture.transparent = 0;
  // The colours repeat every 4 pixels but a row has 3, so neighbouring rows differ and a row put
  // in the wrong place shows. With 9 rows each of GIF's four interlace passes has at least one.
  for (int i = 0; i < 27; ++i) picture.indices.push_back(static_cast<std::uint8_t>(i % 4));
  for (bool interlace : {false, true}) {
    SCOPED_TRACE(interlace ? "interlaced" : "progressive");
    picture.interlace = interlace;
    Bytes gif = testing::EncodeGif(picture);
    Result<ImageConfig> c = config(gif);
    ASSERT_TRUE(c) << c.error().message();
    EXPECT_EQ(c->width, 10);  // the screen
    EXPECT_EQ(c->height, 12);
    // The two calls differ on purpose: the config reports the 10 × 12 screen, the decoded image is
    // only the 3 × 9 frame.
    Result<RGBAImage> got = decode(gif, 3);
    ASSERT_TRUE(got) << got.error().message();
    ASSERT_EQ(got->width(), 3);  // the frame
    ASSERT_EQ(got->height(), 9);
    const Pixel colours[4] = {{0, 0, 0, 0}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    for (int i = 0; i < 27; ++i) EXPECT_EQ(At(*got, i % 3, i / 3), colours[i % 4]) << i;
  }

  // A frame reaching past the screen is refused.
  picture.left = 8;
  // The frame now covers columns 8 to 10 of a screen whose last column is 9.
  Result<RGBAImage> got = decode(testing::EncodeGif(picture));
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().message().find("frame bounds"), std::string::npos);
}

TEST(DecodeTest, WebpLossless) {
  Result<ImageConfig> c = config(testing::kWebp3x2);
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(c->width, 3);
  EXPECT_EQ(c->height, 2);
  for (std::size_t chunk : {std::size_t{1}, SIZE_MAX}) {
    Result<RGBAImage> got = decode(testing::kWebp3x2, chunk);
    ASSERT_TRUE(got) << got.error().message();
    for (int i = 0; i < 6; ++i) {
      Pixel want = testing::kWebpPixels[i];
      // The fixture's colours have straight alpha, so they are multiplied here before comparing.
      // The loop stops before channel 3, which must stay unchanged as the multiplier. This
      // division rounds down and a decoder may round otherwise, hence the tolerance of 1.
      for (int ch = 0; ch < 3; ++ch) want[ch] = static_cast<std::uint8_t>(want[ch] * want[3] / 255);
      Pixel p = At(*got, i % 3, i / 3);
      for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(p[ch], want[ch], 1) << i;  // premultiplied
    }
  }
}

TEST(DecodeTest, FormatComesFromTheBytes) {
  // The two bytes of "short" begin PNG's signature, but a partial match isn't enough. Both entry
  // points must give the same message, so the format check can't differ between them.
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  } cases[] = {
      {"empty", {}, "empty file"},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'},
       "unknown image format"},
      {"TGA", testing::TgaHeader(2, 1, 1, 24, 0), "unknown image format"},
      {"short", Bytes{0x89, 'P'}, "unknown image format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.file).error().message(), c.message);
    EXPECT_EQ(config(c.file).error().message(), c.message);
  }
}

// Tiny files that claim huge pictures: the size comes from the header and the
// limit refuses them before any pixel memory is taken.
TEST(DecodeTest, BombsRefusedFromTheHeader) {
  Bytes jpeg = jpegOf(gradient(8, 8));
  // Height and width of the SOF0 segment: FF C0, length, precision, H, W.
  for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
    // From the marker at i, the height lies at i + 5 and the width at i + 7, high byte first: 5001
    // is 0x13 0x89 and 8000 is 0x1F 0x40. The loop's bound keeps i + 8 inside the file.
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = 5001 >> 8, jpeg[i + 6] = 5001 & 0xff;
      jpeg[i + 7] = 8000 >> 8, jpeg[i + 8] = 8000 & 0xff;
      break;
    }
  }
  GifPicture gifPicture;
  gifPicture.screenWidth = 65535;
  gifPicture.screenHeight = 65535;
  // The frame is a single pixel, so only the size of the screen can get this file refused.
  gifPicture.width = gifPicture.height = 1;
  gifPicture.palette = {{0, 0, 0}, {1, 1, 1}};
  gifPicture.indices = {1};
  Bytes webp = testing::kWebp3x2;
  // VP8L: signature 0x2f, then 14 bits width - 1 and 14 bits height - 1.
  std::uint32_t bits = (16383u) | (16383u << 14);
  // The RIFF header takes 12 bytes, the chunk header 8 and the signature 1, so the size starts at
  // byte 21, low byte first. Both fields are all ones, 16383, which means 16384 each way; the top
  // four bits become zero.
  for (int i = 0; i < 4; ++i) webp[21 + i] = static_cast<std::uint8_t>(bits >> (8 * i));

  struct Case {
    const char* name;
    Bytes file;
    int w, h;
  } cases[] = {
      {"jpeg", jpeg, 8000, 5001},
      {"png", testing::PngWithoutPixels(200000, 201), 200000, 201},
      {"gif", testing::EncodeGif(gifPicture), 65535, 65535},
      {"webp", webp, 16384, 16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reading the size must still work for these files; only the full decode applies the limit.
    Result<ImageConfig> conf = config(c.file);
    ASSERT_TRUE(conf) << conf.error().message();
    EXPECT_EQ(conf->width, c.w);
    EXPECT_EQ(conf->height, c.h);
    Result<RGBAImage> img = decode(c.file);
    ASSERT_FALSE(img);
    // The files lack the pixel data they claim and would fail anyway, so the kind of error
    // matters: errTooLarge shows that the limit stopped them.
    EXPECT_TRUE(Is(img.error(), errTooLarge)) << img.error().message();
  }
}

// Cut-off and damaged files end in error values, never in a crash or a
// half-filled picture.
TEST(DecodeTest, TruncatedAndDamagedFiles) {
  // Noise hardly compresses, so the files are long and a cut at half their size falls in the pixel
  // data.
  Bytes jpeg = jpegOf(testing::NoiseImage(64, 64, 3));
  PngPicture picture;
  picture.width = picture.height = 64;
  RGBAImage noise = testing::NoiseImage(64, 64, 4);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x)
      picture.rows.insert(picture.rows.end(), noise.row(y) + x * 4, noise.row(y) + x * 4 + 3);
  }
  Bytes png = testing::EncodePng(picture);
  GifPicture gifPicture;
  gifPicture.screenWidth = gifPicture.width = 64;
  gifPicture.screenHeight = gifPicture.height = 64;
  for (int i = 0; i < 256; ++i) {
    gifPicture.palette.push_back({static_cast<std::uint8_t>(i), 0, 0});
  }
  // The red byte of each noise pixel serves as its index; the palette has 256 entries, so any byte
  // is valid.
  for (int i = 0; i < 64 * 64; ++i) gifPicture.indices.push_back(noise.data()[i * 4]);
  Bytes gif = testing::EncodeGif(gifPicture);
  // keep must not be larger than the file, or the end iterator would run past it.
  auto cut = [](const Bytes& b, std::size_t keep) { return Bytes(b.begin(), b.begin() + keep); };
  Bytes badCrc = png;
  // The signature takes 8 bytes, IHDR 25 and the next chunk's length and type 8, so data begins at
  // byte 41. Changing one byte makes the chunk's checksum wrong.
  badCrc[45] ^= 0x55;  // inside the first IDAT's data

  // configOk says whether the size can still be read. The PNG cut at 20 keeps the width but not
  // the height, the GIF cut at 9 loses half of the height, and the WebP cut at 24 loses the last
  // of its four size bytes.
  struct Case {
    const char* name;
    Bytes file;
    bool configOk;
  } cases[] = {
      {"jpeg in its header", cut(jpeg, 30), false},
      {"jpeg in its pixel data", cut(jpeg, jpeg.size() / 2), true},
      {"jpeg without its end marker", cut(jpeg, jpeg.size() - 2), true},
      {"png in its header", cut(png, 20), false},
      {"png in its pixel data", cut(png, png.size() / 2), true},
      {"png with a damaged chunk", badCrc, true},
      {"gif in its header", cut(gif, 9), false},
      {"gif in its pixel data", cut(gif, gif.size() / 2), true},
      {"webp in its header", cut(testing::kWebp3x2, 24), false},
      {"webp in its pixel data", cut(testing::kWebp3x2, 50), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<ImageConfig> conf = config(c.file);
    EXPECT_EQ(conf.has_value(), c.configOk) << (conf ? "" : conf.error().message());
    Result<RGBAImage> img = decode(c.file);
    // Each row must fail here, even the JPEG that lacks only its two-byte end marker: a picture
    // that may be incomplete is never handed out.
    ASSERT_FALSE(img);
    EXPECT_FALSE(img.error().message().empty());
  }
}

}  // namespace
}  // namespace bv::imaging
