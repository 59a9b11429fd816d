// libFuzzer target: Shrink on arbitrary bytes, as TGA when the first byte is
// odd (the flag comes from a file name, which the fuzzer does not have) and
// through the JPEG, PNG, GIF and WebP decoders otherwise. Must never crash,
// leak or overrun, whatever the decoders make of the data.
#include <cstdint>
#include <cstdlib>

#include "imaging/shrink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  bool tga = data[0] & 1;
  bv::imaging::BytesReader r(std::span(data + 1, size - 1));
  bv::Result<std::vector<std::uint8_t>> jpeg = bv::imaging::Shrink(r, tga);
  if (jpeg && jpeg->size() < 4) std::abort();  // a JPEG has at least SOI and EOI
  return 0;
}
