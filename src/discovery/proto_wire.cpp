#include "discovery/proto_wire.h"

#include <array>

namespace bv {
namespace {

constexpr uint32_t kMaxFieldNumber = (1u << 29) - 1;

struct Tag {
  uint32_t number;
  uint8_t type;
};

std::optional<Tag> readTag(std::string_view& in) {
  std::string_view start = in;
  std::optional<uint64_t> tag = ReadVarint(in);
  if (!tag || (*tag >> 3) == 0 || (*tag >> 3) > kMaxFieldNumber) {
    in = start;
    return std::nullopt;
  }
  return Tag{static_cast<uint32_t>(*tag >> 3), static_cast<uint8_t>(*tag & 7)};
}

uint64_t littleEndian(std::string_view bytes) {
  uint64_t v = 0;
  for (size_t i = bytes.size(); i-- > 0;) v = v << 8 | static_cast<unsigned char>(bytes[i]);
  return v;
}

// Reads the value of a field of a type other than the group markers into
// `field`; false when it runs past the end or the type does not exist.
bool readValue(uint8_t type, std::string_view& in, WireField& field) {
  switch (type) {
    case 0: {
      std::optional<uint64_t> v = ReadVarint(in);
      if (!v) return false;
      field.value = *v;
      return true;
    }
    case 1:
    case 5: {
      size_t n = type == 1 ? 8 : 4;
      if (in.size() < n) return false;
      field.value = littleEndian(in.substr(0, n));
      in.remove_prefix(n);
      return true;
    }
    case 2: {
      std::string_view start = in;
      std::optional<uint64_t> length = ReadVarint(in);
      if (!length || *length > in.size()) {
        in = start;
        return false;
      }
      field.bytes = in.substr(0, static_cast<size_t>(*length));
      in.remove_prefix(static_cast<size_t>(*length));
      return true;
    }
    default:
      return false;
  }
}

// Skips the rest of a group whose start marker for `number` was just read,
// up to and including its end marker. Groups inside it are skipped too, at
// most WireReader::kMaxDepth open at once; no recursion.
bool skipGroup(uint32_t number, std::string_view& in) {
  std::array<uint32_t, WireReader::kMaxDepth> open;
  size_t depth = 0;
  open[depth++] = number;
  while (depth > 0) {
    std::optional<Tag> tag = readTag(in);
    if (!tag) return false;
    if (tag->type == static_cast<uint8_t>(WireType::kGroupStart)) {
      if (depth == open.size()) return false;
      open[depth++] = tag->number;
    } else if (tag->type == static_cast<uint8_t>(WireType::kGroupEnd)) {
      if (open[--depth] != tag->number) return false;
    } else {
      WireField ignored;
      if (!readValue(tag->type, in, ignored)) return false;
    }
  }
  return true;
}

}  // namespace

std::optional<uint64_t> ReadVarint(std::string_view& in) {
  uint64_t value = 0;
  for (size_t i = 0; i < 10 && i < in.size(); ++i) {
    uint64_t byte = static_cast<unsigned char>(in[i]);
    // The tenth byte holds the 64th bit alone.
    if (i == 9 && byte > 1) return std::nullopt;
    value |= (byte & 0x7f) << (7 * i);
    if ((byte & 0x80) == 0) {
      in.remove_prefix(i + 1);
      return value;
    }
  }
  return std::nullopt;
}

std::optional<WireField> WireReader::fail() {
  damaged_ = true;
  rest_ = {};
  return std::nullopt;
}

std::optional<WireField> WireReader::Next() {
  while (!damaged_ && !rest_.empty()) {
    std::optional<Tag> tag = readTag(rest_);
    if (!tag) return fail();
    if (tag->type == static_cast<uint8_t>(WireType::kGroupStart)) {
      if (!skipGroup(tag->number, rest_)) return fail();
      continue;
    }
    WireField field;
    field.number = tag->number;
    field.type = static_cast<WireType>(tag->type);
    // An end marker here closes no group of ours.
    if (tag->type == static_cast<uint8_t>(WireType::kGroupEnd) ||
        !readValue(tag->type, rest_, field)) {
      return fail();
    }
    return field;
  }
  return std::nullopt;
}

WireReader WireReader::Nested(std::string_view bytes) const {
  return WireReader(bytes, depth_ + 1);
}

}  // namespace bv
