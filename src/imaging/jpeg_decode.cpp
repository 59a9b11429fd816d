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

  // Decodes into img, which has the header's size. cmykRow, when given (for
  // CMYK pictures), holds one row of four-channel samples.
  bool ReadPixels(RGBAImage& img, std::uint8_t* cmykRow) {
    if (setjmp(err_.jump)) return false;
    cinfo_.out_color_space = cmykRow ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo_);
    if (static_cast<int>(cinfo_.output_width) != img.width() ||
        static_cast<int>(cinfo_.output_height) != img.height()) {
      JpegErrorManager::Fail(reinterpret_cast<j_common_ptr>(&cinfo_), "unexpected output size");
    }
    while (cinfo_.output_scanline < cinfo_.output_height) {
      std::uint8_t* out = img.row(static_cast<int>(cinfo_.output_scanline));
      JSAMPROW row = cmykRow ? cmykRow : out;
      jpeg_read_scanlines(&cinfo_, &row, 1);
      if (cmykRow) cmykToRGBA(cmykRow, out, img.width(), cinfo_.saw_Adobe_marker);
    }
    // Up to the end marker, so that a cut-off file is an error; bytes after
    // it are not read.
    jpeg_finish_decompress(&cinfo_);
    return true;
  }

  Error error() const {
    if (src_.err) return src_.err;
    return Error::New(std::string("jpeg: ") + err_.message);
  }

 private:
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
};

}  // namespace

Result<ImageConfig> JpegConfig(Reader& r) {
  JpegDecoder dec(r);
  if (!dec.ReadHeader()) return Fail(dec.error());
  return ImageConfig{dec.width(), dec.height()};
}

Result<RGBAImage> DecodeJpeg(Reader& r) {
  JpegDecoder dec(r);
  if (!dec.ReadHeader()) return Fail(dec.error());
  if (OverPixelLimit(dec.width(), dec.height())) return Fail(errTooLarge);
  Result<RGBAImage> img = RGBAImage::New(dec.width(), dec.height());
  if (!img) return img;
  std::vector<std::uint8_t> cmykRow;
  if (dec.cmyk()) cmykRow.resize(static_cast<std::size_t>(dec.width()) * 4);
  if (!dec.ReadPixels(*img, cmykRow.empty() ? nullptr : cmykRow.data())) return Fail(dec.error());
  return img;
}

}  // namespace bv::imaging
