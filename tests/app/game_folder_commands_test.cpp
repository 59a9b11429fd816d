/*
 * Runs the add, remove and list code for game folders against a temporary tree that holds one
 * installation and a Documents folder without a game. Add and remove work on a Config and write
 * through two callbacks, which the fixture gathers in out_ and err_; they return 0 on success and
 * 1 on refusal. To tell a saved change from one held in memory, the tests load a second Config
 * from the same directory or compare the text of companion.json before and after.
 */
#include "app/game_folder_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_files.h"
#include "base/path_text.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

namespace fs = std::filesystem;

class GameFolderCommandsTest : public ::testing::Test {
 protected:
  // The paths are member initializers, so they are ready before this body runs. No companion.json
  // exists yet: load() has to succeed on an empty directory.
  GameFolderCommandsTest() {
    fs::create_directories(game_ / "_retail_" / "Interface" / "AddOns");
    fs::create_directories(game_ / "_classic_era_");
    fs::create_directories(tmp_.path() / "Documents");
    fs::create_directories(config_);
    cfg_ = load();
  }
  // Gives a new Config read from disk at each call, independent of cfg_. A failed load is recorded
  // as a test failure and gives null.
  std::unique_ptr<Config> load() {
    Result<std::unique_ptr<Config>> c = LoadConfig(config_);
    EXPECT_TRUE(c) << c.error().message();
    return c ? std::move(*c) : nullptr;
  }
  int add(const fs::path& p) { return run(AddGameFolderCommand, PathToUtf8(p)); }
  int remove(const std::string& p) { return run(RemoveGameFolderCommand, p); }
  template <typename F>
  int run(F f, const std::string& arg) {
    // Emptied before each command, so the two texts hold the output of the last one only.
    out_.clear();
    err_.clear();
    return f(
        *cfg_, arg, [this](std::string_view t) { out_ += t; },
        [this](std::string_view t) { err_ += t; });
  }
  std::string file() const { return testing::Slurp(config_ / "companion.json"); }

  // The order matters: the paths below are built from tmp_, and cfg_ is destroyed before it.
  testing::TempDir tmp_;
  fs::path game_ = tmp_.path() / "World of Warcraft";
  fs::path config_ = tmp_.path() / "config";
  std::unique_ptr<Config> cfg_;
  std::string out_, err_;
};

TEST_F(GameFolderCommandsTest, AddsTheInstallationOnceAndSaves) {
  const std::string game = PathToUtf8(game_);
  // The path lies three levels below the installation, yet the folder stored is the installation
  // itself, and the message names both flavor folders in it.
  ASSERT_EQ(add(game_ / "_retail_" / "Interface" / "AddOns"), 0) << err_;
  EXPECT_EQ(out_, "Added the game folder " + game + " (_classic_era_, _retail_).\n");
  EXPECT_EQ(err_, "");
  EXPECT_EQ(cfg_->WoWDirs(), std::vector<std::string>{game});
  EXPECT_EQ(load()->WoWDirs(), std::vector<std::string>{game});  // saved

  // The same folder again, by another spelling: kept once, as first given.
  const std::string before = file();
  ASSERT_EQ(add(game_ / "_classic_era_"), 0) << err_;
  EXPECT_EQ(out_, game + " is already among the game folders (_classic_era_, _retail_).\n");
  EXPECT_EQ(cfg_->WoWDirs(), std::vector<std::string>{game});
  // Adding a folder twice counts as success, but must leave the file's text as it was.
  EXPECT_EQ(file(), before);
}

TEST_F(GameFolderCommandsTest, ARefusalChangesNothing) {
  EXPECT_EQ(add(tmp_.path() / "Documents"), 1);
  EXPECT_EQ(out_, "");
  EXPECT_EQ(err_, "no game found in " + PathToUtf8(tmp_.path() / "Documents") +
                      ": choose the folder that holds _retail_ or _classic_era_\n");
  EXPECT_TRUE(cfg_->WoWDirs().empty());
  EXPECT_FALSE(fs::exists(config_ / "companion.json"));
}

TEST_F(GameFolderCommandsTest, RemovesByTextOrByFolder) {
  const std::string game = PathToUtf8(game_);
  const std::string gone = PathToUtf8(tmp_.path() / "gone");
  // Documents is put in directly, since the add command refuses it. It has to survive both
  // removals below.
  cfg_->SetWoWDirs({game, gone, PathToUtf8(tmp_.path() / "Documents")});
  // A folder that no longer exists goes by its text.
  ASSERT_EQ(remove(gone), 0) << err_;
  EXPECT_EQ(out_, "Removed the game folder " + gone + ". Nothing on disk was deleted.\n");
  // The flavor folder picked to add the game removes it too; the game stays on disk.
  ASSERT_EQ(remove(PathToUtf8(game_ / "_retail_")), 0) << err_;
  EXPECT_EQ(load()->WoWDirs(), std::vector<std::string>{PathToUtf8(tmp_.path() / "Documents")});
  EXPECT_TRUE(fs::is_directory(game_ / "_retail_"));

  // The game left the list through its flavor folder just above, so naming it again is a refusal
  // that must not touch the file.
  const std::string saved = file();
  EXPECT_EQ(remove(game), 1);
  EXPECT_EQ(err_,
            game + " is not among the game folders you added (-list-game-folders shows them).\n");
  EXPECT_EQ(file(), saved);
}

TEST_F(GameFolderCommandsTest, ListsEveryPlaceWithWhatIsThere) {
  const std::string game = PathToUtf8(game_);
  const std::string gone = PathToUtf8(tmp_.path() / "gone");
  const std::string docs = PathToUtf8(tmp_.path() / "Documents");
  // The first argument holds the configured folders, the second the places searched anyway. A
  // folder in both is described once and then referred back to. The closing hint is missing here
  // because one folder has a game; the call below finds none and ends with it.
  EXPECT_EQ(FormatGameFolders({game, gone}, {docs, game}),
            "Game folders you added:\n"
            "  " +
                game +
                ": found _classic_era_, _retail_\n"
                "  " +
                gone +
                ": not there\n"
                "Places the program looks at by itself:\n"
                "  " +
                docs +
                ": no flavor folder\n"
                "  " +
                game + ": the same folder as one above\n");
  EXPECT_EQ(FormatGameFolders({}, {gone}),
            "Game folders you added:\n"
            "  none\n"
            "Places the program looks at by itself:\n"
            "  " +
                gone +
                ": not there\n"
                "No game found. Add the folder that holds _retail_ or _classic_era_ with "
                "-add-game-folder PATH.\n");
}

}  // namespace
}  // namespace bv
