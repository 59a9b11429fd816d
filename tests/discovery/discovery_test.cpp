/*
 * Checks how game installations and their SavedVariables files are found, using real folder trees
 * built in a TempDir. DefaultWoWDirs gathers candidate roots from environment variables, Wine
 * prefixes and the launcher's database; FindInstalls turns roots into one Install per flavor
 * folder; FindSavedVars lists the account files below an Install. Because DefaultWoWDirs depends
 * on the environment, the tests that call it first pin variables with ScopedEnv, which puts them
 * back at the end of its scope. HostsWinePrefixes decides whether the Wine tests or the native
 * launcher test run, so one machine covers only one side.
 */
#include "discovery/discovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "base/path_text.h"
#include "discovery/product_db.h"
#include "discovery/proto_encoder.h"
#include "discovery/wine_prefix_files.h"
#include "platform/folder_listings.h"
#include "platform/wine_host.h"
#include "support/scoped_env.h"
#include "support/symbolic_link.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

namespace fs = std::filesystem;
using testing::MakePrefix;
using testing::Product;
using testing::ProductDb;
using testing::ScopedEnv;
using testing::SystemReg;
using testing::TempDir;

// Creates missing parent folders and truncates an existing file in place instead of replacing it.
// The test of kept listings relies on that to rewrite a file without changing its folder.
void Touch(const fs::path& path, const std::string& content = "x") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// The system's spelling of a path written with '/'.
std::string Native(const std::string& path) {
  // On Windows this turns '/' into '\'; on POSIX systems it changes nothing.
  return PathToUtf8(PathFromUtf8(path).make_preferred());
}

// A flavor name has an underscore at both ends and at least one lower-case ASCII letter, digit or
// underscore between them. "___" is thus the shortest form made of underscores alone, while "__"
// has nothing in the middle.
TEST(DiscoveryTest, FlavorNames) {
  for (const char* yes : {"_retail_", "_classic_era_", "_ptr2_", "___", "_x_", "_1_"}) {
    EXPECT_TRUE(IsFlavorName(yes)) << yes;
  }
  for (const char* no : {"retail_", "_retail", "_", "__", "_Retail_", "_ret ail_", "_ré_", ""}) {
    EXPECT_FALSE(IsFlavorName(no)) << no;
  }
}

// The path is normalized first and then loses a last part that is a flavor name. In the third case
// "x/.." cancels out and the doubled and final slashes go, which leaves "/Games/World of
// Warcraft/_classic_" and then its parent. "_Retail_" has a capital, is no flavor name and stays.
TEST(DiscoveryTest, RegistryPathBecomesTheInstallationFolder) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"/Games/World of Warcraft/_retail_", "/Games/World of Warcraft"},
      {"/Games/World of Warcraft/_retail_/", "/Games/World of Warcraft"},
      {"/Games//World of Warcraft/./x/../_classic_/", "/Games/World of Warcraft"},
      {"/Games/World of Warcraft/", "/Games/World of Warcraft"},
      {"/Games/World of Warcraft/_Retail_", "/Games/World of Warcraft/_Retail_"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InstallDirFromRegistry(Native(c.in)), Native(c.want)) << c.in;
}

TEST(DiscoveryTest, DefaultDirsEndWithTheProgramFolders) {
  TempDir home;  // no Wine prefixes in it
  ScopedEnv h("HOME", PathToUtf8(home.path()));
  ScopedEnv wp("WINEPREFIX", std::nullopt);
  ScopedEnv x86("ProgramFiles(x86)", "/pf86");
  ScopedEnv pf("ProgramFiles", "/pf");
  std::vector<std::string> dirs = DefaultWoWDirs();
  ASSERT_GE(dirs.size(), 2u);
  // The order matters: the (x86) folder comes directly before the plain one, and both come after
  // whatever else was found.
  EXPECT_EQ(dirs[dirs.size() - 2], JoinPath("/pf86", "World of Warcraft"));
  EXPECT_EQ(dirs.back(), JoinPath("/pf", "World of Warcraft"));

  // These override the values set above until the end of the test. An empty variable counts the
  // same as an unset one, so exactly the two program folders disappear.
  ScopedEnv empty("ProgramFiles(x86)", "");
  ScopedEnv unset("ProgramFiles", std::nullopt);
  EXPECT_EQ(DefaultWoWDirs().size(), dirs.size() - 2);
}

TEST(DiscoveryTest, GamesInWinePrefixesNeedNoConfiguration) {
  if (!HostsWinePrefixes()) GTEST_SKIP() << "the game runs natively here";
  TempDir tmp;
  fs::path home = tmp.path() / "home";
  ScopedEnv h("HOME", PathToUtf8(home));
  ScopedEnv wp("WINEPREFIX", std::nullopt);
  ScopedEnv x86("ProgramFiles(x86)", std::nullopt);
  ScopedEnv pf("ProgramFiles", std::nullopt);

  // Lutris' default: a prefix under ~/Games with the game where the installer
  // puts it.
  fs::path lutris_wow =
      home / "Games" / "battlenet" / "drive_c" / "Program Files (x86)" / "World of Warcraft";
  fs::create_directories(lutris_wow / "_retail_");
  fs::create_directories(lutris_wow / "_classic_");
  // One game folder outside any prefix, reached from two prefixes through
  // their "z:" drive, the second by a flavor folder as InstallPath.
  fs::path shared = tmp.path() / "shared" / "World of Warcraft";
  fs::create_directories(shared / "_ptr_");
  // Links "z:" to the root of the file system, so a Windows path on drive Z leads back to the
  // shared folder outside the prefix.
  for (const char* name : {".wine", "Games/other"}) MakePrefix(home / name, {{"z:", "/"}});
  // Builds the path as a Windows program would write it, with backslashes and a capital drive
  // letter, although the link is named "z:".
  std::string z = "Z:" + PathToUtf8(shared);
  std::replace(z.begin(), z.end(), '/', '\\');
  Touch(home / ".wine" / "system.reg", SystemReg(z));
  Touch(home / "Games" / "other" / "system.reg", SystemReg(z + "\\_ptr_\\"));

  // The shared folder is expected once although two registries name it, the second through its
  // flavor folder with a backslash at the end. Within one root the flavors are sorted by name.
  std::vector<Install> want = {{PathToUtf8(shared), "_ptr_"},
                               {PathToUtf8(lutris_wow), "_classic_"},
                               {PathToUtf8(lutris_wow), "_retail_"}};
  EXPECT_EQ(FindInstalls(DefaultWoWDirs()), want);
}

TEST(DiscoveryTest, PrefixLauncherDatabaseNamesTheGame) {
  if (!HostsWinePrefixes()) GTEST_SKIP() << "the game runs natively here";
  TempDir tmp;
  fs::path home = tmp.path() / "home";
  ScopedEnv h("HOME", PathToUtf8(home));
  ScopedEnv wp("WINEPREFIX", std::nullopt);
  ScopedEnv x86("ProgramFiles(x86)", std::nullopt);
  ScopedEnv pf("ProgramFiles", std::nullopt);

  // The game where no rule looks, and a registry without its InstallPath.
  fs::path prefix = home / ".wine";
  MakePrefix(prefix, {{"c:", "../drive_c"}});
  Touch(prefix / "system.reg",
        "WINE REGISTRY Version 2\n\n[Software\\\\Wine] 1\n\"Version\"=\"win10\"\n");
  fs::path game = prefix / "drive_c" / "Games" / "World of Warcraft";
  fs::create_directories(game / "_retail_");
  fs::create_directories(game / "_classic_era_");
  // Proves that nothing finds the game yet, so the result below can come only from the launcher's
  // database.
  EXPECT_EQ(FindInstalls(DefaultWoWDirs()), std::vector<Install>{});

  // Two products name the same folder, which must count once, and the third names a folder that
  // does not exist and must give nothing.
  Touch(
      prefix / "drive_c" / "ProgramData" / "Battle.net" / "Agent" / "product.db",
      ProductDb({Product("wow", "wow", "wow", "C:/Games/World of Warcraft"),
                 Product("wow_classic_era", "wow_classic_era", "wow", "C:/Games/World of Warcraft"),
                 Product("wow_beta", "wow_beta", "wow", "C:/Gone/World of Warcraft")}));
  std::string root = PathToUtf8(game);
  EXPECT_EQ(FindInstalls(DefaultWoWDirs()),
            (std::vector<Install>{{root, "_classic_era_"}, {root, "_retail_"}}));
}

TEST(DiscoveryTest, LauncherDatabaseNamesTheGame) {
  if (HostsWinePrefixes()) GTEST_SKIP() << "here the launcher's database is in each Wine prefix";
  {
    // Without the variable, the system's known folder.
    ScopedEnv unset("ProgramData", std::nullopt);
    std::string db = ProductDbPath();
    // Only the end of the path is compared, since the known folder itself differs between
    // machines.
    EXPECT_TRUE(db.ends_with(Native("/Battle.net/Agent/product.db"))) << db;
    EXPECT_TRUE(PathFromUtf8(db).is_absolute()) << db;
  }
  TempDir tmp;
  fs::path data = tmp.path() / "ProgramData";
  ScopedEnv pd("ProgramData", PathToUtf8(data));
  ScopedEnv x86("ProgramFiles(x86)", std::nullopt);
  ScopedEnv pf("ProgramFiles", std::nullopt);
  EXPECT_EQ(PathFromUtf8(ProductDbPath()), data / "Battle.net" / "Agent" / "product.db");

  // The umlaut checks that the path survives the way through the environment, the database and
  // UTF-8.
  fs::path game = tmp.path() / "Gämes" / "World of Warcraft";
  fs::create_directories(game / "_retail_");
  // As the launcher writes it: with '/', here a flavor folder and a slash.
  std::string written = PathToUtf8(game);
  std::replace(written.begin(), written.end(), '\\', '/');
  // The first product's folder is missing, although its path begins with the whole path of the
  // real one; only the second may give a result. Its flavor folder and final slash have to be cut
  // off to reach the root.
  Touch(data / "Battle.net" / "Agent" / "product.db",
        ProductDb({Product("wow_beta", "wow_beta", "wow", written + " Beta"),
                   Product("wow", "wow", "wow", written + "/_retail_/")}));
  EXPECT_EQ(FindInstalls(DefaultWoWDirs()), (std::vector<Install>{{PathToUtf8(game), "_retail_"}}));
}

TEST(DiscoveryTest, FindInstallsTakesFlavorFoldersOncePerFolder) {
  TempDir tmp;
  fs::path game = tmp.path() / "Wörld of Warcraft";
  fs::create_directories(game / "_retail_");
  fs::create_directories(game / "_classic_");
  // This folder, the capitalized one and the plain file below must not count as flavors: the first
  // has no underscores, the second is not lower case and the third is no folder.
  fs::create_directories(game / "Data");
  fs::create_directories(game / "_Beta_");
  Touch(game / "_ptr_");  // a file, not a folder
  fs::path other = tmp.path() / "other";
  fs::create_directories(other / "_xptr_");

  std::string g = PathToUtf8(game);
  // Another spelling of the game folder: the "." and the step into "_retail_" and back lead to the
  // same place.
  std::string same = PathToUtf8(tmp.path() / "." / "Wörld of Warcraft" / "_retail_" / "..");
  // Roots that are missing or are files are passed over. The game folder comes twice, and the
  // first spelling is the one kept in the results, so the plain path at the end adds nothing.
  std::vector<std::string> roots = {PathToUtf8(tmp.path() / "missing"), PathToUtf8(game / "_ptr_"),
                                    same, PathToUtf8(other), g};
  std::vector<Install> want = {
      {same, "_classic_"}, {same, "_retail_"}, {PathToUtf8(other), "_xptr_"}};
  EXPECT_EQ(FindInstalls(roots), want);
  EXPECT_EQ(want[1].AddOns(),
            JoinPath(JoinPath(JoinPath(same, "_retail_"), "Interface"), "AddOns"));
}

TEST(DiscoveryTest, FlavorFolderThatIsALinkIsNotFollowed) {
  TempDir tmp;
  fs::path game = tmp.path() / "game";
  fs::create_directories(game / "_retail_");
  // A real symbolic link, also under Wine (a Linux one there).
  testing::ScopedSymbolicLink alias("_retail_", game / "_alias_");
  if (alias.error()) GTEST_SKIP() << "no symbolic links here: " << alias.error().message();
  std::string root = PathToUtf8(game);
  EXPECT_EQ(FindInstalls({root}), (std::vector<Install>{{root, "_retail_"}}));
}

TEST(DiscoveryTest, SavedVarsPerAccountNewestFirst) {
  TempDir tmp;
  Install in{PathToUtf8(tmp.path()), "_retail_"};
  fs::path accounts = PathFromUtf8(in.Accounts());
  auto sv = [&](const std::string& account) {
    return accounts / PathFromUtf8(account) / "SavedVariables" / "Brisvane.lua";
  };
  EXPECT_TRUE(FindSavedVars(in).empty());  // no account folder at all
  Touch(sv("OLD"), "old");
  Touch(sv("NEW ÄCCOUNT %&"), "newer");
  Touch(sv("SavedVariables"));  // the account-wide folder is no account
  // Makes a folder with the name of the SavedVariables file, which must not be taken for one.
  fs::create_directories(sv("FOLDER"));
  fs::create_directories(accounts / "EMPTY");
  Touch(accounts / "file.txt");
  // Both times are set by hand, since files written one after the other may get the same stamp and
  // leave the order open.
  auto now = fs::last_write_time(sv("OLD"));
  fs::last_write_time(sv("OLD"), now - std::chrono::hours(1));
  fs::last_write_time(sv("NEW ÄCCOUNT %&"), now);

  std::vector<SVFile> files = FindSavedVars(in);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].Account, "NEW ÄCCOUNT %&");
  EXPECT_EQ(files[0].Path, PathToUtf8(sv("NEW ÄCCOUNT %&")));
  // "newer" is five bytes long.
  EXPECT_EQ(files[0].Size, 5);
  EXPECT_EQ(files[0].Install, in);
  EXPECT_EQ(files[1].Account, "OLD");
  EXPECT_GT(files[0].ModTimeNs, files[1].ModTimeNs);
}

// Listings kept while a folder's stamp holds: real folders, on clocks that
// let each listing settle at the next look. Every change of the account
// folders shows at the next pass, and a SavedVariables file rewritten in
// place (its folder's stamp unchanged) is looked at every time.
TEST(DiscoveryTest, KeptListingsMissNoAccountChange) {
  TempDir tmp;
  Install in{PathToUtf8(tmp.path()), "_retail_"};
  fs::path accounts = PathFromUtf8(in.Accounts());
  auto sv = [&](const std::string& account) {
    return accounts / PathFromUtf8(account) / "SavedVariables" / "Brisvane.lua";
  };
  Touch(sv("A"), "a");
  Touch(sv("B"), "b");
  int looks = 0, listed = 0;
  FolderListings listings({.now =
                               [&] {
                                 // Ten seconds a look, ahead of the file system's times.
                                 auto step = std::chrono::seconds(10) * ++looks;
                                 // Each look is reported ten seconds further ahead of the real
                                 // time than the last, for example 30 s at the third look. A
                                 // listing thus becomes old enough to keep without the test having
                                 // to wait.
                                 return FolderListings::Times{
                                     std::chrono::steady_clock::now() + step,
                                     std::chrono::system_clock::now() + step};
                               },
                           .list =
                               [&](const fs::path& dir) {
                                 // Counts only the listings that reach the disk, which lets settle
                                 // tell a kept listing from a fresh one.
                                 ++listed;
                                 return ListDir(dir);
                               }});
  auto accountsFound = [&] {
    std::vector<std::string> names;
    for (const SVFile& f : FindSavedVars(in, listings)) names.push_back(f.Account);
    // FindSavedVars orders by time, and these files are written almost together, so the names are
    // sorted to make the comparison stable.
    std::sort(names.begin(), names.end());
    return names;
  };
  // Two looks settle the listing; the third is taken from the memo (so the
  // cases below test the rechecks, not a fresh listing).
  auto settle = [&](const std::vector<std::string>& want) {
    EXPECT_EQ(accountsFound(), want);
    EXPECT_EQ(accountsFound(), want);
    const int before = listed;
    EXPECT_EQ(accountsFound(), want);
    EXPECT_EQ(listed, before) << "the listing was not kept";
    // The next change falls in a later tick of the file system's clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  };
  settle({"A", "B"});

  Touch(sv("C"), "c");  // a new account
  EXPECT_EQ(accountsFound(), (std::vector<std::string>{"A", "B", "C"}));
  settle({"A", "B", "C"});

  fs::rename(accounts / "A", accounts / "A2");  // a renamed account folder
  EXPECT_EQ(accountsFound(), (std::vector<std::string>{"A2", "B", "C"}));
  settle({"A2", "B", "C"});

  fs::remove_all(accounts / "B");  // a removed one
  EXPECT_EQ(accountsFound(), (std::vector<std::string>{"A2", "C"}));
  settle({"A2", "C"});

  Touch(sv("C"), "rewritten");  // in place: the folders' stamps hold
  std::vector<SVFile> files = FindSavedVars(in, listings);
  ASSERT_EQ(files.size(), 2u);
  // The rewrite may change which file comes first, so the account is looked for in both places.
  // Its size went from 1 to 9 bytes while the listing was kept.
  EXPECT_EQ(files[0].Account == "C" ? files[0].Size : files[1].Size, 9);
}

// JoinPath's plain case gives what std::filesystem gives, on each system.
TEST(DiscoveryTest, JoinPathIsTheFileSystemsJoin) {
  // Bases with and without a final separator, a bare drive, a network share and an empty path meet
  // relative, absolute and empty names. The expected value comes from the system's own path
  // operator, so one table serves all systems: on POSIX, "/games/wow" joined with "/abs" is just
  // "/abs".
  const char* bases[] = {"/games/wow", "/games/wow/",    "/",   "rel", "C:",  "C:\\",
                         "C:\\x",      "\\\\srv\\share", "a\\", "",    "/ä ö"};
  const char* names[] = {"WTF",  "Brisvane.lua", "ÄCCOUNT %&", "a/b", "a\\b",
                         "/abs", "C:x",          "",           "..",  ".x"};
  for (const char* b : bases) {
    for (const char* n : names) {
      EXPECT_EQ(JoinPath(b, n), PathToUtf8(PathFromUtf8(b) / PathFromUtf8(n)))
          << "\"" << b << "\" + \"" << n << "\"";
    }
  }
}

// The signature is the modification time in nanoseconds, a colon and the size, so a change of one
// nanosecond or one byte shows. The time may be negative, for a file dated before the epoch, and
// keeps its sign.
TEST(DiscoveryTest, SignatureTracksSizeAndTimeToTheNanosecond) {
  SVFile f{{}, "a", "p", 7, 512};
  EXPECT_EQ(f.Sig(), "7:512");
  SVFile bigger = f, later = f;
  bigger.Size = 513;
  later.ModTimeNs = 8;
  EXPECT_NE(bigger.Sig(), f.Sig());
  EXPECT_NE(later.Sig(), f.Sig());
  EXPECT_EQ(SVFile({{}, "b", "q", -5, 0}).Sig(), "-5:0");
}

}  // namespace
}  // namespace bv
