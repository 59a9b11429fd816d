/*
 * Compresses a whole buffer with a single libdeflate call into a string sized beforehand.
 */
#include "service/gzip.h"

#include <libdeflate.h>

namespace bv {

Result<std::string> GzipCompress(std::string_view data) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  if (c == nullptr) return Fail("gzip: cannot allocate the compressor");
  std::string out(libdeflate_gzip_compress_bound(c, data.size()), '\0');
  size_t n = libdeflate_gzip_compress(c, data.data(), data.size(), out.data(), out.size());
  libdeflate_free_compressor(c);
  if (n == 0) return Fail("gzip: the compressed stream does not fit its buffer");
  // The bound is a worst case; n is the real length, so the unused tail goes.
  out.resize(n);
  return out;
}

}  // namespace bv
