/*
 * Writes Config.wtf files with chosen change times into temporary installations and checks which
 * language results. An explicit choice comes first; without one, the textLocale in the most
 * recently changed file decides. The same rule is tested through the tray once useSystem() has
 * connected it, and the language menu is checked as plain data.
 */
#include "app/language.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/tray.h"
#include "base/path_text.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

using namespace std::chrono_literals;

// An installation whose flavor folder has a WTF/Config.wtf with `text`
// (none when text is null), last changed `age` ago.
Install installWith(const std::filesystem::path& root, const char* flavor, const char* text,
                    std::filesystem::file_time_type::duration age = 0s) {
  Install in{PathToUtf8(root), flavor};
  const std::filesystem::path wtf = root / flavor / "WTF";
  std::filesystem::create_directories(wtf);
  if (text != nullptr) {
    std::ofstream(wtf / "Config.wtf", std::ios::binary) << text;
    // Set after the temporary stream has closed at the end of its statement, because a later write
    // would change the time again.
    std::filesystem::last_write_time(wtf / "Config.wtf",
                                     std::filesystem::file_time_type::clock::now() - age);
  }
  return in;
}

TEST(LanguageForTest, TheMostRecentlyChangedGameSettingWinsUnlessTheChoiceIsMade) {
  testing::TempDir dir;
  const std::vector<Install> installs{
      installWith(dir.path() / "Games" / "WoW", "_retail_",
                  "SET portal \"EU\"\r\nSET textLocale \"deDE\"\r\n", 2h),
      installWith(dir.path() / "Games" / "WoW", "_classic_", "SET textLocale \"frFR\"\r\n", 1h),
      installWith(dir.path() / "Other", "_retail_", nullptr),
      installWith(dir.path() / "Third", "_retail_", "SET audioLocale \"koKR\"\r\n"),
  };
  // Two of the four count: Other has no Config.wtf and Third sets only audioLocale. The result
  // keeps the order of the installations, not of the times.
  std::vector<GameLocale> found = GameLocales(installs);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].locale, "deDE");
  EXPECT_EQ(found[1].locale, "frFR");
  EXPECT_LT(found[0].modTimeNs, found[1].modTimeNs);
  // French was written one hour ago and German two, so French wins. The choice "it" wins next
  // although no game uses Italian.
  EXPECT_EQ(LanguageFor("", installs), Lang::kFr);
  EXPECT_EQ(LanguageFor("it", installs), Lang::kIt);

  // The German one changed last: it decides now.
  installWith(dir.path() / "Games" / "WoW", "_retail_", "SET textLocale \"deDE\"\r\n", 0s);
  EXPECT_EQ(LanguageFor("", installs), Lang::kDe);
}

TEST(LanguageForTest, TheProgramsTrayReadsTheGamesSetting) {
  testing::TempDir dir;
  const std::vector<Install> installs{
      installWith(dir.path() / "WoW", "_retail_", "SET textLocale \"ruRU\"\r\n")};
  Tray t;
  EXPECT_EQ(t.languageFor("", installs), Lang::kEn);  // tests' default: no system lookups
  // The same Tray and the same call now read the game's file, so Russian replaces the default.
  useSystem(t);
  EXPECT_EQ(t.languageFor("", installs), Lang::kRu);
  EXPECT_EQ(t.languageFor("ko", installs), Lang::kKo);
}

TEST(LanguageMenuTest, AutomaticFirstThenEachLanguageInItsOwnName) {
  std::vector<TrayItem> items = LanguageMenuItems("zh_CN");
  // The automatic item and eleven languages; the assertion guards the indices read below.
  ASSERT_EQ(items.size(), 12u);
  EXPECT_EQ(items[0].key, "auto");
  EXPECT_FALSE(items[0].checked);
  EXPECT_EQ(items[1].title, "English");
  EXPECT_EQ(items[9].key, "ru");
  EXPECT_EQ(items[9].title, "Русский");
  EXPECT_EQ(items[10].title, "简体中文");
  EXPECT_TRUE(items[10].checked);
  for (const TrayItem& it : items) EXPECT_EQ(it.kind, TrayItem::Kind::kCheck);
  // An empty choice ticks the automatic item, while "zh_CN" above ticks its own language and
  // leaves that one unticked.
  EXPECT_TRUE(LanguageMenuItems("")[0].checked);
}

}  // namespace
}  // namespace bv
