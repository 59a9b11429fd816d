#include "platform/game_folder_names.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/path_text.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

namespace fs = std::filesystem;

// Hand-made add-on folders and the game's own, in whatever case they are on
// disk: the path is spelled as it exists, so that what is read and written
// is what the game (through Wine) sees.
TEST(GameFolderNamesTest, TheSpellingOnDisk) {
  testing::TempDir tmp;
  const std::string root = PathToUtf8(tmp.path());
  struct Case {
    const char* made;  // folders made under a fresh flavor folder
    const char* first;
    const char* second;
    const char* want;  // the path JoinGameFolder gives, under the flavor folder
  } cases[] = {
      {"Interface/Addons", "Interface", "AddOns", "Interface/Addons"},
      {"interface/addons", "Interface", "AddOns", "interface/addons"},
      {"Interface/AddOns", "Interface", "AddOns", "Interface/AddOns"},
      {"wtf/account", "WTF", "Account", "wtf/account"},
      {"WTF/ACCOUNT", "WTF", "Account", "WTF/ACCOUNT"},
      {"Interface/addons", "Interface", "AddOns", "Interface/addons"},
      // Nothing there yet: the game's spelling, for a folder made later.
      {"", "WTF", "Account", "WTF/Account"},
      {"screenshotsX", "Screenshots", "", "Screenshots"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string flavor = JoinPath(root, "_f" + std::to_string(n++) + "_");
    fs::create_directories(PathFromUtf8(flavor));
    if (*c.made) fs::create_directories(PathFromUtf8(JoinPath(flavor, c.made)));
    std::string got = JoinGameFolder(flavor, c.first);
    if (*c.second) got = JoinGameFolder(got, c.second);
    EXPECT_EQ(got, JoinPath(flavor, c.want)) << c.made;
  }
  // Both spellings of one folder: the game's own is taken.
  const std::string both = JoinPath(root, "_both_");
  fs::create_directories(PathFromUtf8(JoinPath(both, "AddOns")));
  fs::create_directories(PathFromUtf8(JoinPath(both, "addons")));
  EXPECT_EQ(JoinGameFolder(both, "AddOns"), JoinPath(both, "AddOns"));
  // A folder that cannot be listed gives the game's spelling.
  EXPECT_EQ(JoinGameFolder(JoinPath(root, "missing"), "WTF"),
            JoinPath(JoinPath(root, "missing"), "WTF"));
}

}  // namespace
}  // namespace bv
