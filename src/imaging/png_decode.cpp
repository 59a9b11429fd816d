// PNG decoding with libpng, reading from a Reader. libpng reports errors by
// longjmp to png_jmpbuf; functions that call setjmp keep only trivially
// destructible locals after it.
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "imaging/errors.h"
#include "imaging/formats.h"

namespace bv::imaging {

namespace {

class PngDecoder {
 public:
  explicit PngDecoder(Reader& in) : in_(in) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
    if (info_ != nullptr) {
      png_set_read_fn(png_, this, onRead);
      // The pixel limit is ours to apply, to the product of the sides.
      png_set_user_limits(png_, 0x7fffffff, 0x7fffffff);
    }
  }
  ~PngDecoder() { png_destroy_read_struct(&png_, &info_, nullptr); }
  PngDecoder(const PngDecoder&) = delete;
  PngDecoder& operator=(const PngDecoder&) = delete;

  // Reads the signature and the chunks before the pixel data.
  bool ReadHeader() {
    if (info_ == nullptr) {
      std::strcpy(message_, "out of memory");
      return false;
    }
    if (setjmp(png_jmpbuf(png_))) return false;
    png_read_info(png_, info_);
    return true;
  }

  int width() const { return static_cast<int>(png_get_image_width(png_, info_)); }
  int height() const { return static_cast<int>(png_get_image_height(png_, info_)); }

  bool interlaced() const { return png_get_interlace_type(png_, info_) != PNG_INTERLACE_NONE; }

  // Sets up decoding to 8-bit RGBA with straight alpha, whose rows must be
  // stride bytes long; hasAlpha tells whether any pixel can be transparent.
  bool Start(std::size_t stride, bool& hasAlpha) {
    if (setjmp(png_jmpbuf(png_))) return false;
    int colorType = png_get_color_type(png_, info_);
    hasAlpha =
        (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png_, info_, PNG_INFO_tRNS) != 0;
    png_set_expand(png_);  // palette and low-bit grey to 8 bits, tRNS to alpha
    png_set_strip_16(png_);
    png_set_gray_to_rgb(png_);
    if (!hasAlpha) png_set_filler(png_, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    if (png_get_rowbytes(png_, info_) != stride) png_error(png_, "unexpected row size");
    return true;
  }

  // The next row of a picture that is not interlaced.
  bool ReadRow(std::uint8_t* out) {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_read_row(png_, out, nullptr);
    return true;
  }

  // The whole picture at once (needed for interlaced ones): rows holds one
  // pointer per row of img.
  bool ReadImage(RGBAImage& img, png_bytep* rows) {
    if (setjmp(png_jmpbuf(png_))) return false;
    for (int y = 0; y < img.height(); ++y) rows[y] = img.row(y);
    png_read_image(png_, rows);
    return true;
  }

  // Up to IEND, so that a cut-off file is an error.
  bool Finish() {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_read_end(png_, nullptr);
    return true;
  }

  Error error() const {
    if (readErr_) return readErr_;
    return Error::New(std::string("png: ") + message_);
  }

 private:
  static void onError(png_structp png, png_const_charp text) {
    auto* self = static_cast<PngDecoder*>(png_get_error_ptr(png));
    std::strncpy(self->message_, text, sizeof self->message_ - 1);
    self->message_[sizeof self->message_ - 1] = '\0';
    png_longjmp(png, 1);
  }
  static void onWarning(png_structp, png_const_charp) {}

  static void onRead(png_structp png, png_bytep data, png_size_t length) {
    auto* self = static_cast<PngDecoder*>(png_get_io_ptr(png));
    bool failed = false;
    {
      Error err = ReadFull(self->in_, std::span(data, length));
      if (err) {
        // libpng asks only for bytes that must be there.
        self->readErr_ = Is(err, errEndOfInput) ? errUnexpectedEnd : err;
        failed = true;
      }
    }
    if (failed) png_error(png, "read failed");
  }

  Reader& in_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  Error readErr_;
  char message_[256] = {};
};

}  // namespace

// The signature and the IHDR chunk, which must come first, and nothing more
// (libpng's own header read goes on to the first pixel data).
Result<ImageConfig> PngConfig(Reader& r) {
  std::uint8_t b[8 + 8 + 13 + 4];
  if (Error err = ReadFull(r, b)) {
    return Fail(Is(err, errEndOfInput) ? errUnexpectedEnd : err);
  }
  if (std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) != 0) return Fail("png: not a PNG file");
  auto be32 = [](const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
  };
  if (be32(b + 8) != 13 || std::memcmp(b + 12, "IHDR", 4) != 0) {
    return Fail("png: IHDR chunk missing");
  }
  if (be32(b + 29) != crc32(crc32(0, nullptr, 0), b + 12, 4 + 13))
    return Fail("png: IHDR: CRC error");
  std::uint32_t width = be32(b + 16), height = be32(b + 20);
  if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff) {
    return Fail("png: IHDR: invalid size");
  }
  return ImageConfig{static_cast<int>(width), static_cast<int>(height)};
}

namespace {

class PngRows final : public RowSource {
 public:
  explicit PngRows(Reader& r) : dec_(r) {}

  PngDecoder& decoder() { return dec_; }
  int width() const override { return dec_.width(); }
  int height() const override { return dec_.height(); }
  void SetAlpha(bool hasAlpha) { hasAlpha_ = hasAlpha; }
  Error ReadRow(std::uint8_t* out) override {
    if (next_ >= dec_.height()) return Error::New("png: no rows left");
    if (!dec_.ReadRow(out)) return dec_.error();
    ++next_;
    if (hasAlpha_) PremultiplyRow(out, dec_.width());
    return Error();
  }
  Error Finish() override { return dec_.Finish() ? Error() : dec_.error(); }

 private:
  PngDecoder dec_;
  bool hasAlpha_ = false;
  int next_ = 0;
};

}  // namespace

Result<std::unique_ptr<RowSource>> PngRowSource(Reader& r) {
  auto rows = std::make_unique<PngRows>(r);
  PngDecoder& dec = rows->decoder();
  if (!dec.ReadHeader()) return Fail(dec.error());
  if (OverPixelLimit(dec.width(), dec.height())) return Fail(errTooLarge);
  bool hasAlpha = false;
  if (!dec.interlaced()) {
    if (!dec.Start(static_cast<std::size_t>(dec.width()) * 4, hasAlpha)) return Fail(dec.error());
    rows->SetAlpha(hasAlpha);
    return std::unique_ptr<RowSource>(std::move(rows));
  }
  // Each pass of an interlaced picture touches every row: decode it whole.
  Result<RGBAImage> img = RGBAImage::New(dec.width(), dec.height());
  if (!img) return Fail(img.error());
  std::vector<png_bytep> pointers(static_cast<std::size_t>(dec.height()));
  if (!dec.Start(img->stride(), hasAlpha) || !dec.ReadImage(*img, pointers.data()) ||
      !dec.Finish()) {
    return Fail(dec.error());
  }
  if (hasAlpha) PremultiplyAlpha(*img);
  return std::unique_ptr<RowSource>(std::make_unique<PictureRows>(std::move(*img)));
}

Result<RGBAImage> DecodePng(Reader& r) {
  Result<std::unique_ptr<RowSource>> rows = PngRowSource(r);
  if (!rows) return Fail(rows.error());
  return ReadAllRows(**rows);
}

}  // namespace bv::imaging
