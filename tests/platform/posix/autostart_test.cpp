#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/autostart.h"
#include "platform/process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

TEST(XdgAutoStartTest, DesktopEntryStartsThisProgramInTheBackground) {
  testing::TempDir dir;
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().string());
  ASSERT_FALSE(SetAutoStart(true));
  std::ifstream in(dir.path() / "autostart" / "BrisvaneCompanion.desktop");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Result<std::string> exe = ExecutablePath();
  ASSERT_TRUE(exe);
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExec=\"" + *exe + "\" -background\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nIcon=brisvane-companion\n"), std::string::npos) << text;
}

TEST(XdgAutoStartTest, UnwritableFolderIsAnErrorAndNoEntry) {
  testing::TempDir dir;
  // A file where the configuration folder should be.
  std::ofstream(dir.path() / "file") << "x";
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", (dir.path() / "file").string());
  EXPECT_TRUE(SetAutoStart(true));
  EXPECT_FALSE(AutoStart());
  EXPECT_FALSE(SetAutoStart(false));  // nothing to remove
}

TEST(XdgAutoStartTest, WithoutAnyConfigurationFolder) {
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  testing::ScopedEnv home("HOME", std::nullopt);
  EXPECT_FALSE(AutoStart());
  EXPECT_TRUE(SetAutoStart(true));
}

}  // namespace
}  // namespace bv
