#include "imaging/tga.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "imaging/errors.h"

namespace bv::imaging {

namespace {

constexpr int kHeaderSize = 18;
constexpr std::uint8_t kTopFirstBit = 0x20;
constexpr std::uint8_t kRunBit = 0x80;

int le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

// n raw pixel values from the stream into dst as RGBA, converted straight
// from its buffer.
Error readRaw(BufferedReader& in, int bpp, std::uint8_t* dst, long long n) {
  while (n > 0) {
    Result<std::span<const std::uint8_t>> have = in.Peek();
    if (!have) return have.error();
    if (have->empty()) return errEndOfInput;  // ends between two values
    long long whole = std::min<long long>(static_cast<long long>(have->size()) / bpp, n);
    const std::uint8_t* src = have->data();
    std::uint8_t px[4];
    if (whole == 0) {
      // A value split across two fills of the buffer.
      if (Error err = ReadFull(in, std::span(px, bpp))) return err;
      src = px;
      whole = 1;
    } else {
      in.Consume(static_cast<std::size_t>(whole) * bpp);
    }
    for (long long i = 0; i < whole; ++i, src += bpp, dst += 4) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      dst[3] = 255;
    }
    n -= whole;
  }
  return Error();
}

// The pixel data after the header and ID field, one file row at a time (the
// file's order, whichever way up the picture is stored). Run-length packets
// are counted in pixels and may go on from one row into the next, so a
// packet's remainder is carried over.
class FileRows {
 public:
  FileRows(BufferedReader& in, const TGAHeader& h)
      : in_(in),
        width_(h.width),
        total_(static_cast<long long>(h.width) * h.height),
        bpp_(h.depth / 8),
        rle_(h.imageType == 10) {}

  Error Read(std::uint8_t* out) {
    if (!rle_) {
      if (Error err = readRaw(in_, bpp_, out, width_)) return err;
      k_ += width_;
      return Error();
    }
    int x = 0;
    while (x < width_) {
      if (runLeft_ == 0 && rawLeft_ == 0) {
        if (Error err = readPacket()) return err;
      }
      long long n = std::min<long long>(runLeft_ + rawLeft_, width_ - x);
      std::uint8_t* dst = out + static_cast<std::size_t>(x) * 4;
      if (runLeft_ > 0) {
        for (long long i = 0; i < n; ++i, dst += 4) std::memcpy(dst, run_, 4);
        runLeft_ -= n;
      } else {
        if (Error err = readRaw(in_, bpp_, dst, n)) return err;
        rawLeft_ -= n;
      }
      x += static_cast<int>(n);
      k_ += n;
    }
    return Error();
  }

 private:
  Error readPacket() {
    std::uint8_t packet;
    if (const std::uint8_t* p = in_.TakeBuffered(1)) {
      packet = *p;
    } else if (Error err = ReadFull(in_, std::span(&packet, 1))) {
      return err;
    }
    long long len = (packet & 0x7f) + 1;
    if (k_ + len > total_) return errUnsupportedTGA;
    if ((packet & kRunBit) == 0) {
      rawLeft_ = len;
      return Error();
    }
    std::uint8_t scratch[4];
    const std::uint8_t* px = in_.TakeBuffered(bpp_);
    if (px == nullptr) {
      if (Error err = ReadFull(in_, std::span(scratch, bpp_))) return err;
      px = scratch;
    }
    run_[0] = px[2];
    run_[1] = px[1];
    run_[2] = px[0];
    run_[3] = 255;
    runLeft_ = len;
    return Error();
  }

  BufferedReader& in_;
  int width_;
  long long total_;
  int bpp_;
  bool rle_;
  long long k_ = 0;  // pixels read so far
  long long runLeft_ = 0, rawLeft_ = 0;
  std::uint8_t run_[4] = {};
};

// A given reader when it is buffered enough, else nullptr.
BufferedReader* buffered(Reader& r) {
  auto* in = dynamic_cast<BufferedReader*>(&r);
  return in != nullptr && in->size() >= BufferedReader::kDefaultSize ? in : nullptr;
}

// The header and the ID field, with the pixel limit checked in between.
Error readPrelude(Reader& in, TGAHeader& h) {
  if (Error err = readTGAHeader(in, h)) return err;
  if (OverPixelLimit(h.width, h.height)) return errTooLarge;
  return Skip(in, h.idLength);
}

// The pixels after the prelude into a new picture, either row order.
Result<RGBAImage> decodePixels(BufferedReader& in, const TGAHeader& h) {
  Result<RGBAImage> img = RGBAImage::New(h.width, h.height);
  if (!img) return img;
  FileRows rows(in, h);
  const bool topFirst = (h.descriptor & kTopFirstBit) != 0;
  for (int r = 0; r < h.height; ++r) {
    if (Error err = rows.Read(img->row(topFirst ? r : h.height - 1 - r))) return Fail(err);
  }
  return img;
}

// A picture stored top row first is decoded as its rows are asked for; one
// stored bottom row first has its top row last, so it is decoded whole.
class TgaRows final : public RowSource {
 public:
  explicit TgaRows(Reader& r) : in_(buffered(r) ? *buffered(r) : own_.emplace(r)) {}

  Error Open() {
    if (Error err = readPrelude(in_, header_)) return err;
    if ((header_.descriptor & kTopFirstBit) != 0) {
      rows_.emplace(in_, header_);
      return Error();
    }
    Result<RGBAImage> img = decodePixels(in_, header_);
    if (!img) return img.error();
    whole_.emplace(std::move(*img));
    return Error();
  }

  int width() const override { return header_.width; }
  int height() const override { return header_.height; }
  Error ReadRow(std::uint8_t* out) override {
    if (whole_) return whole_->ReadRow(out);
    if (next_ >= header_.height) return Error::New("tga: no rows left");
    ++next_;
    return rows_->Read(out);
  }

 private:
  std::optional<BufferedReader> own_;
  BufferedReader& in_;
  TGAHeader header_;
  std::optional<FileRows> rows_;
  std::optional<PictureRows> whole_;
  int next_ = 0;
};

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
  BufferedReader* in = buffered(r);
  if (in == nullptr) in = &own.emplace(r);
  TGAHeader h;
  if (Error err = readPrelude(*in, h)) return Fail(err);
  return decodePixels(*in, h);
}

Result<std::unique_ptr<RowSource>> TGARowSource(Reader& r) {
  auto rows = std::make_unique<TgaRows>(r);
  if (Error err = rows->Open()) return Fail(err);
  return std::unique_ptr<RowSource>(std::move(rows));
}

}  // namespace bv::imaging
