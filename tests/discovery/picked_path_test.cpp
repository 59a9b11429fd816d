/*
 * Checks how a path picked by hand becomes the game's installation folder, what is said when it
 * can't, and how a list of places is described. The fixture builds one small tree in a temporary
 * folder: a game with two flavors, a prefix with a game in it, an empty prefix and a folder that
 * has nothing to do with the game. The tests resolve paths into that tree or add to it. The last
 * test leaves picking aside and follows a game with oddly cased folders through the search for
 * installs and saved variables.
 */
#include "discovery/picked_path.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/path_text.h"
#include "discovery/discovery.h"
#include "discovery/places_looked_at.h"
#include "discovery/wine_prefix_files.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

namespace fs = std::filesystem;

// Makes missing parents first, since opening the stream would fail without them and nothing here
// would report it.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << "x";
}

class PickedPathTest : public ::testing::Test {
 protected:
  // _notes starts with an underscore as the flavor folders do, but is not one, so a check of the
  // first character alone would take it for a flavor.
  PickedPathTest() {
    fs::create_directories(game_ / "_retail_" / "Interface" / "AddOns" / "Brisvane");
    fs::create_directories(game_ / "_classic_era_");
    touch(game_ / "_retail_" / "Wow.exe");
    testing::MakePrefix(prefix_, {});
    fs::create_directories(prefix_ / "drive_c" / "Program Files (x86)" / "World of Warcraft" /
                           "_retail_");
    testing::MakePrefix(emptyPrefix_, {});
    fs::create_directories(tmp_.path() / "Documents" / "_notes");
  }
  std::string at(const fs::path& p) const { return PathToUtf8(p); }

  // tmp_ must stay declared first: members are initialized in this order, and the paths below are
  // built from it.
  testing::TempDir tmp_;
  fs::path game_ = tmp_.path() / "Games" / "World of Warcraft";
  fs::path prefix_ = tmp_.path() / "pfx";
  fs::path emptyPrefix_ = tmp_.path() / "empty-pfx";
};

TEST_F(PickedPathTest, ResolvesToTheInstallationFolder) {
  const std::string game = at(game_);
  const std::string sep(1, fs::path::preferred_separator);
  // Paths inside the game climb to the folder that holds the flavor, from any depth and from a
  // file too. A prefix goes the other way, down through drive_c to the game.
  struct Case {
    std::string picked, want;
  } cases[] = {
      {game, game},                                                          // the root
      {game + sep, game},                                                    // with a separator
      {at(game_ / "_retail_"), game},                                        // a flavor folder
      {at(game_ / "_classic_era_") + sep, game},                             //
      {at(game_ / "_retail_" / "Interface" / "AddOns"), game},               // a deep folder
      {at(game_ / "_retail_" / "Interface" / "AddOns" / "Brisvane"), game},  //
      {at(game_ / "_retail_" / "Wow.exe"), game},                            // the program file
      {at(game_ / "_retail_" / "Interface" / ".." / "Interface"), game},     // spelled oddly
      {at(prefix_),
       at(prefix_ / "drive_c" / "Program Files (x86)" / "World of Warcraft")},  // a prefix
  };
  for (const Case& c : cases) {
    Result<std::vector<std::string>> got = ResolvePickedFolder(c.picked);
    // Has to stop the test on failure, since the next line takes the value out of the result.
    ASSERT_TRUE(got) << c.picked << ": " << got.error().message();
    EXPECT_EQ(*got, std::vector<std::string>{c.want}) << c.picked;
  }
}

TEST_F(PickedPathTest, AnythingElseIsRefusedWithWhatToPick) {
  // Games and the temporary folder itself lie above the game and are refused as well: a plain
  // folder is not searched downward as a prefix is.
  for (const fs::path& p :
       {tmp_.path() / "Documents", tmp_.path() / "Documents" / "_notes", tmp_.path() / "Games",
        emptyPrefix_, emptyPrefix_ / "drive_c", tmp_.path()}) {
    Result<std::vector<std::string>> got = ResolvePickedFolder(at(p));
    ASSERT_FALSE(got) << at(p);
    EXPECT_EQ(
        got.error().message(),
        "no game found in " + at(p) + ": choose the folder that holds _retail_ or _classic_era_");
  }
  // A path that does not exist gets its own message, so a mistyped folder is not reported as one
  // without a game. For an empty path only the refusal is checked.
  Result<std::vector<std::string>> missing = ResolvePickedFolder(at(tmp_.path() / "gone"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "there is no folder " + at(tmp_.path() / "gone"));
  EXPECT_FALSE(ResolvePickedFolder(""));
}

TEST_F(PickedPathTest, WhatEachPlaceHolds) {
  touch(tmp_.path() / "a-file");
  // Leads into _retail_ and back out, so it names the game's folder with other text. It is
  // recognized as the same place as the first entry, yet reported in the spelling given.
  const std::string oddSpelling = at(game_ / "_retail_" / "..");
  std::vector<PlaceLook> looks =
      LookAtPlaces({at(game_), at(tmp_.path() / "gone"), at(tmp_.path() / "a-file"),
                    at(tmp_.path() / "Documents"), oddSpelling});
  // The answers come in the order of the places asked about, and the size must be right before
  // they are indexed.
  ASSERT_EQ(looks.size(), 5u);
  EXPECT_EQ(looks[0].state, PlaceLook::State::kFound);
  EXPECT_EQ(looks[0].flavors, (std::vector<std::string>{"_classic_era_", "_retail_"}));
  EXPECT_EQ(looks[1].state, PlaceLook::State::kMissing);
  EXPECT_EQ(looks[2].state, PlaceLook::State::kNotFolder);
  EXPECT_EQ(looks[3].state, PlaceLook::State::kNoFlavor);
  EXPECT_EQ(looks[4].state, PlaceLook::State::kSame);
  EXPECT_EQ(looks[4].dir, oddSpelling);
}

// A hand-made "Interface/Addons" or "wtf/account" is the game's folder, as
// Wine sees it: the add-on and the accounts' files are found there.
TEST_F(PickedPathTest, GameFoldersInAnyCase) {
  // None of these folders has the usual case: Addons, wtf, account and savedvariables all differ,
  // so comparing exact names would miss them on a case-sensitive file system.
  fs::path flavor = tmp_.path() / "Other" / "_retail_";
  fs::create_directories(flavor / "Interface" / "Addons" / "Brisvane");
  touch(flavor / "wtf" / "account" / "ACC" / "savedvariables" / "Brisvane.lua");
  std::vector<Install> installs = FindInstalls({at(tmp_.path() / "Other")});
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_TRUE(installs[0].HasAddon());
  std::vector<SVFile> files = FindSavedVars(installs[0]);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].Account, "ACC");
  // The path has to carry the spelling found on disk; one put together from the usual names would
  // not open where case matters.
  EXPECT_TRUE(fs::is_regular_file(PathFromUtf8(files[0].Path))) << files[0].Path;
}

}  // namespace
}  // namespace bv
