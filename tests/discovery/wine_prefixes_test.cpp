/*
 * Builds real directory trees in a temporary folder and checks three steps of the search for games
 * under Wine: finding prefixes, turning a Windows path into a host path inside a prefix, and
 * listing a prefix's candidate game folders. FindWinePrefixes gets the home folder and the
 * variable's prefix as arguments, so the tests don't depend on the user's own environment. Results
 * are compared as ordered lists, because the order is part of what callers get. Tests that begin
 * with the skip macro do nothing on systems that can't host prefixes.
 */
#include "discovery/wine_prefixes.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/path_text.h"
#include "discovery/install.h"
#include "discovery/wine_prefix_files.h"
#include "platform/wine_host.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

namespace fs = std::filesystem;
using testing::MakePrefix;
using testing::SystemReg;
using testing::TempDir;
using Paths = std::vector<std::string>;

// Creates the parent folders first, since ofstream makes none. The temporary stream closes at the
// end of the statement, so the file is complete before the next call reads it, and a second Write
// to the same path replaces the old content. Binary mode keeps "\n" as it is on each system.
void Write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string U(const fs::path& p) { return PathToUtf8(p); }

// A path as a quoted text of Steam's lists.
std::string Vdf(const fs::path& p) {
  // VDF uses the backslash as its escape sign, so each one in a Windows path is doubled: C:\a is
  // written as "C:\\a".
  std::string text = "\"";
  for (char c : U(p)) text += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return text + "\"";
}

// Drive links are named "c:", which Windows cannot hold: these run where the
// prefixes live.
#define SKIP_WITHOUT_WINE_PREFIXES() \
  if (!HostsWinePrefixes()) GTEST_SKIP() << "no Wine prefixes on this system"

TEST(WinePrefixesTest, FindsPrefixesInTheirOrderOnceEach) {
  TempDir tmp;
  fs::path home = tmp.path() / "hôme";
  fs::path wp = tmp.path() / "wp";
  fs::create_directories(wp / "drive_c");
  fs::create_directories(home / ".wine" / "drive_c");
  fs::create_directories(home / "Games" / "b-battlenet" / "drive_c");
  // A folder without drive_c, and further down a plain file, lie among the real prefixes in Games;
  // neither may show up in the result.
  fs::create_directories(home / "Games" / "a-not-a-prefix");
  fs::create_directories(home / "Games" / "c-game" / "drive_c");
  Write(home / "Games" / "d-file", "x");
  fs::path steam = home / ".local" / "share" / "Steam";
  fs::path lib1 = tmp.path() / "lib1", lib2 = tmp.path() / "lib 2";
  // The list names the Steam folder itself as entry "0", yet its prefix is expected once. Entry
  // "3" is a relative path and must add nothing.
  Write(steam / "steamapps" / "libraryfolders.vdf",
        "\"libraryfolders\" { \"0\" { \"path\" " + Vdf(steam) + " } \"1\" { \"path\" " + Vdf(lib1) +
            " } \"2\" { \"path\" " + Vdf(lib2) + " } \"3\" { \"path\" \"relative\" } }");
  fs::create_directories(steam / "steamapps" / "compatdata" / "10" / "pfx" / "drive_c");
  fs::create_directories(lib1 / "steamapps" / "compatdata" / "20" / "pfx" / "drive_c");
  fs::create_directories(lib1 / "steamapps" / "compatdata" / "21");          // no prefix made yet
  fs::create_directories(lib1 / "steamapps" / "compatdata" / "22" / "pfx");  // nor here
  fs::create_directories(lib2 / "steamapps" / "compatdata" / "30" / "pfx" / "drive_c");
  auto pfx = [](const fs::path& lib, const char* app) {
    return U(lib / "steamapps" / "compatdata" / app / "pfx");
  };

  // The expected order is the variable's prefix, ~/.wine, the folders in Games by name, then the
  // prefixes of each Steam library in the order of the list.
  Paths want = {U(wp),
                U(home / ".wine"),
                U(home / "Games" / "b-battlenet"),
                U(home / "Games" / "c-game"),
                pfx(steam, "10"),
                pfx(lib1, "20"),
                pfx(lib2, "30")};
  EXPECT_EQ(FindWinePrefixes(U(home), U(wp)), want);

  // The same prefix by two spellings counts once, under the first.
  std::string again = U(home / "." / ".wine");
  // The variable now points at ~/.wine, so its spelling takes the first place instead of wp, and
  // the plain spelling at index 1 goes away.
  want[0] = again;
  want.erase(want.begin() + 1);
  EXPECT_EQ(FindWinePrefixes(U(home), again), want);

  // Without a home only the variable's prefix is left; a relative or missing
  // one is nothing.
  EXPECT_EQ(FindWinePrefixes(std::nullopt, U(wp)), Paths{U(wp)});
  EXPECT_EQ(FindWinePrefixes("relative/home", ""), Paths{});
  EXPECT_EQ(FindWinePrefixes(std::nullopt, U(tmp.path() / "missing")), Paths{});
  EXPECT_EQ(FindWinePrefixes(std::nullopt, U(home / "Games" / "a-not-a-prefix")), Paths{});

  // Steam's list under ~/.steam/steam wins over the other folder's.
  fs::path steam2 = home / ".steam" / "steam";
  // This list leaves out its own Steam folder, but app 40 is still expected ahead of lib2's: the
  // folder that holds the list counts as a library too. Apps 10 and 20 vanish because the other
  // list is no longer used.
  Write(steam2 / "steamapps" / "libraryfolders.vdf",
        "\"libraryfolders\" { \"1\" { \"path\" " + Vdf(lib2) + " } }");
  fs::create_directories(steam2 / "steamapps" / "compatdata" / "40" / "pfx" / "drive_c");
  EXPECT_EQ(FindWinePrefixes(U(home), std::nullopt),
            (Paths{U(home / ".wine"), U(home / "Games" / "b-battlenet"),
                   U(home / "Games" / "c-game"), pfx(steam2, "40"), pfx(lib2, "30")}));
}

// "g00" to "g99": names that sort as their numbers do.
std::string Numbered(size_t i) {
  // For 42 the digits are '4' and '2'. The array has no terminating null, so the string must be
  // built with its size.
  const char name[] = {'g', static_cast<char>('0' + i / 10 % 10), static_cast<char>('0' + i % 10)};
  return std::string(name, sizeof name);
}

TEST(WinePrefixesTest, TakesAtMostSoManyPrefixes) {
  TempDir tmp;
  // From 100 on the two digits would start again at "g00", and fewer folders would exist than the
  // loop counts.
  static_assert(kMaxWinePrefixes + 6 < 100);
  for (size_t i = 0; i < kMaxWinePrefixes + 6; ++i) {
    fs::create_directories(tmp.path() / "Games" / Numbered(i) / "drive_c");
  }
  // Six more prefixes exist than may be returned. Checking the first and last names shows that the
  // limit keeps the first ones by name, not whichever the file system happens to list first.
  Paths found = FindWinePrefixes(U(tmp.path()), std::nullopt);
  ASSERT_EQ(found.size(), kMaxWinePrefixes);
  EXPECT_EQ(found.front(), U(tmp.path() / "Games" / "g00"));
  EXPECT_EQ(found.back(), U(tmp.path() / "Games" / Numbered(kMaxWinePrefixes - 1)));
}

// Home has neither .wine nor Games here, so the results can come only from the Lutris files. Two
// prefixes are expected, in the order of the file names: an absolute path, and a quoted one whose
// "~" stands for the home folder that was passed in.
TEST(WinePrefixesTest, LutrisConfigurationsNameTheirPrefixes) {
  SKIP_WITHOUT_WINE_PREFIXES();
  TempDir tmp;
  fs::path home = tmp.path();
  fs::path games = home / ".local" / "share" / "lutris" / "games";
  fs::create_directories(home / "elsewhere" / "wow" / "drive_c");
  fs::create_directories(home / "Lutris Prefixes" / "classic" / "drive_c");
  Write(games / "a-wow.yml", "game:\n  prefix: " + U(home / "elsewhere" / "wow") + "\n");
  Write(games / "b-broken.yml", "game: {prefix: " + U(home / "elsewhere") + "\n");
  Write(games / "c-classic.yml", "game:\n  prefix: \"~/Lutris Prefixes/classic\"\n");
  Write(games / "d-relative.yml", "game:\n  prefix: elsewhere/wow\n");
  Write(games / "e-missing.yml", "game:\n  prefix: " + U(home / "gone") + "\n");
  Write(games / "f-native.yml", "game:\n  exe: /usr/bin/true\n");
  Write(games / "g-notes.txt", "game:\n  prefix: " + U(home / "elsewhere") + "\n");
  EXPECT_EQ(FindWinePrefixes(U(home), std::nullopt),
            (Paths{U(home / "elsewhere" / "wow"), U(home / "Lutris Prefixes" / "classic")}));
}

TEST(WinePrefixesTest, WindowsPathsMapThroughTheDriveLinks) {
  SKIP_WITHOUT_WINE_PREFIXES();
  TempDir tmp;
  fs::path prefix = tmp.path() / "pfx";
  fs::create_directories(tmp.path() / "data");
  // The relative target of "c:" is resolved from dosdevices, where the link lies, and so reaches
  // the prefix's own drive_c; "d:" points outside the prefix.
  MakePrefix(prefix, {{"c:", "../drive_c"}, {"d:", tmp.path() / "data"}});
  std::string p = U(prefix);
  fs::path c = prefix / "drive_c";

  // A last folder such as _retail_ or _classic_era_ is dropped to get the game's root, but only in
  // that exact case: "_Retail_" stays. ".." can't climb above the drive's root, so C:\..\..\WoW
  // ends in drive_c/WoW. Paths without a drive letter and a separator after it give nothing, apart
  // from a bare "C:", which is the root itself.
  struct Case {
    std::string in;
    std::optional<std::string> want;
  } cases[] = {
      {"C:\\Program Files (x86)\\World of Warcraft\\_retail_\\",
       U(c / "Program Files (x86)" / "World of Warcraft")},
      {"c:/Games//./x/../WoW/", U(c / "Games" / "WoW")},
      {"C:\\..\\..\\WoW\\_classic_era_", U(c / "WoW")},
      {"C:\\_retail_", U(c)},
      {"C:", U(c)},
      {"D:\\Wörld\\_Retail_", U(tmp.path() / "data" / "Wörld" / "_Retail_")},
      {"E:\\WoW", p + "/dosdevices/e:/WoW"},  // no such drive: left to the lookup
      {"WoW", std::nullopt},
      {"\\\\server\\share\\WoW", std::nullopt},
      {"C:WoW", std::nullopt},
      {"1:\\WoW", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& k : cases) EXPECT_EQ(PrefixPathFromWindows(p, k.in), k.want) << k.in;
}

TEST(WinePrefixesTest, PrefixCandidatesRegistryFirst) {
  SKIP_WITHOUT_WINE_PREFIXES();
  TempDir tmp;
  fs::path prefix = tmp.path() / "pfx";
  MakePrefix(prefix, {{"c:", "../drive_c"}});
  std::string p = U(prefix);
  // None of these folders is created in the test: the function lists candidates and leaves it to
  // its caller to see whether they exist.
  Paths defaults = {U(prefix / "drive_c" / "Program Files (x86)" / "World of Warcraft"),
                    U(prefix / "drive_c" / "Program Files" / "World of Warcraft")};

  EXPECT_EQ(PrefixWoWDirs(p), defaults);  // no system.reg
  Write(prefix / "system.reg", "\x01\x02 not a registry");
  EXPECT_EQ(PrefixWoWDirs(p), defaults);
  Write(prefix / "system.reg", SystemReg("relative\\WoW"));
  EXPECT_EQ(PrefixWoWDirs(p), defaults);
  // The registry path goes ahead of the defaults, already mapped to the host and without _retail_
  // and the closing backslash.
  Write(prefix / "system.reg", SystemReg("C:\\Games\\WoW\\_retail_\\"));
  Paths want = defaults;
  want.insert(want.begin(), U(prefix / "drive_c" / "Games" / "WoW"));
  EXPECT_EQ(PrefixWoWDirs(p), want);
}

}  // namespace
}  // namespace bv
