#include "imaging/encode.h"

#include <cstdlib>

#include "imaging/jpeg_error.h"

namespace bv::imaging {

namespace {

class JpegEncoder {
 public:
  JpegEncoder() {
    err_.Attach(reinterpret_cast<j_common_ptr>(&cinfo_));
    jpeg_create_compress(&cinfo_);
  }
  ~JpegEncoder() {
    jpeg_destroy_compress(&cinfo_);
    std::free(out_);
  }
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  bool Compress(const RGBAImage& img, int quality) {
    if (setjmp(err_.jump)) return false;
    jpeg_mem_dest(&cinfo_, &out_, &outSize_);
    cinfo_.image_width = static_cast<JDIMENSION>(img.width());
    cinfo_.image_height = static_cast<JDIMENSION>(img.height());
    cinfo_.input_components = 4;
    cinfo_.in_color_space = JCS_EXT_RGBX;
    jpeg_set_defaults(&cinfo_);
    jpeg_set_quality(&cinfo_, quality, TRUE);
    jpeg_start_compress(&cinfo_, TRUE);
    while (cinfo_.next_scanline < cinfo_.image_height) {
      // libjpeg does not write through the row pointer.
      JSAMPROW row = const_cast<std::uint8_t*>(img.row(static_cast<int>(cinfo_.next_scanline)));
      jpeg_write_scanlines(&cinfo_, &row, 1);
    }
    jpeg_finish_compress(&cinfo_);
    return true;
  }

  std::vector<std::uint8_t> bytes() const {
    return std::vector<std::uint8_t>(out_, out_ + outSize_);
  }
  Error error() const { return Wrap(Error::New(err_.message), "encode jpeg"); }

 private:
  jpeg_compress_struct cinfo_{};
  JpegErrorManager err_{};
  unsigned char* out_ = nullptr;
  unsigned long outSize_ = 0;
};

}  // namespace

Result<std::vector<std::uint8_t>> encode(const RGBAImage& picture, int quality) {
  JpegEncoder enc;
  if (!enc.Compress(picture, quality)) return Fail(enc.error());
  return enc.bytes();
}

}  // namespace bv::imaging
