/*
 * Checks SetEnv, GetEnv and UnsetEnv on the process's own environment; the returned Error is true
 * on failure, so EXPECT_FALSE around a set or unset asserts that it worked.
 */
#include "platform/env.h"

#include <gtest/gtest.h>

namespace bv {
namespace {

TEST(EnvTest, SetGetUnset) {
  const char* name = "BV_PLATFORM_TEST_VARIABLE";
  ASSERT_FALSE(SetEnv(name, "C:\\Users\\Félix\\AppData"));
  EXPECT_EQ(GetEnv(name), "C:\\Users\\Félix\\AppData");

  ASSERT_FALSE(SetEnv(name, ""));
  std::optional<std::string> empty = GetEnv(name);
  ASSERT_TRUE(empty.has_value());  // set, to empty text
  EXPECT_EQ(*empty, "");

  ASSERT_FALSE(UnsetEnv(name));
  EXPECT_FALSE(GetEnv(name).has_value());
  EXPECT_FALSE(UnsetEnv(name));  // already gone is fine
}

TEST(EnvTest, LongValue) {
  const char* name = "BV_PLATFORM_TEST_LONG";
  std::string value(5000, 'v');
  ASSERT_FALSE(SetEnv(name, value));
  EXPECT_EQ(GetEnv(name), value);
  ASSERT_FALSE(UnsetEnv(name));
}

// The environment stores name=value text, so an empty name or one holding '=' could not be told
// apart; reading finds nothing, setting fails.
TEST(EnvTest, BadNames) {
  EXPECT_FALSE(GetEnv("").has_value());
  EXPECT_FALSE(GetEnv("A=B").has_value());
  EXPECT_TRUE(SetEnv("", "x"));
  EXPECT_TRUE(SetEnv("A=B", "x"));
}

}  // namespace
}  // namespace bv
