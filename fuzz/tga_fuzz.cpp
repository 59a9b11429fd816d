// libFuzzer target: DecodeTGA on arbitrary bytes, read in small pieces so that
// values straddle buffer refills. Must never crash, leak or overrun; when it
// succeeds the picture is as large as its header says.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "imaging/tga.h"

namespace {

// Hands out at most 7 bytes per read.
class TrickleReader final : public bv::imaging::Reader {
 public:
  TrickleReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bv::Result<std::size_t> Read(std::span<std::uint8_t> buf) override {
    std::size_t n = std::min({buf.size(), size_ - pos_, std::size_t{7}});
    for (std::size_t i = 0; i < n; ++i) buf[i] = data_[pos_ + i];
    pos_ += n;
    return n;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TrickleReader r(data, size);
  bv::Result<bv::imaging::RGBAImage> img = bv::imaging::DecodeTGA(r);
  if (img && size >= 16) {
    int w = data[12] | (data[13] << 8), h = data[14] | (data[15] << 8);
    if (img->width() != w || img->height() != h) std::abort();
  }
  return 0;
}
