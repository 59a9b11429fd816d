// A reader of the protocol-buffers wire format for bytes from a player's disk:
// every varint is at most ten bytes and must fit in 64 bits, every length is
// checked against what is left, groups are skipped with their nesting bounded,
// and messages read inside messages are bounded in depth. Damage stops the
// reader for good; nothing is allocated and nothing throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace bv {

enum class WireType : uint8_t {
  kVarint = 0,
  kFixed64 = 1,
  kBytes = 2,  // length-delimited: text, bytes or a message
  kGroupStart = 3,
  kGroupEnd = 4,
  kFixed32 = 5,
};

struct WireField {
  uint32_t number = 0;
  WireType type = WireType::kVarint;
  uint64_t value = 0;      // kVarint, kFixed64 and kFixed32
  std::string_view bytes;  // kBytes: a view into the reader's input
};

// Reads one varint from the front of `in` and drops it from there; nothing
// (and `in` as it was) when it runs past the end, is longer than ten bytes or
// does not fit in 64 bits.
std::optional<uint64_t> ReadVarint(std::string_view& in);

class WireReader {
 public:
  // Messages nested deeper than this, and groups nested deeper than this
  // inside one field, are damage.
  static constexpr int kMaxDepth = 32;

  explicit WireReader(std::string_view message) : WireReader(message, 0) {}

  // The next field; groups (a format older than length-delimited messages)
  // are skipped whole. Nothing at the end of the message, and nothing from
  // then on once the bytes turned out damaged.
  std::optional<WireField> Next();

  // A reader of a kBytes field's bytes as a message inside this one: damaged
  // from the start when that is nested deeper than kMaxDepth.
  WireReader Nested(std::string_view bytes) const;

  // Whether the bytes read so far were damaged: a truncated or overlong
  // varint, a length past the end, field number 0 or too large, a wire type
  // that does not exist, a group without its end, or nesting too deep.
  bool Damaged() const { return damaged_; }

 private:
  WireReader(std::string_view message, int depth)
      : rest_(message), depth_(depth), damaged_(depth > kMaxDepth) {}
  std::optional<WireField> fail();

  std::string_view rest_;
  int depth_;
  bool damaged_;
};

}  // namespace bv
