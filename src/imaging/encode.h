// JPEG encoding, of a whole picture or row by row.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/image.h"

namespace bv::imaging {

// A baseline JPEG of the picture at the given quality (1 to 100), 4:2:0
// chroma, alpha dropped (colours are premultiplied, so transparency shows
// as black). Fails as "encode jpeg: <the encoder's message>".
Result<std::vector<std::uint8_t>> encode(const RGBAImage& picture, int quality);

// The same JPEG as encode, fed one RGBA row at a time, top first: Start, then
// exactly height WriteRow calls, then Finish. Every error is "encode jpeg:
// <the encoder's message>"; after one, the writer takes nothing more. Not
// shared between threads.
class JpegWriter {
 public:
  JpegWriter();
  ~JpegWriter();
  JpegWriter(const JpegWriter&) = delete;
  JpegWriter& operator=(const JpegWriter&) = delete;

  Error Start(int width, int height, int quality);
  // row holds width × 4 bytes; the encoder only reads them.
  Error WriteRow(const std::uint8_t* row);
  Result<std::vector<std::uint8_t>> Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace bv::imaging
