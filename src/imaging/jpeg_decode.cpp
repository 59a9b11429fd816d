// JPEG decoding with libjpeg-turbo, reading from a Reader through a source
// manager of our own.
#include <algorithm>
#include <optional>
#include <vector>

#include "imaging/errors.h"
#include "imaging/formats.h"
#include "imaging/jpeg_error.h"

namespace bv::imaging {

namespace {

// A progressive file can hold any number of scans, each a pass over the whole
// picture; far more than any encoder writes is a way to burn time.
constexpr int kMaxScans = 500;

struct Source {
  jpeg_source_mgr pub;
  Reader* in;
  Error err;  // the reader's error, when it ended the decode
  std::uint8_t buf[4096];
};

boolean fillInput(j_decompress_ptr cinfo) {
  auto* src = static_cast<Source*>(cinfo->client_data);
  std::size_t n = 0;
  bool failed = false;
  {
    Result<std::size_t> got = src->in->Read(src->buf);
    if (!got) {
      src->err = got.error();
      failed = true;
    } else if (*got == 0) {
      // A JPEG ends with its EOI marker; running out before is truncation.
      src->err = errUnexpectedEnd;
      failed = true;
    } else {
      n = *got;
    }
  }
  if (failed) JpegErrorManager::Fail(reinterpret_cast<j_common_ptr>(cinfo), "read failed");
  src->pub.next_input_byte = src->buf;
  src->pub.bytes_in_buffer = n;
  return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* src = cinfo->src;
  if (count <= 0) return;
  while (count > static_cast<long>(src->bytes_in_buffer)) {
    count -= static_cast<long>(src->bytes_in_buffer);
    fillInput(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void limitScans(j_common_ptr codec) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(codec);
  if (cinfo->is_decompressor && cinfo->input_scan_number > kMaxScans) {
    JpegErrorManager::Fail(codec, "too many progressive scans");
  }
}

class JpegDecoder {
 public:
  explicit JpegDecoder(Reader& in) {
    err_.Attach(reinterpret_cast<j_common_ptr>(&cinfo_));
    jpeg_create_decompress(&cinfo_);
    src_.in = &in;
    src_.pub.init_source = [](j_decompress_ptr) {};
    src_.pub.fill_input_buffer = fillInput;
    src_.pub.skip_input_data = skipInput;
    src_.pub.resync_to_restart = jpeg_resync_to_restart;
    src_.pub.term_source = [](j_decompress_ptr) {};
    src_.pub.next_input_byte = nullptr;
    src_.pub.bytes_in_buffer = 0;
    cinfo_.src = &src_.pub;
    cinfo_.client_data = &src_;
    progress_.progress_monitor = limitScans;
    cinfo_.progress = &progress_;
  }
  ~JpegDecoder() { jpeg_destroy_decompress(&cinfo_); }
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // The SOF header: size and colour space. Reads no pixel data.
  bool ReadHeader() {
    if (setjmp(err_.jump)) return false;
    jpeg_read_header(&cinfo_, TRUE);
    return true;
  }

  int width() const { return static_cast<int>(cinfo_.image_width); }
  int height() const { return static_cast<int>(cinfo_.image_height); }
  bool cmyk() const {
    return cinfo_.jpeg_color_space == JCS_CMYK || cinfo_.jpeg_color_space == JCS_YCCK;
  }

  // Starts decompression, to RGBA, or to CMYK samples that ReadRow converts.
  bool Start() {
    if (setjmp(err_.jump)) return false;
    cinfo_.out_color_space = cmyk() ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo_);
    if (cinfo_.output_width != cinfo_.image_width || cinfo_.output_height != cinfo_.image_height) {
      JpegErrorManager::Fail(reinterpret_cast<j_common_ptr>(&cinfo_), "unexpected output size");
    }
    return true;
  }

  // The next row into out (width × 4 bytes); cmykRow, for CMYK pictures,
  // holds one row of four-channel samples.
  bool ReadRow(std::uint8_t* out, std::uint8_t* cmykRow) {
    row_ = cmykRow ? cmykRow : out;
    if (!readScanline()) return false;
    if (cmykRow) cmykToRGBA(cmykRow, out, width(), cinfo_.saw_Adobe_marker);
    return true;
  }

  // Up to the end marker, so that a cut-off file is an error; bytes after it
  // are not read.
  bool Finish() {
    if (setjmp(err_.jump)) return false;
    jpeg_finish_decompress(&cinfo_);
    return true;
  }

  Error error() const {
    if (src_.err) return src_.err;
    return Error::New(std::string("jpeg: ") + err_.message);
  }

 private:
  // One scanline into row_ (kept in a member, out of the jump's way).
  bool readScanline() {
    if (setjmp(err_.jump)) return false;
    if (jpeg_read_scanlines(&cinfo_, &row_, 1) != 1) {
      JpegErrorManager::Fail(reinterpret_cast<j_common_ptr>(&cinfo_), "no row decoded");
    }
    return true;
  }

  // Adobe's encoders store CMYK inverted.
  static void cmykToRGBA(const std::uint8_t* in, std::uint8_t* out, int width, bool inverted) {
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
      unsigned c = in[0], m = in[1], y = in[2], k = in[3];
      if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      out[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
      out[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
      out[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
      out[3] = 255;
    }
  }

  jpeg_decompress_struct cinfo_{};
  JpegErrorManager err_{};
  Source src_{};
  jpeg_progress_mgr progress_{};
  JSAMPROW row_ = nullptr;
};

}  // namespace

Result<ImageConfig> JpegConfig(Reader& r) {
  JpegDecoder dec(r);
  if (!dec.ReadHeader()) return Fail(dec.error());
  return ImageConfig{dec.width(), dec.height()};
}

namespace {

class JpegRows final : public RowSource {
 public:
  explicit JpegRows(Reader& r) : dec_(r) {}

  Error Open() {
    if (!dec_.ReadHeader()) return dec_.error();
    if (OverPixelLimit(dec_.width(), dec_.height())) return errTooLarge;
    if (dec_.cmyk()) cmykRow_.resize(static_cast<std::size_t>(dec_.width()) * 4);
    if (!dec_.Start()) return dec_.error();
    return Error();
  }

  int width() const override { return dec_.width(); }
  int height() const override { return dec_.height(); }
  Error ReadRow(std::uint8_t* out) override {
    if (next_ >= dec_.height()) return Error::New("jpeg: no rows left");
    if (!dec_.ReadRow(out, cmykRow_.empty() ? nullptr : cmykRow_.data())) return dec_.error();
    ++next_;
    return Error();
  }
  Error Finish() override { return dec_.Finish() ? Error() : dec_.error(); }

 private:
  JpegDecoder dec_;
  std::vector<std::uint8_t> cmykRow_;
  int next_ = 0;
};

}  // namespace

Result<std::unique_ptr<RowSource>> JpegRowSource(Reader& r) {
  auto rows = std::make_unique<JpegRows>(r);
  if (Error err = rows->Open()) return Fail(err);
  return std::unique_ptr<RowSource>(std::move(rows));
}

Result<RGBAImage> DecodeJpeg(Reader& r) {
  Result<std::unique_ptr<RowSource>> rows = JpegRowSource(r);
  if (!rows) return Fail(rows.error());
  return ReadAllRows(**rows);
}

}  // namespace bv::imaging
