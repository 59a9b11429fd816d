// Byte streams the decoders read from. Read fills up to buf.size() bytes and
// returns how many; 0 (for a non-empty buf) means the end of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "base/error.h"

namespace bv::imaging {

// Nothing at all could be read of a value.
inline const Error errEndOfInput = Error::New("end of input");
// A value was cut off after some of its bytes.
inline const Error errUnexpectedEnd = Error::New("unexpected end of input");

class Reader {
 public:
  virtual ~Reader() = default;
  virtual Result<std::size_t> Read(std::span<std::uint8_t> buf) = 0;
};

class SeekableReader : public Reader {
 public:
  // Positions the reader at the first byte again.
  virtual Error Rewind() = 0;
};

// Reads exactly buf.size() bytes: errEndOfInput when the input ended before
// the first of them, errUnexpectedEnd when it ended after some; the reader's
// own errors unchanged.
Error ReadFull(Reader& r, std::span<std::uint8_t> buf);

// A reader over bytes in memory; the bytes must outlive it.
class BytesReader final : public SeekableReader {
 public:
  explicit BytesReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  Result<std::size_t> Read(std::span<std::uint8_t> buf) override;
  Error Rewind() override;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Reads ahead through a buffer of its own, so that small reads cost a copy
// from memory, and lets the caller look at the buffered bytes in place.
class BufferedReader final : public Reader {
 public:
  static constexpr std::size_t kDefaultSize = 4096;
  explicit BufferedReader(Reader& in, std::size_t size = kDefaultSize);

  std::size_t size() const { return buf_.size(); }
  Result<std::size_t> Read(std::span<std::uint8_t> buf) override;

  // The bytes buffered now, refilled first when none are; empty at the end of
  // the input. Consume(n) then drops the first n of them.
  Result<std::span<const std::uint8_t>> Peek();
  void Consume(std::size_t n) { start_ += n; }
  // The next n bytes, consumed, when they are all buffered already; nullptr
  // otherwise (then nothing is consumed). A fast path for small reads.
  const std::uint8_t* TakeBuffered(std::size_t n) {
    if (end_ - start_ < n) return nullptr;
    const std::uint8_t* p = buf_.data() + start_;
    start_ += n;
    return p;
  }

 private:
  Reader& in_;
  std::vector<std::uint8_t> buf_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

// Skips n bytes of r: errEndOfInput / errUnexpectedEnd like ReadFull.
Error Skip(Reader& r, std::size_t n);

}  // namespace bv::imaging
