#include "base/gzip.h"

#include <libdeflate.h>

#include <memory>

namespace bv {
namespace {

// Deflate never expands more than about 1032 to 1; a trailer claiming more
// than this for its stream is damaged, and is refused before allocating.
constexpr uint64_t kMaxRatio = 1032;
constexpr size_t kGzipOverhead = 18;  // header 10, trailer 8

struct FreeDecompressor {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

Result<std::string> GzipCompress(std::string_view data, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  if (c == nullptr) return Fail("gzip: cannot allocate the compressor");
  // The buffer is not cleared first: only the compressed stream's part of
  // it (a fifth, say) is ever written, so fresh pages past it are never
  // touched.
  std::string out;
  size_t n = 0;
  out.resize_and_overwrite(
      libdeflate_gzip_compress_bound(c, data.size()), [&](char* buffer, size_t size) {
        n = libdeflate_gzip_compress(c, data.data(), data.size(), buffer, size);
        return n;
      });
  libdeflate_free_compressor(c);
  if (n == 0) return Fail("gzip: the compressed stream does not fit its buffer");
  return out;
}

Result<std::string> GzipDecompress(std::string_view gz, uint64_t maxBytes) {
  if (gz.size() < kGzipOverhead) return Fail("gzip: the stream is cut short");
  // The trailer's last four bytes: the content's size modulo 2^32.
  const auto* b = reinterpret_cast<const unsigned char*>(gz.data()) + gz.size() - 4;
  const uint64_t claimed =
      uint64_t{b[0]} | uint64_t{b[1]} << 8 | uint64_t{b[2]} << 16 | uint64_t{b[3]} << 24;
  if (claimed > maxBytes) {
    return Fail("gzip: the content (" + std::to_string(claimed) + " bytes) exceeds the limit of " +
                std::to_string(maxBytes));
  }
  if (claimed > (gz.size() - kGzipOverhead) * kMaxRatio + 64) {
    return Fail("gzip: the stream is damaged (its stated size cannot be right)");
  }
  std::unique_ptr<libdeflate_decompressor, FreeDecompressor> d(libdeflate_alloc_decompressor());
  if (!d) return Fail("gzip: cannot allocate the decompressor");
  std::string out(static_cast<size_t>(claimed), '\0');
  size_t in_used = 0, out_len = 0;
  libdeflate_result r = libdeflate_gzip_decompress_ex(d.get(), gz.data(), gz.size(), out.data(),
                                                      out.size(), &in_used, &out_len);
  // A content whose real size is the stated one plus a multiple of 4 GiB does
  // not fit: it is over any limit this function is given in practice.
  if (r == LIBDEFLATE_INSUFFICIENT_SPACE) return Fail("gzip: the content exceeds the limit");
  if (r != LIBDEFLATE_SUCCESS) return Fail("gzip: the stream is damaged");
  if (in_used != gz.size()) return Fail("gzip: unexpected data after the stream");
  if (out_len != out.size()) return Fail("gzip: the stream is damaged (size mismatch)");
  return out;
}

}  // namespace bv
