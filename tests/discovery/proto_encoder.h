// A small protocol-buffers wire-format writer for the tests, and product
// databases laid out as the game launcher writes them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace bv::testing {

inline std::string Varint(uint64_t v) {
  std::string out;
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
  return out;
}

inline std::string Tag(uint32_t number, int wire_type) {
  return Varint(uint64_t{number} << 3 | static_cast<uint64_t>(wire_type));
}

inline std::string VarintField(uint32_t number, uint64_t v) { return Tag(number, 0) + Varint(v); }

inline std::string BytesField(uint32_t number, std::string_view bytes) {
  return Tag(number, 2) + Varint(bytes.size()) + std::string(bytes);
}

inline std::string Fixed32Field(uint32_t number, uint32_t v) {
  std::string out = Tag(number, 5);
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i) & 0xff);
  return out;
}

inline std::string Fixed64Field(uint32_t number, uint64_t v) {
  std::string out = Tag(number, 1);
  for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i) & 0xff);
  return out;
}

inline std::string Group(uint32_t number, std::string_view inside) {
  return Tag(number, 3) + std::string(inside) + Tag(number, 4);
}

// One product entry: uid, product code, settings (the install path among the
// launcher's other settings), cached state (installed, playable, version),
// family; the fields in the launcher's order.
inline std::string Product(std::string_view uid, std::string_view code, std::string_view family,
                           std::string_view install_path) {
  std::string settings = BytesField(1, install_path) + BytesField(2, "EU") + VarintField(3, 1) +
                         VarintField(4, 1) +
                         BytesField(5, BytesField(1, "enUS") + VarintField(2, 3)) +
                         BytesField(6, "enUS") + BytesField(7, "enUS");
  std::string base_state =
      VarintField(1, 1) + VarintField(2, 1) + VarintField(3, 1) + BytesField(7, "11.0.7.58238");
  std::string state = BytesField(1, base_state) + BytesField(2, VarintField(1, 0));
  return BytesField(1, uid) + BytesField(2, code) + BytesField(3, settings) + BytesField(4, state) +
         BytesField(6, family);
}

// A database: each entry as field 1, then the launcher's other top-level
// records (active installs and processes, configuration, priority layers).
inline std::string ProductDb(std::initializer_list<std::string> entries) {
  std::string db;
  for (const std::string& e : entries) db += BytesField(1, e);
  db += BytesField(2, BytesField(1, "wow") + VarintField(2, 3));
  db += BytesField(4, BytesField(1, "agent") + BytesField(2, "https://example.invalid/config"));
  db += BytesField(5, VarintField(1, 2) + VarintField(2, 1));
  return db;
}

}  // namespace bv::testing
