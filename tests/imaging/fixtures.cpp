/*
 * Builds small picture files in memory so that the decoder and scaler tests need no files on disk.
 * PNG and GIF pictures go through libpng and giflib, whose write callbacks append to a byte vector
 * handed over as user data, so that vector must outlive the encoder. A failed allocation, palette
 * or write on those paths goes to fixtureFailed, which aborts the test program instead of
 * returning an error. ChunkReader then feeds such bytes to the code under test in pieces of a
 * chosen size.
 */
#include "imaging/fixtures.h"

#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imaging/decode.h"

namespace bv::imaging::testing {

// The count is the smallest of the buffer, the chunk and what is left: 10 bytes left, a chunk of 4
// and a buffer of 8 give 4, 4, then 2. After the last byte it returns 0, not an error.
Result<std::size_t> ChunkReader::Read(std::span<std::uint8_t> buf) {
  std::size_t n = std::min(std::min(buf.size(), chunk_), bytes_.size() - pos_);
  // An empty vector or span may have a null data pointer, which memcpy must not be given even for
  // 0 bytes.
  if (n > 0) std::memcpy(buf.data(), bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

Error ChunkReader::Rewind() {
  // A failed rewind leaves the position where it was.
  if (rewindError_) return rewindError_;
  pos_ = 0;
  return Error();
}

Pixel At(const RGBAImage& img, int x, int y) {
  const std::uint8_t* p = img.row(y) + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

RGBAImage NoiseImage(int width, int height, std::uint32_t seed) {
  RGBAImage img = RGBAImage::New(width, height).value();
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = img.row(y);
    for (int x = 0; x < width; ++x, p += 4) {
      for (int c = 0; c < 3; ++c) {
        // Unsigned arithmetic wraps at 32 bits, so a size and seed give the same picture on every
        // platform. The top byte is used because the low bits of such a generator repeat after
        // short periods.
        seed = seed * 1664525u + 1013904223u;
        p[c] = static_cast<std::uint8_t>(seed >> 24);
      }
      p[3] = 255;
    }
  }
  return img;
}

RGBAImage SolidImage(int width, int height, Pixel colour) {
  RGBAImage img = RGBAImage::New(width, height).value();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) std::memcpy(img.row(y) + x * 4, colour.data(), 4);
  }
  return img;
}

// Sizes are stored low byte first: a width of 8001 (0x1f41) becomes 0x41, 0x1f. Anything above
// 65535 loses its high bits. The bytes not set here stay 0.
Bytes TgaHeader(int imageType, int width, int height, int depth, int descriptor, int idLength,
                int colorMapType) {
  Bytes h(18, 0);
  h[0] = static_cast<std::uint8_t>(idLength);
  h[1] = static_cast<std::uint8_t>(colorMapType);
  h[2] = static_cast<std::uint8_t>(imageType);
  h[12] = static_cast<std::uint8_t>(width & 0xff);
  h[13] = static_cast<std::uint8_t>(width >> 8);
  h[14] = static_cast<std::uint8_t>(height & 0xff);
  h[15] = static_cast<std::uint8_t>(height >> 8);
  h[16] = static_cast<std::uint8_t>(depth);
  h[17] = static_cast<std::uint8_t>(descriptor);
  return h;
}

namespace {

// Fixture encoders never fail on good input; a failure is a broken test.
[[noreturn]] void fixtureFailed(const char* what) {
  std::fprintf(stderr, "fixture encoder failed: %s\n", what);
  std::abort();
}

void pngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// Writes the header, and the pixels when rows is not null.
Bytes writePng(const PngPicture& picture, bool pixels) {
  Bytes out;
  // libpng requires that an error callback does not return. This one aborts, so no setjmp is
  // needed here.
  png_structp png = png_create_write_struct(
      PNG_LIBPNG_VER_STRING, nullptr, [](png_structp, png_const_charp m) { fixtureFailed(m); },
      nullptr);
  png_infop info = png_create_info_struct(png);
  // Raises libpng's own size limits, so a test can write a header that claims a huge picture.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_set_write_fn(png, &out, pngWrite, nullptr);
  png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colorType,
               picture.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  for (auto& c : picture.palette) palette.push_back({c[0], c[1], c[2]});
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!picture.transparency.empty()) {
    png_set_tRNS(png, info, picture.transparency.data(),
                 static_cast<int>(picture.transparency.size()), nullptr);
  }
  // Writes the signature and the chunks set so far, so the palette and transparency have to be set
  // before it.
  png_write_info(png, info);
  if (pixels) {
    // The row length comes from the data: 12,288 bytes over 64 rows is 192 a row. The height must
    // not be 0 here, and rows must hold the same number of bytes for each row.
    std::size_t stride = picture.rows.size() / static_cast<std::size_t>(picture.height);
    std::vector<png_bytep> rows;
    for (int y = 0; y < picture.height; ++y) {
      rows.push_back(const_cast<png_bytep>(picture.rows.data()) + stride * y);
    }
    // Takes whole rows even for an interlaced picture; libpng picks out the pixels of each pass
    // itself.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  return out;
}

// giflib takes any count other than n as a failed write.
int gifWrite(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

}  // namespace

Bytes EncodePng(const PngPicture& picture) { return writePng(picture, true); }

Bytes PngWithoutPixels(int width, int height) {
  PngPicture picture;
  picture.width = width;
  picture.height = height;
  Bytes out = writePng(picture, false);
  // An IDAT chunk holding only the start of a zlib stream.
  const std::uint8_t chunk[] = {0, 0, 0, 2, 'I', 'D', 'A', 'T', 0x78, 0x9c};
  out.insert(out.end(), std::begin(chunk), std::end(chunk));
  // A PNG checksum covers the chunk type and data but not the length, hence the skip of 4 bytes
  // and the count of 6. It is stored high byte first.
  std::uint32_t crc = static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), chunk + 4, 6));
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(crc >> shift));
  return out;
}

Bytes EncodeGif(const GifPicture& picture) {
  Bytes out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, gifWrite, &err);
  if (!gif) fixtureFailed("EGifOpen");
  std::vector<GifColorType> colours;
  for (auto& c : picture.palette) colours.push_back({c[0], c[1], c[2]});
  // Returns null unless the number of colours is a power of two.
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  if (!map) fixtureFailed("palette size");
  // Has to come before the screen descriptor, because the version is written together with it.
  EGifSetGifVersion(gif, true);
  if (EGifPutScreenDesc(gif, picture.screenWidth, picture.screenHeight, 8, 0, map) == GIF_ERROR) {
    fixtureFailed("screen");
  }
  // The graphics control extension applies to the image that follows, so it goes out before the
  // image descriptor. A negative index means no transparency.
  if (picture.transparent >= 0) {
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = picture.transparent;
    GifByteType ext[4];
    std::size_t n = EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
  }
  if (EGifPutImageDesc(gif, picture.left, picture.top, picture.width, picture.height,
                       picture.interlace, nullptr) == GIF_ERROR) {
    fixtureFailed("image");
  }
  std::vector<int> order;
  if (picture.interlace) {
    // giflib writes lines in the order given, so the four interlace passes are laid out here. A
    // height of 10 gives rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p) {
      for (int y = start[p]; y < picture.height; y += step[p]) order.push_back(y);
    }
  } else {
    for (int y = 0; y < picture.height; ++y) order.push_back(y);
  }
  for (int y : order) {
    auto* line = const_cast<GifPixelType*>(picture.indices.data() + y * picture.width);
    if (EGifPutLine(gif, line, picture.width) == GIF_ERROR) fixtureFailed("line");
  }
  // Writes the trailer and frees gif, so out is complete only after this. The screen descriptor
  // took a copy of the colour map, which leaves map to be freed separately.
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

const Bytes kWebp3x2 = {
    0x52, 0x49, 0x46, 0x46, 0x46, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42, 0x50, 0x56, 0x50, 0x38, 0x4c,
    0x3a, 0x00, 0x00, 0x00, 0x2f, 0x02, 0x40, 0x00, 0x10, 0x2f, 0x40, 0x90, 0x6d, 0xb3, 0x41, 0xdc,
    0xeb, 0xfe, 0x32, 0xd3, 0x20, 0x93, 0xb6, 0xc9, 0x5f, 0xff, 0x76, 0x66, 0x6d, 0x64, 0xd2, 0x36,
    0xad, 0x87, 0xfd, 0xf3, 0xaf, 0xb2, 0x02, 0x82, 0xa2, 0xeb, 0x96, 0x0b, 0x74, 0xe4, 0x91, 0xac,
    0xfb, 0x16, 0x08, 0x04, 0x28, 0x63, 0xc5, 0x03, 0xdb, 0x44, 0xf4, 0x3f, 0xc6, 0x0b,
};
const std::array<Pixel, 6> kWebpPixels = {{
    {255, 0, 0, 255},
    {0, 255, 0, 255},
    {0, 0, 255, 255},
    {10, 20, 30, 255},
    {200, 100, 50, 128},
    {255, 255, 255, 255},
}};

ImageConfig JpegSize(const Bytes& jpeg) {
  ChunkReader r(jpeg);
  Result<ImageConfig> c = DecodeImageConfig(r);
  // A failed decode becomes -1 by -1, so a caller comparing sizes sees a mismatch without checking
  // for an error first.
  return c ? *c : ImageConfig{-1, -1};
}

}  // namespace bv::imaging::testing
