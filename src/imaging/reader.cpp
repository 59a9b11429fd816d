/*
 * Delivers bytes from memory or through a read-ahead buffer, and builds exact-length reads and
 * skips on top. ReadFull and Skip loop because one Read may return fewer bytes than asked.
 * BufferedReader's Read goes through Peek and Consume, which share the window start_ to end_.
 */
#include "imaging/reader.h"

#include <algorithm>

namespace bv::imaging {

Error ReadFull(Reader& r, std::span<std::uint8_t> buf) {
  std::size_t got = 0;
  while (got < buf.size()) {
    Result<std::size_t> n = r.Read(buf.subspan(got));
    if (!n) return n.error();
    if (*n == 0) return got == 0 ? errEndOfInput : errUnexpectedEnd;
    got += *n;
  }
  return Error();
}

Error Skip(Reader& r, std::size_t n) {
  std::uint8_t scratch[256];
  std::size_t done = 0;
  while (done < n) {
    // Skipping 600 bytes asks for 256, 256, then 88 if no read falls short.
    std::size_t want = std::min(n - done, sizeof scratch);
    Result<std::size_t> got = r.Read(std::span(scratch, want));
    if (!got) return got.error();
    if (*got == 0) return done == 0 ? errEndOfInput : errUnexpectedEnd;
    done += *got;
  }
  return Error();
}

Result<std::size_t> BytesReader::Read(std::span<std::uint8_t> buf) {
  // pos_ never passes the size, so the subtraction cannot wrap.
  std::size_t n = std::min(buf.size(), bytes_.size() - pos_);
  if (n > 0) std::memcpy(buf.data(), bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

Error BytesReader::Rewind() {
  pos_ = 0;
  return Error();
}

BufferedReader::BufferedReader(Reader& in, std::size_t size) : in_(in), buf_(size) {}

Result<std::span<const std::uint8_t>> BufferedReader::Peek() {
  if (start_ == end_) {
    Result<std::size_t> n = in_.Read(buf_);
    if (!n) return Fail(n.error());
    // Moved only after a successful read, so after an error the window stays empty and the next
    // Peek reads again.
    start_ = 0;
    end_ = *n;
  }
  return std::span<const std::uint8_t>(buf_.data() + start_, end_ - start_);
}

Result<std::size_t> BufferedReader::Read(std::span<std::uint8_t> buf) {
  if (buf.empty()) return 0;
  // Large reads go straight through once the buffer is drained.
  if (start_ == end_ && buf.size() >= buf_.size()) return in_.Read(buf);
  Result<std::span<const std::uint8_t>> have = Peek();
  if (!have) return Fail(have.error());
  // With 10 bytes buffered, a request for 100 gets 10.
  std::size_t n = std::min(buf.size(), have->size());
  if (n > 0) std::memcpy(buf.data(), have->data(), n);
  Consume(n);
  return n;
}

}  // namespace bv::imaging
