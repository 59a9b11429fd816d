// The reparse data of a directory junction, checked field by field against
// the documented REPARSE_DATA_BUFFER layout (junctions cannot be made under
// Wine, so this is where the buffer is proven).
#include "platform/windows/junction_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace bv {
namespace {

uint16_t U16(const std::vector<unsigned char>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

std::wstring Text(const std::vector<unsigned char>& b, size_t at, size_t bytes) {
  std::wstring out;
  for (size_t i = 0; i < bytes; i += 2) out += static_cast<wchar_t>(U16(b, at + i));
  return out;
}

TEST(JunctionBufferTest, MatchesTheMountPointLayout) {
  const std::wstring target =
      L"C:\\Games\\World of Warcraft\\_retail_\\WTF\\Account\\F\u00e9lix %&\\SavedVariables";
  std::optional<std::vector<unsigned char>> made = JunctionReparseBuffer(target);
  ASSERT_TRUE(made);
  const std::vector<unsigned char>& b = *made;
  const std::wstring substitute = L"\\??\\" + target;

  EXPECT_EQ(U16(b, 0) | uint32_t(U16(b, 2)) << 16, 0xA0000003u);  // IO_REPARSE_TAG_MOUNT_POINT
  EXPECT_EQ(U16(b, 4), b.size() - 8);                             // ReparseDataLength
  EXPECT_EQ(U16(b, 6), 0);                                        // Reserved
  uint16_t sub_off = U16(b, 8), sub_len = U16(b, 10), print_off = U16(b, 12),
           print_len = U16(b, 14);
  EXPECT_EQ(sub_off, 0);
  EXPECT_EQ(sub_len, substitute.size() * 2);  // bytes, without the terminating zero
  EXPECT_EQ(print_off, sub_len + 2);
  EXPECT_EQ(print_len, target.size() * 2);
  const size_t path_buffer = 16;
  EXPECT_EQ(Text(b, path_buffer + sub_off, sub_len), substitute);
  EXPECT_EQ(U16(b, path_buffer + sub_off + sub_len), 0);
  EXPECT_EQ(Text(b, path_buffer + print_off, print_len), target);
  EXPECT_EQ(U16(b, path_buffer + print_off + print_len), 0);
  EXPECT_EQ(b.size(), path_buffer + print_off + print_len + 2u);
}

// 16 header bytes, "\\??\\" + n characters, n characters and two zeros, two
// bytes each: n = 4089 fills the largest buffer exactly. Longer targets, up
// to the longest path the system takes, must not wrap a 16-bit length.
TEST(JunctionBufferTest, RefusesWhatDoesNotFit) {
  std::optional<std::vector<unsigned char>> largest =
      JunctionReparseBuffer(L"C:\\" + std::wstring(4086, L'a'));
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->size(), kMaxReparseBuffer);
  EXPECT_EQ(U16(*largest, 14), 4089 * 2);
  for (size_t n : {4090u, 32767u, 40000u}) {
    EXPECT_FALSE(JunctionReparseBuffer(L"C:\\" + std::wstring(n - 3, L'a'))) << n;
  }
}

}  // namespace
}  // namespace bv
