// Protect/Unprotect's contract, run on whichever system builds it. Where a
// key file is used, it lives in a temporary folder.
#include "platform/protect.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace bv {
namespace {

class ProtectTest : public ::testing::Test {
 protected:
  // The "keys" folder is not made here, so where a key file is used the first Protect has to make
  // the folder as well.
  void SetUp() override { SetProtectKeyFileForTesting(tmp_.path() / "keys" / "token.key"); }
  void TearDown() override { SetProtectKeyFileForTesting({}); }

  testing::TempDir tmp_;
};

TEST_F(ProtectTest, RoundTrip) {
  // The second value needs its length of 9 spelled out: without it the string would end at the
  // NUL, after "bin".
  const std::string values[] = {
      "device-token-0123456789abcdef",
      std::string("bin\0ary\xff\x80", 9),
      std::string(10000, 'z'),
  };
  for (const std::string& value : values) {
    Result<std::string> sealed = Protect(value);
    ASSERT_TRUE(sealed.has_value()) << sealed.error().message();
    EXPECT_EQ(sealed->find(value), std::string::npos) << "clear text inside";
    Result<std::string> opened = Unprotect(*sealed);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    EXPECT_EQ(*opened, value);
  }
}

// Equal input must not give equal output, or stored values could be compared without being opened.
TEST_F(ProtectTest, SameDataProtectsDifferentlyEachTime) {
  Result<std::string> a = Protect("device-token");
  Result<std::string> b = Protect("device-token");
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_NE(*a, *b);
}

// Empty input counts as nothing stored and opens to an empty string, unlike the cut data in the
// next test, which is an error.
TEST_F(ProtectTest, EmptyInputUnprotectsToEmpty) {
  Result<std::string> opened = Unprotect("");
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(*opened, "");
}

TEST_F(ProtectTest, ChangedOrCutDataIsAnError) {
  Result<std::string> sealed = Protect("device-token-0123456789abcdef");
  ASSERT_TRUE(sealed.has_value()) << sealed.error().message();
  const std::string& s = *sealed;
  // The header's first byte and the sealed content at the end; some systems
  // leave other header fields unchecked.
  ASSERT_GT(s.size(), 40u);
  // The size check above keeps s.size() - 40 from wrapping below zero and makes it at least 1, so
  // it never repeats byte 0.
  for (size_t pos : {size_t{0}, s.size() - 40, s.size() - 20, s.size() - 1}) {
    std::string changed = s;
    // Flipping one bit guarantees that the byte differs, whatever its value was.
    changed[pos] = static_cast<char>(changed[pos] ^ 0x01);
    EXPECT_FALSE(Unprotect(changed).has_value()) << "byte " << pos << " changed";
  }
  EXPECT_FALSE(Unprotect(s.substr(0, s.size() - 1)).has_value());
  EXPECT_FALSE(Unprotect(s.substr(0, 5)).has_value());
  EXPECT_FALSE(Unprotect("not protected data at all").has_value());
}

}  // namespace
}  // namespace bv
