// The login entry's three requests on this system's real store: the
// registry (of the test prefix, under Wine) or a temporary XDG_CONFIG_HOME.
#include "platform/autostart.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

TEST(AutoStartTest, RoundTrip) {
  testing::TempDir dir;
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().string());
  EXPECT_FALSE(SetAutoStart(false));  // nothing there: counts as removed
  EXPECT_FALSE(AutoStart());
  ASSERT_FALSE(SetAutoStart(true));
  EXPECT_TRUE(AutoStart());
  ASSERT_FALSE(SetAutoStart(true));  // again: replaced, still on
  EXPECT_TRUE(AutoStart());
  ASSERT_FALSE(SetAutoStart(false));
  EXPECT_FALSE(AutoStart());
  EXPECT_FALSE(SetAutoStart(false));
}

}  // namespace
}  // namespace bv
