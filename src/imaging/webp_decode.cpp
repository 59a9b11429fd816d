// WebP decoding with libwebp's incremental decoder, fed from a Reader, writing
// premultiplied RGBA straight into our picture.
#include <webp/decode.h>

#include <vector>

#include "imaging/errors.h"
#include "imaging/formats.h"

namespace bv::imaging {

namespace {

// Enough for the header of every kind of WebP file (about 30 bytes).
constexpr std::size_t kHeaderBytes = 64;
// The most asked of the reader at once; a Read may give less, and only what arrived is passed on.
constexpr std::size_t kChunk = 64 * 1024;

const char* statusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported feature";
    case VP8_STATUS_SUSPENDED:
      return "suspended";
    case VP8_STATUS_USER_ABORT:
      return "aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "not enough data";
    default:
      return "error";
  }
}

Error webpError(VP8StatusCode status) {
  return Error::New(std::string("webp: ") + statusText(status));
}

// Reads up to kHeaderBytes and parses the header from them.
Result<WebPBitstreamFeatures> readFeatures(Reader& r, std::vector<std::uint8_t>& head) {
  head.resize(kHeaderBytes);
  std::size_t got = 0;
  // A Read may give fewer bytes than asked for, so it is repeated; 0 means the end of the input. A
  // file shorter than 64 bytes is no error here, as libwebp judges what there is.
  while (got < head.size()) {
    Result<std::size_t> n = r.Read(std::span(head).subspan(got));
    if (!n) return Fail(n.error());
    if (*n == 0) break;
    got += *n;
  }
  // Cut to the bytes really read, since DecodeWebp feeds this same buffer to the decoder as the
  // start of the file.
  head.resize(got);
  WebPBitstreamFeatures features;
  VP8StatusCode status = WebPGetFeatures(head.data(), head.size(), &features);
  if (status == VP8_STATUS_NOT_ENOUGH_DATA) return Fail(errUnexpectedEnd);
  if (status != VP8_STATUS_OK) return Fail(webpError(status));
  if (features.has_animation) return Fail("webp: animated pictures are not supported");
  return features;
}

// Owns the libwebp decoder, which keeps pointing into config: config must outlive it and stay in
// place. Copying is barred because two owners would delete the same decoder.
class IncrementalDecoder {
 public:
  explicit IncrementalDecoder(WebPDecoderConfig& config) : dec_(WebPIDecode(nullptr, 0, &config)) {}
  ~IncrementalDecoder() {
    if (dec_) WebPIDelete(dec_);
  }
  IncrementalDecoder(const IncrementalDecoder&) = delete;
  IncrementalDecoder& operator=(const IncrementalDecoder&) = delete;
  WebPIDecoder* get() const { return dec_; }

 private:
  WebPIDecoder* dec_;
};

}  // namespace

// Takes up to 64 bytes from r, so r must be rewound before DecodeWebp can read the same picture.
Result<ImageConfig> WebpConfig(Reader& r) {
  std::vector<std::uint8_t> head;
  Result<WebPBitstreamFeatures> f = readFeatures(r, head);
  if (!f) return Fail(f.error());
  return ImageConfig{f->width, f->height};
}

Result<RGBAImage> DecodeWebp(Reader& r) {
  std::vector<std::uint8_t> data;
  Result<WebPBitstreamFeatures> f = readFeatures(r, data);
  if (!f) return Fail(f.error());
  // Checked before the pixel memory is taken.
  if (OverPixelLimit(f->width, f->height)) return Fail(errTooLarge);
  Result<RGBAImage> img = RGBAImage::New(f->width, f->height);
  if (!img) return img;

  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return Fail("webp: library version mismatch");
  config.output.colorspace = MODE_rgbA;  // premultiplied
  // The decoder writes into img's own pixels, so img must stay alive while it runs. The size is in
  // bytes: a stride of 400 and 50 rows give 20,000.
  config.output.is_external_memory = 1;
  config.output.width = img->width();
  config.output.height = img->height();
  config.output.u.RGBA.rgba = img->data();
  config.output.u.RGBA.stride = static_cast<int>(img->stride());
  config.output.u.RGBA.size = img->stride() * static_cast<std::size_t>(img->height());
  IncrementalDecoder dec(config);
  if (!dec.get()) return Fail("webp: out of memory");

  // The header bytes first, then the rest in chunks, until the decoder has
  // the whole picture.
  VP8StatusCode status = WebPIAppend(dec.get(), data.data(), data.size());
  // WebPIAppend has copied the header bytes, so their buffer can be reused for the chunks.
  data.resize(kChunk);
  // Suspended means that more input is wanted; success and real errors both end the loop.
  while (status == VP8_STATUS_SUSPENDED) {
    Result<std::size_t> n = r.Read(data);
    if (!n) return Fail(n.error());
    // The input ended while the decoder still wanted data, so the file is cut off.
    if (*n == 0) return Fail(errUnexpectedEnd);
    status = WebPIAppend(dec.get(), data.data(), *n);
  }
  if (status != VP8_STATUS_OK) return Fail(webpError(status));
  return img;
}

}  // namespace bv::imaging
