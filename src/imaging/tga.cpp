#include "imaging/tga.h"

#include <algorithm>
#include <optional>

#include "imaging/errors.h"

namespace bv::imaging {

namespace {

constexpr int kHeaderSize = 18;
constexpr std::uint8_t kTopFirstBit = 0x20;
constexpr std::uint8_t kRunBit = 0x80;

int le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

// Places pixel values, given in file order (pixel index k counts along the
// file's rows), into the picture.
class PixelPlacer {
 public:
  PixelPlacer(RGBAImage& img, const TGAHeader& h)
      : img_(img),
        width_(h.width),
        height_(h.height),
        bpp_(h.depth / 8),
        topFirst_((h.descriptor & kTopFirstBit) != 0) {}

  // n consecutive values from src at indices k, k+1, ...
  void Raw(long long k, long long n, const std::uint8_t* src) {
    while (n > 0) {
      std::uint8_t* dst;
      long long count = span(k, n, dst);
      for (long long i = 0; i < count; ++i, src += bpp_, dst += 4) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        dst[3] = 255;
      }
      k += count;
      n -= count;
    }
  }

  // One value repeated at indices k to k+n-1.
  void Run(long long k, long long n, const std::uint8_t* px) {
    const std::uint8_t rgba[4] = {px[2], px[1], px[0], 255};
    while (n > 0) {
      std::uint8_t* dst;
      long long count = span(k, n, dst);
      for (long long i = 0; i < count; ++i, dst += 4) std::memcpy(dst, rgba, 4);
      k += count;
      n -= count;
    }
  }

  int bpp() const { return bpp_; }

 private:
  // Where index k lands, and how many of n values fit before the row ends.
  long long span(long long k, long long n, std::uint8_t*& dst) {
    long long x = k % width_, r = k / width_;
    int y = topFirst_ ? static_cast<int>(r) : height_ - 1 - static_cast<int>(r);
    dst = img_.row(y) + x * 4;
    return std::min(n, width_ - x);
  }

  RGBAImage& img_;
  long long width_;
  int height_;
  int bpp_;
  bool topFirst_;
};

// n raw pixel values from the stream, converted straight from its buffer.
Error readRaw(BufferedReader& in, PixelPlacer& out, long long k, long long n) {
  const int bpp = out.bpp();
  while (n > 0) {
    Result<std::span<const std::uint8_t>> have = in.Peek();
    if (!have) return have.error();
    if (have->empty()) return errEndOfInput;  // ends between two values
    long long whole = std::min<long long>(static_cast<long long>(have->size()) / bpp, n);
    if (whole == 0) {
      // A value split across two fills of the buffer.
      std::uint8_t px[4];
      if (Error err = ReadFull(in, std::span(px, bpp))) return err;
      out.Raw(k, 1, px);
      ++k;
      --n;
      continue;
    }
    out.Raw(k, whole, have->data());
    in.Consume(static_cast<std::size_t>(whole) * bpp);
    k += whole;
    n -= whole;
  }
  return Error();
}

Error readRLE(BufferedReader& in, PixelPlacer& out, long long total) {
  const int bpp = out.bpp();
  std::uint8_t scratch[4];
  long long k = 0;
  while (k < total) {
    std::uint8_t packet;
    if (const std::uint8_t* p = in.TakeBuffered(1)) {
      packet = *p;
    } else if (Error err = ReadFull(in, std::span(&packet, 1))) {
      return err;
    }
    long long len = (packet & 0x7f) + 1;
    if (k + len > total) return errUnsupportedTGA;
    if (packet & kRunBit) {
      const std::uint8_t* px = in.TakeBuffered(bpp);
      if (px == nullptr) {
        if (Error err = ReadFull(in, std::span(scratch, bpp))) return err;
        px = scratch;
      }
      out.Run(k, len, px);
    } else if (Error err = readRaw(in, out, k, len)) {
      return err;
    }
    k += len;
  }
  return Error();
}

}  // namespace

Error readTGAHeader(Reader& r, TGAHeader& h) {
  std::uint8_t b[kHeaderSize];
  if (Error err = ReadFull(r, b)) return err;
  h.idLength = b[0];
  h.colorMapType = b[1];
  h.imageType = b[2];
  h.width = le16(b + 12);
  h.height = le16(b + 14);
  h.depth = b[16];
  h.descriptor = b[17];
  bool ok = h.colorMapType == 0 && (h.imageType == 2 || h.imageType == 10) &&
            (h.depth == 24 || h.depth == 32) && h.width != 0 && h.height != 0;
  return ok ? Error() : errUnsupportedTGA;
}

Result<ImageConfig> TGAConfig(Reader& r) {
  TGAHeader h;
  if (Error err = readTGAHeader(r, h)) return Fail(err);
  return ImageConfig{h.width, h.height};
}

Result<RGBAImage> DecodeTGA(Reader& r) {
  std::optional<BufferedReader> own;
  auto* in = dynamic_cast<BufferedReader*>(&r);
  if (in == nullptr || in->size() < BufferedReader::kDefaultSize) in = &own.emplace(r);

  TGAHeader h;
  if (Error err = readTGAHeader(*in, h)) return Fail(err);
  if (OverPixelLimit(h.width, h.height)) return Fail(errTooLarge);
  if (Error err = Skip(*in, h.idLength)) return Fail(err);

  Result<RGBAImage> img = RGBAImage::New(h.width, h.height);
  if (!img) return img;
  PixelPlacer out(*img, h);
  long long total = static_cast<long long>(h.width) * h.height;
  Error err = h.imageType == 2 ? readRaw(*in, out, 0, total) : readRLE(*in, out, total);
  if (err) return Fail(err);
  return img;
}

}  // namespace bv::imaging
