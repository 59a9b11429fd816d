// Pictures made by the tests: TGA bytes written by hand, the other formats
// encoded by the libraries themselves.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/image.h"
#include "imaging/reader.h"

namespace bv::imaging::testing {

using Bytes = std::vector<std::uint8_t>;
using Pixel = std::array<std::uint8_t, 4>;

// Over bytes, handing out at most chunk bytes per Read (to split values
// across reads); Rewind fails with rewindError when one is set.
class ChunkReader final : public SeekableReader {
 public:
  explicit ChunkReader(const Bytes& bytes, std::size_t chunk = SIZE_MAX, Error rewindError = {})
      : bytes_(bytes), chunk_(chunk), rewindError_(rewindError) {}
  Result<std::size_t> Read(std::span<std::uint8_t> buf) override;
  Error Rewind() override;
  std::size_t position() const { return pos_; }

 private:
  const Bytes& bytes_;
  std::size_t chunk_;
  Error rewindError_;
  std::size_t pos_ = 0;
};

Pixel At(const RGBAImage& img, int x, int y);
// Every pixel opaque, channels from a fixed pseudo-random sequence.
RGBAImage NoiseImage(int width, int height, std::uint32_t seed);
RGBAImage SolidImage(int width, int height, Pixel colour);

// The 18-byte TGA header.
Bytes TgaHeader(int imageType, int width, int height, int depth, int descriptor, int idLength = 0,
                int colorMapType = 0);

struct PngPicture {
  int width = 0, height = 0;
  int colorType = 2;  // PNG_COLOR_TYPE_*
  int bitDepth = 8;
  bool interlace = false;
  Bytes rows;  // packed as the colour type and depth need, rows top first
  std::vector<std::array<std::uint8_t, 3>> palette;
  Bytes transparency;  // tRNS alphas for a palette
};
Bytes EncodePng(const PngPicture& picture);
// Signature, IHDR claiming width × height RGB pixels, and the first bytes of
// the pixel data.
Bytes PngWithoutPixels(int width, int height);

struct GifPicture {
  int screenWidth = 0, screenHeight = 0;
  int left = 0, top = 0, width = 0, height = 0;
  bool interlace = false;
  std::vector<std::array<std::uint8_t, 3>> palette;  // global; 2, 4, ... 256 entries
  int transparent = -1;
  Bytes indices;  // width × height, rows top first
};
Bytes EncodeGif(const GifPicture& picture);

// A lossless 3 × 2 WebP made with libwebp's encoder from the pixels
// (straight alpha) in kWebpPixels.
extern const Bytes kWebp3x2;
extern const std::array<Pixel, 6> kWebpPixels;

// Reads the size from a JPEG's SOF header.
ImageConfig JpegSize(const Bytes& jpeg);

}  // namespace bv::imaging::testing
