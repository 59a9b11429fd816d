#include "imaging/tga.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "imaging/errors.h"
#include "imaging/fixtures.h"

namespace bv::imaging {
namespace {

using testing::At;
using testing::Bytes;
using testing::ChunkReader;
using testing::Pixel;
using testing::TgaHeader;

Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Result<RGBAImage> decode(const Bytes& file, std::size_t chunk = SIZE_MAX) {
  ChunkReader r(file, chunk);
  return DecodeTGA(r);
}

TEST(TgaTest, RowOrderFollowsDescriptorBit5) {
  // File pixels in order: 1, 2, 3, 4 (blue byte carries the number).
  const Bytes pixels = {1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0};
  struct Case {
    int descriptor;
    Pixel topLeft, topRight, bottomLeft, bottomRight;
  } cases[] = {
      {0, {0, 0, 3, 255}, {0, 0, 4, 255}, {0, 0, 1, 255}, {0, 0, 2, 255}},
      {32, {0, 0, 1, 255}, {0, 0, 2, 255}, {0, 0, 3, 255}, {0, 0, 4, 255}},
      // Bit 4 (right-to-left) is not used: columns stay left to right.
      {16, {0, 0, 3, 255}, {0, 0, 4, 255}, {0, 0, 1, 255}, {0, 0, 2, 255}},
      {48, {0, 0, 1, 255}, {0, 0, 2, 255}, {0, 0, 3, 255}, {0, 0, 4, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.descriptor);
    Result<RGBAImage> img = decode(cat(TgaHeader(2, 2, 2, 24, c.descriptor), pixels));
    ASSERT_TRUE(img) << img.error().message();
    EXPECT_EQ(At(*img, 0, 0), c.topLeft);
    EXPECT_EQ(At(*img, 1, 0), c.topRight);
    EXPECT_EQ(At(*img, 0, 1), c.bottomLeft);
    EXPECT_EQ(At(*img, 1, 1), c.bottomRight);
  }
}

TEST(TgaTest, ChannelOrderAndOpaqueAlpha) {
  // 24-bit BGR, and 32-bit BGRA whose fourth byte (0) is ignored.
  Result<RGBAImage> rgb = decode(cat(TgaHeader(2, 1, 1, 24, 0), {10, 20, 30}));
  Result<RGBAImage> rgba = decode(cat(TgaHeader(2, 1, 1, 32, 0), {10, 20, 30, 0}));
  ASSERT_TRUE(rgb && rgba);
  EXPECT_EQ(At(*rgb, 0, 0), (Pixel{30, 20, 10, 255}));
  EXPECT_EQ(At(*rgba, 0, 0), (Pixel{30, 20, 10, 255}));
}

TEST(TgaTest, RunLengthPacketsCrossRows) {
  // 3 × 2, top row first: a run of 4 (header 0x83) covers row 0 and the first
  // pixel of row 1; a raw packet of 2 (header 1) fills the rest.
  Bytes file = cat(TgaHeader(10, 3, 2, 24, 32), {0x83, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9});
  Result<RGBAImage> img = decode(file);
  ASSERT_TRUE(img) << img.error().message();
  const Pixel run = {3, 2, 1, 255};
  EXPECT_EQ(At(*img, 0, 0), run);
  EXPECT_EQ(At(*img, 2, 0), run);
  EXPECT_EQ(At(*img, 0, 1), run);
  EXPECT_EQ(At(*img, 1, 1), (Pixel{6, 5, 4, 255}));
  EXPECT_EQ(At(*img, 2, 1), (Pixel{9, 8, 7, 255}));

  // A run packet of 2 (header 129) in 32-bit, bottom row first.
  img = decode(cat(TgaHeader(10, 2, 1, 32, 0), {129, 10, 20, 30, 40}));
  ASSERT_TRUE(img);
  EXPECT_EQ(At(*img, 0, 0), (Pixel{30, 20, 10, 255}));
  EXPECT_EQ(At(*img, 1, 0), (Pixel{30, 20, 10, 255}));
}

TEST(TgaTest, PacketPastLastPixelIsUnsupported) {
  // 2 × 1 needs 2 pixels; a run of 3 overruns even though the bytes are there.
  Result<RGBAImage> img = decode(cat(TgaHeader(10, 2, 1, 24, 0), {0x82, 1, 2, 3, 0, 0, 0}));
  ASSERT_FALSE(img);
  EXPECT_TRUE(Is(img.error(), errUnsupportedTGA));
  // The same for a raw packet after one pixel.
  img = decode(cat(TgaHeader(10, 2, 1, 24, 0), {0x80, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9}));
  ASSERT_FALSE(img);
  EXPECT_TRUE(Is(img.error(), errUnsupportedTGA));
}

TEST(TgaTest, HeadersOutsideTheSubset) {
  struct Case {
    const char* name;
    Bytes header;
  } cases[] = {
      {"colour-mapped type 1", TgaHeader(1, 2, 2, 24, 0)},
      {"grey type 3", TgaHeader(3, 2, 2, 24, 0)},
      {"RLE colour-mapped type 9", TgaHeader(9, 2, 2, 24, 0)},
      {"RLE grey type 11", TgaHeader(11, 2, 2, 24, 0)},
      {"colour map present", TgaHeader(2, 2, 2, 24, 0, 0, 1)},
      {"16-bit", TgaHeader(2, 2, 2, 16, 0)},
      {"8-bit", TgaHeader(2, 2, 2, 8, 0)},
      {"width 0", TgaHeader(2, 0, 2, 24, 0)},
      {"height 0", TgaHeader(2, 2, 0, 24, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = cat(c.header, Bytes(64, 0));
    EXPECT_TRUE(Is(decode(file).error(), errUnsupportedTGA));
    ChunkReader r(file);
    Result<ImageConfig> config = TGAConfig(r);
    ASSERT_FALSE(config);
    EXPECT_TRUE(Is(config.error(), errUnsupportedTGA));
  }
  // The record comes back filled in alongside the error.
  const Bytes header = TgaHeader(3, 640, 480, 8, 32, 5);
  ChunkReader r(header);
  TGAHeader h;
  EXPECT_TRUE(Is(readTGAHeader(r, h), errUnsupportedTGA));
  EXPECT_EQ(h.imageType, 3);
  EXPECT_EQ(h.width, 640);
  EXPECT_EQ(h.height, 480);
  EXPECT_EQ(h.depth, 8);
  EXPECT_EQ(h.descriptor, 32);
  EXPECT_EQ(h.idLength, 5);
  EXPECT_EQ(r.position(), 18u);  // exactly the header
}

TEST(TgaTest, ConfigReadsOnlyTheHeader) {
  Bytes file = cat(TgaHeader(10, 65535, 3, 32, 0), {});
  ChunkReader r(file);
  Result<ImageConfig> config = TGAConfig(r);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->width, 65535);
  EXPECT_EQ(config->height, 3);
}

TEST(TgaTest, PixelLimitCheckedBeforePixels) {
  // No pixel data at all: the limit decides before anything is read.
  Result<RGBAImage> img = decode(TgaHeader(2, 8001, 5000, 24, 0));
  ASSERT_FALSE(img);
  EXPECT_TRUE(Is(img.error(), errTooLarge));
  EXPECT_EQ(img.error().message(), "the image is too large");
  img = decode(TgaHeader(2, 8000, 5000, 24, 0));
  ASSERT_FALSE(img);
  EXPECT_TRUE(Is(img.error(), errEndOfInput));  // passed the limit, then ran out
}

TEST(TgaTest, DecodesExactlyTheLimit) {
  // 8,000 × 5,000 = 40,000,000 pixels as runs of 128.
  Bytes file = TgaHeader(10, 8000, 5000, 24, 32);
  for (int i = 0; i < 40'000'000 / 128; ++i) file.insert(file.end(), {0xff, 7, 8, 9});
  Result<RGBAImage> img = decode(file);
  ASSERT_TRUE(img) << img.error().message();
  EXPECT_EQ(img->width(), 8000);
  EXPECT_EQ(img->height(), 5000);
  EXPECT_EQ(At(*img, 7999, 4999), (Pixel{9, 8, 7, 255}));
}

TEST(TgaTest, TruncationGivesReadErrors) {
  const Bytes header = TgaHeader(2, 2, 1, 24, 0, /*idLength=*/2);
  struct Case {
    const char* name;
    Bytes file;
    const Error* want;
  } cases[] = {
      {"empty", {}, &errEndOfInput},
      {"half a header", Bytes(header.begin(), header.begin() + 9), &errUnexpectedEnd},
      {"inside the ID field", cat(header, {0}), &errUnexpectedEnd},
      {"no pixels", cat(header, {0, 0}), &errEndOfInput},
      {"inside a pixel", cat(header, {0, 0, 1, 2, 3, 4}), &errUnexpectedEnd},
      {"between pixels", cat(header, {0, 0, 1, 2, 3}), &errEndOfInput},
      {"RLE: no packet header", cat(TgaHeader(10, 2, 1, 24, 0), {0x80, 1, 2, 3}), &errEndOfInput},
      {"RLE: no run pixel", cat(TgaHeader(10, 2, 1, 24, 0), {0x81}), &errEndOfInput},
      {"RLE: inside a run pixel", cat(TgaHeader(10, 2, 1, 24, 0), {0x81, 1}), &errUnexpectedEnd},
      {"RLE: raw packet cut", cat(TgaHeader(10, 2, 1, 24, 0), {0x01, 1, 2, 3}), &errEndOfInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t chunk : {std::size_t{1}, SIZE_MAX}) {
      Result<RGBAImage> img = decode(c.file, chunk);
      ASSERT_FALSE(img);
      EXPECT_TRUE(Is(img.error(), *c.want)) << img.error().message();
    }
  }
}

// Bigger pictures, so that pixel values straddle the ends of the read buffer,
// decoded through readers that hand out few or many bytes at a time.
TEST(TgaTest, DecodesAcrossBufferRefills) {
  const int w = 61, h = 37;
  RGBAImage want = testing::NoiseImage(w, h, 7);
  for (int depth : {24, 32}) {
    // Raw, bottom row first.
    Bytes raw = TgaHeader(2, w, h, depth, 0);
    for (int y = h - 1; y >= 0; --y) {
      for (int x = 0; x < w; ++x) {
        Pixel p = At(want, x, y);
        raw.insert(raw.end(), {p[2], p[1], p[0]});
        if (depth == 32) raw.push_back(0x55);
      }
    }
    // RLE, top row first: raw packets of 3 alternating with runs of 1.
    Bytes rle = TgaHeader(10, w, h, depth, 32);
    for (int k = 0; k < w * h;) {
      int n = std::min(k % 2 ? 1 : 3, w * h - k);
      rle.push_back(static_cast<std::uint8_t>((k % 2 ? 0x80 : 0) | (n - 1)));
      for (int i = 0; i < (k % 2 ? 1 : n); ++i) {
        Pixel p = At(want, (k + i) % w, (k + i) / w);
        rle.insert(rle.end(), {p[2], p[1], p[0]});
        if (depth == 32) rle.push_back(0);
      }
      k += n;
    }
    for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{4096}, SIZE_MAX}) {
      SCOPED_TRACE(std::to_string(depth) + " bits, chunk " + std::to_string(chunk));
      Result<RGBAImage> got = decode(raw, chunk);
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(0, std::memcmp(got->data(), want.data(), want.stride() * h));
      got = decode(rle, chunk);
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(0, std::memcmp(got->data(), want.data(), want.stride() * h));
    }
  }
}

TEST(TgaTest, UsesAGivenBufferedReader) {
  Bytes file = cat(TgaHeader(2, 1, 1, 24, 0), {1, 2, 3, 0xAA});
  ChunkReader inner(file);
  BufferedReader buffered(inner, 8192);
  ASSERT_TRUE(DecodeTGA(buffered));
  // What the decode left in the buffer is still there to read.
  std::uint8_t rest = 0;
  EXPECT_FALSE(ReadFull(buffered, std::span(&rest, 1)));
  EXPECT_EQ(rest, 0xAA);
}

// The rows handed out one by one are the whole decode's, with its errors,
// whichever way up the file is stored.
TEST(TgaTest, RowsMatchTheWholeDecode) {
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"raw", cat(TgaHeader(2, 2, 2, 24, 32), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
      {"RLE across rows",
       cat(TgaHeader(10, 3, 2, 24, 32), {0x83, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9})},
      {"raw packet across rows", cat(TgaHeader(10, 2, 2, 32, 32),
                                     {0x02, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0x80, 1, 1, 1, 1})},
      {"inside a pixel", cat(TgaHeader(2, 2, 2, 24, 32), {1, 2, 3, 4, 5, 6, 7})},
      {"between pixels", cat(TgaHeader(2, 2, 2, 24, 32), {1, 2, 3, 4, 5, 6})},
      {"packet past the last pixel",
       cat(TgaHeader(10, 2, 2, 24, 32), {0x82, 1, 2, 3, 0x81, 4, 5, 6})},
      {"RLE cut in the second row", cat(TgaHeader(10, 2, 2, 24, 32), {0x81, 1, 2, 3, 0x00})},
      {"bottom row first",
       cat(TgaHeader(10, 3, 2, 24, 0), {0x83, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9})},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {std::size_t{1}, SIZE_MAX}) {
      SCOPED_TRACE(std::string(c.name) + (chunk == 1 ? ", a byte at a time" : ""));
      Result<RGBAImage> want = decode(c.file, chunk);
      ChunkReader r(c.file, chunk);
      Result<std::unique_ptr<RowSource>> rows = TGARowSource(r);
      ASSERT_TRUE(rows) << rows.error().message();
      Result<RGBAImage> got = ReadAllRows(**rows);
      ASSERT_EQ(got.has_value(), want.has_value()) << (want ? got.error() : want.error()).message();
      if (!want) {
        EXPECT_TRUE(Is(got.error(), want.error())) << got.error().message();
        continue;
      }
      ASSERT_EQ(got->height(), want->height());
      EXPECT_EQ(0, std::memcmp(got->data(), want->data(), want->stride() * want->height()));
    }
  }
}

// A picture stored top row first gives its first rows before the rest of the
// file is read.
TEST(TgaTest, TopFirstRowsStream) {
  const int w = 100, h = 100;
  Bytes file = TgaHeader(2, w, h, 24, 32);
  for (int i = 0; i < w * h; ++i) file.insert(file.end(), {1, 2, static_cast<std::uint8_t>(i / w)});
  ChunkReader r(file);
  Result<std::unique_ptr<RowSource>> rows = TGARowSource(r);
  ASSERT_TRUE(rows) << rows.error().message();
  std::vector<std::uint8_t> row(w * 4);
  ASSERT_FALSE((*rows)->ReadRow(row.data()));
  EXPECT_EQ(row[0], 0);
  EXPECT_LT(r.position(), file.size() / 2);
  ASSERT_FALSE((*rows)->ReadRow(row.data()));
  EXPECT_EQ(row[4 * (w - 1)], 1);  // red of the second row's last pixel
}

}  // namespace
}  // namespace bv::imaging
