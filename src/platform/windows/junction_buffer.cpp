/*
 * Lays out a junction's reparse data byte by byte, low byte first, in a vector sized beforehand
 * and filled with zeros, so reserved fields and terminators need no writing.
 */
#include "platform/windows/junction_buffer.h"

#include <cstdint>

namespace bv {
namespace {

constexpr uint32_t kMountPointTag = 0xA0000003;  // IO_REPARSE_TAG_MOUNT_POINT

void Put16(std::vector<unsigned char>& out, size_t at, uint16_t v) {
  out[at] = static_cast<unsigned char>(v & 0xff);
  out[at + 1] = static_cast<unsigned char>(v >> 8);
}

}  // namespace

std::optional<std::vector<unsigned char>> JunctionReparseBuffer(const std::wstring& target) {
  std::wstring substitute = L"\\??\\" + target;
  const size_t header = 8, names_header = 8;
  // Sized in full before any length is narrowed to its 16-bit field.
  size_t path_bytes = substitute.size() * 2 + 2 + target.size() * 2 + 2;
  // The path part may take 16384 - 16 = 16368 bytes. It needs 4 bytes per target character plus
  // 12, so 4089 characters still fit, and the casts below lose nothing.
  if (path_bytes > kMaxReparseBuffer - header - names_header) return std::nullopt;
  auto sub_bytes = static_cast<uint16_t>(substitute.size() * 2);
  auto print_bytes = static_cast<uint16_t>(target.size() * 2);
  std::vector<unsigned char> out(header + names_header + path_bytes, 0);
  out[0] = kMountPointTag & 0xff;
  out[1] = (kMountPointTag >> 8) & 0xff;
  out[2] = (kMountPointTag >> 16) & 0xff;
  out[3] = (kMountPointTag >> 24) & 0xff;
  Put16(out, 4, static_cast<uint16_t>(names_header + path_bytes));  // data length
  Put16(out, 8, 0);                                                 // substitute offset
  Put16(out, 10, sub_bytes);
  // Skips the substitute name and its zero. For "C:\G" the names take 16 and 8 bytes, so this
  // offset is 18, the data length 36 and the whole buffer 44.
  Put16(out, 12, static_cast<uint16_t>(sub_bytes + 2));  // print name offset
  Put16(out, 14, print_bytes);
  size_t at = header + names_header;
  for (wchar_t c : substitute) {
    Put16(out, at, static_cast<uint16_t>(c));
    at += 2;
  }
  at += 2;  // terminating zero
  for (wchar_t c : target) {
    Put16(out, at, static_cast<uint16_t>(c));
    at += 2;
  }
  return out;
}

}  // namespace bv
