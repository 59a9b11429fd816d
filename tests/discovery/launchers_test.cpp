// Each launcher's prefixes, laid out as that launcher writes them.
#include "discovery/launchers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "base/path_text.h"
#include "discovery/discovery.h"
#include "discovery/wine_prefix_files.h"
#include "discovery/wine_prefixes.h"
#include "platform/wine_host.h"
#include "support/file_helpers.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

std::string U(const fs::path& p) { return PathToUtf8(p); }

// A home folder and another place beside it, and the launcher files written.
class Layout {
 public:
  // home and other lie side by side, so a prefix under other can't be found by searching home: it
  // takes a launcher's file, or a link, that names it.
  explicit Layout(const fs::path& root) : home(root / "home"), other(root / "other") {
    fs::create_directories(home);
    fs::create_directories(other);
  }
  // A prefix: a folder holding drive_c. Gives its path.
  fs::path Prefix(const fs::path& dir) {
    // Makes dir and its parents along the way, so a case can write further files into the returned
    // folder at once.
    fs::create_directories(dir / "drive_c");
    return dir;
  }
  // A file that names prefixes, as the launcher writes it.
  void Config(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    testing::WriteAll(path, text);
    // The test of rereading overwrites and restamps the files listed here. Files a case writes
    // with WriteAll directly, such as bottle.yml or system.reg, stay out of that.
    configs.push_back(path);
  }
  // The target is stored as given and need not exist. A relative one is resolved from the folder
  // that holds the link, which is also how the cases build loops.
  void Link(const fs::path& target, const fs::path& link) {
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(target, link);
  }

  const fs::path home, other;
  std::vector<fs::path> configs;
};

// A path as a JSON or YAML string (no character in these tests needs
// escaping).
std::string Q(const fs::path& p) { return "\"" + U(p) + "\""; }

// make has two results: the files it leaves on disk and the prefixes it returns. It must run
// before the search, on a fresh Layout.
struct Case {
  const char* name;
  // Lays the case out; gives the prefixes expected, in order.
  std::function<std::vector<fs::path>(Layout&)> make;
};

// Two tests walk this table. The second one expects prefixes named by a launcher's file to lie
// under other or "Lutris Prefixes"; a case that names one elsewhere in home needs that test's
// filter widened.
const Case kCases[] = {
    // Bottles.
    {"Bottles, its bottles",
     [](Layout& l) {
       // Only the folder with drive_c counts as a bottle. Empty sits beside it without one and is
       // not expected.
       fs::path bottles = l.home / ".local/share/bottles/bottles";
       testing::WriteAll(l.Prefix(bottles / "Battle.net") / "bottle.yml", "Name: Battle.net\n");
       fs::create_directories(bottles / "Empty");  // made, never run
       return std::vector{bottles / "Battle.net"};
     }},
    {"Bottles from Flathub",
     [](Layout& l) {
       return std::vector{
           l.Prefix(l.home / ".var/app/com.usebottles.bottles/data/bottles/bottles/WoW")};
     }},
    {"Bottles, another root in data.yml",
     [](Layout& l) {
       // The path in data.yml is a folder of bottles and not a bottle itself, so the prefix
       // expected is its child WoW.
       l.Config(l.home / ".local/share/bottles/data.yml",
                "custom_bottles_path: " + Q(l.other / "Bottles") + "\nlast_update: x\n");
       return std::vector{l.Prefix(l.other / "Bottles" / "WoW")};
     }},
    {"Bottles, a bottle kept elsewhere",
     [](Layout& l) {
       // The folder in the bottles directory holds only a placeholder whose Path leads to the real
       // bottle. Gone points to a folder that is never made, and so adds nothing.
       l.Config(l.home / ".local/share/bottles/bottles/WoW/placeholder.yml",
                "Path: " + Q(l.other / "WoW") + "\n");
       l.Config(l.home / ".local/share/bottles/bottles/Gone/placeholder.yml",
                "Path: " + Q(l.other / "gone") + "\n");
       return std::vector{l.Prefix(l.other / "WoW")};
     }},
    // Steam.
    {"Steam from Flathub, with a library it lists",
     [](Layout& l) {
       fs::path app = l.home / ".var/app/com.valvesoftware.Steam";
       fs::path steam = app / ".local/share/Steam";
       // data leads to .local/share within app, so library "0", written as data/Steam, is the same
       // folder as steam. Its prefix 2000 must come out once, spelled through .local/share, before
       // 3000 from library "1".
       l.Link(".local/share", app / "data");
       l.Config(steam / "steamapps/libraryfolders.vdf",
                "\"libraryfolders\" { \"0\" { \"path\" " + Q(app / "data/Steam") +
                    " } \"1\" { \"path\" " + Q(l.other / "lib") + " } }");
       return std::vector{l.Prefix(steam / "steamapps/compatdata/2000/pfx"),
                          l.Prefix(l.other / "lib/steamapps/compatdata/3000/pfx")};
     }},
    {"Steam from the snap",
     [](Layout& l) {
       return std::vector{
           l.Prefix(l.home / "snap/steam/common/.local/share/Steam/steamapps/compatdata/2000/pfx")};
     }},
    // Lutris.
    {"Lutris under ~/.config, the older place left alone",
     [](Layout& l) {
       l.Config(l.home / ".config/lutris/games/wow-1.yml",
                "game:\n  exe: x.exe\n  prefix: " + Q(l.other / "wow") + "\n");
       l.Config(l.home / ".local/share/lutris/games/old.yml",
                "game:\n  prefix: " + Q(l.other / "old") + "\n");
       // The older file names a prefix that does exist, so it is missing from the result only
       // because the folder under ~/.config was used instead.
       l.Prefix(l.other / "old");
       return std::vector{l.Prefix(l.other / "wow")};
     }},
    {"Lutris from Flathub",
     [](Layout& l) {
       // The leading ~ stands for the home folder given to the search. This prefix is named by a
       // file yet lies inside home, which is why the rereading test filters it separately.
       l.Config(l.home / ".var/app/net.lutris.Lutris/data/lutris/games/wow.yml",
                "game:\n  prefix: \"~/Lutris Prefixes/battlenet\"\n");
       return std::vector{l.Prefix(l.home / "Lutris Prefixes/battlenet")};
     }},
    // Heroic.
    {"Heroic, its default places",
     [](Layout& l) {
       // Prefixes are found at several depths: directly in the folder, below default and sideload,
       // and with drive_c either in the game's folder or one level down in pfx.
       fs::path prefixes = l.home / "Games/Heroic/Prefixes";
       return std::vector{l.Prefix(prefixes / "Battle.net"),
                          l.Prefix(prefixes / "default/World of Warcraft/pfx"),
                          l.Prefix(prefixes / "sideload/Battle.net")};
     }},
    {"Heroic, a game's own prefix with Proton",
     [](Layout& l) {
       // The file names other/custom, but drive_c is in other/custom/pfx, so the longer path is
       // the one expected. The second file names a folder that is not there.
       l.Config(l.home / ".config/heroic/GamesConfig/abc.json",
                "{\"abc\": {\"winePrefix\": " + Q(l.other / "custom") +
                    ", \"wineVersion\": {\"type\": \"proton\"}}, \"version\": \"v0\", "
                    "\"explicit\": true}");
       l.Config(l.home / ".config/heroic/GamesConfig/gone.json",
                "{\"gone\": {\"winePrefix\": " + Q(l.other / "gone") + "}}");
       return std::vector{l.Prefix(l.other / "custom/pfx")};
     }},
    {"Heroic, the defaults of config.json",
     [](Layout& l) {
       // The two settings are read differently: winePrefix is one prefix, while defaultWinePrefix
       // is a folder of them. Below the latter, a holds drive_c itself and b holds it under pfx.
       l.Config(l.home / ".config/heroic/config.json",
                "{\"defaultSettings\": {\"winePrefix\": " + Q(l.other / "default") +
                    ", \"defaultWinePrefix\": " + Q(l.other / "prefixes") +
                    "}, \"version\": \"v0\"}");
       return std::vector{l.Prefix(l.other / "default"), l.Prefix(l.other / "prefixes/a"),
                          l.Prefix(l.other / "prefixes/b/pfx")};
     }},
    {"Heroic from Flathub",
     [](Layout& l) {
       l.Config(l.home / ".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig/x.json",
                "{\"x\": {\"winePrefix\": " + Q(l.other / "x") + "}}");
       return std::vector{l.Prefix(l.other / "x")};
     }},
    // Faugus.
    {"Faugus, its games and folders",
     [](Layout& l) {
       // An entry without a prefix and a bare number stand in the list after the good entry; they
       // are passed over and the good one still counts.
       l.Config(l.home / ".local/share/faugus-launcher/games.json",
                "[{\"title\": \"WoW\", \"prefix\": " + Q(l.other / "wow") +
                    "}, {\"title\": \"none\"}, 7]");
       // default-prefix is a folder whose children are prefixes, here battlenet. Naming another
       // folder does not switch off ~/Faugus, where wow2 is still found.
       l.Config(l.home / ".config/faugus-launcher/config.json",
                "{\"default-prefix\": " + Q(l.other / "Faugus") + "}");
       return std::vector{l.Prefix(l.other / "wow"), l.Prefix(l.other / "Faugus/battlenet"),
                          l.Prefix(l.home / "Faugus/wow2")};
     }},
    // Launchers that keep their prefixes in one folder.
    {"umu", [](Layout& l) { return std::vector{l.Prefix(l.home / "Games/umu/umu-default")}; }},
    {"PortProton",
     [](Layout& l) {
       return std::vector{
           l.Prefix(l.home / ".local/share/PortWINE/PortProton/data/prefixes/BATTLE_NET")};
     }},
    {"CrossOver, a bottle without drive_c yet but with its registry",
     [](Layout& l) {
       // system.reg alone is enough to make the folder a bottle, while not-a-bottle, with neither
       // that file nor drive_c, is left out.
       fs::create_directories(l.home / ".cxoffice/Battle.net");
       testing::WriteAll(l.home / ".cxoffice/Battle.net/system.reg", "WINE REGISTRY Version 2\n");
       fs::create_directories(l.home / ".cxoffice/not-a-bottle");
       return std::vector{l.home / ".cxoffice/Battle.net"};
     }},

    // What adds nothing, and never stops the others.
    {"files over the size limit",
     [](Layout& l) {
       // The padding alone is as long as the limit, so whatever stands before it takes the file
       // over. A YAML comment and trailing blanks in JSON leave both files well formed: only their
       // size keeps the existing prefixes a and b out.
       std::string padding(kMaxLauncherFileBytes, ' ');
       l.Config(l.home / ".config/lutris/games/big.yml",
                "game:\n  prefix: " + Q(l.other / "a") + "\n#" + padding);
       l.Config(l.home / ".config/heroic/GamesConfig/big.json",
                "{\"big\": {\"winePrefix\": " + Q(l.other / "b") + "}}" + padding);
       l.Prefix(l.other / "a");
       l.Prefix(l.other / "b");
       return std::vector{l.Prefix(l.home / ".cxoffice/x")};
     }},
    {"link loops",
     [](Layout& l) {
       // A link whose target is its own name leads back to itself, and Faugus/a and Faugus/b lead
       // to each other. Following them fails with an error, which must not end the search before
       // umu's prefix is found.
       l.Link("loop.yml", l.home / ".config/lutris/games/loop.yml");
       l.Link("GamesConfig", l.home / ".config/heroic/GamesConfig");
       l.Link("bottles", l.home / ".local/share/bottles/bottles/bottles");
       l.Link(".cxoffice", l.home / ".cxoffice");
       l.Link("a", l.home / "Faugus/b");
       l.Link("b", l.home / "Faugus/a");
       return std::vector{l.Prefix(l.home / "Games/umu/x")};
     }},
    {"damaged and foreign files",
     [](Layout& l) {
       // The prefix p exists, so a damaged file that was half understood would show up as an extra
       // result.
       l.Prefix(l.other / "p");
       l.Config(l.home / ".config/lutris/games/a.yml", "game: {prefix: " + U(l.other / "p"));
       l.Config(l.home / ".config/heroic/GamesConfig/a.json",
                "{\"a\": {\"winePrefix\": " + Q(l.other / "p"));
       l.Config(l.home / ".config/heroic/config.json",
                "{\"defaultSettings\": {\"winePrefix\": 7}}");
       // This one is valid JSON, but the object sits a hundred arrays deep instead of directly in
       // the list of games.
       l.Config(l.home / ".local/share/faugus-launcher/games.json",
                std::string(100, '[') + "{\"prefix\": " + Q(l.other / "p") + "}" +
                    std::string(100, ']'));
       l.Config(l.home / ".local/share/bottles/data.yml", "\x01\x02\xff");
       l.Config(l.home / ".config/faugus-launcher/config.json", "default-prefix=/x");
       return std::vector{l.Prefix(l.home / ".cxoffice/x")};
     }},
    {"names that are not absolute, and prefixes that are not there",
     [](Layout& l) {
       l.Config(l.home / ".config/lutris/games/a.yml", "game:\n  prefix: Games/wow\n");
       l.Config(l.home / ".config/lutris/games/b.yml",
                "game:\n  prefix: " + Q(l.other / "missing") + "\n");
       l.Prefix(l.home / "Games/wow");
       // Unlike missing, this folder exists, but it has neither drive_c nor a registry file, so
       // being named does not make it a prefix.
       fs::create_directories(l.other / "empty");
       l.Config(l.home / ".config/heroic/GamesConfig/c.json",
                "{\"c\": {\"winePrefix\": " + Q(l.other / "empty") + "}}");
       return std::vector{l.home / "Games/wow"};  // as plain Wine's
     }},
};

// GTEST_SKIP returns from the function it stands in, so this is a macro: inside a helper function
// it would leave only the helper and the test would go on.
#define SKIP_WITHOUT_WINE_PREFIXES() \
  if (!HostsWinePrefixes()) GTEST_SKIP() << "no Wine prefixes on this system"

TEST(LaunchersTest, EachLauncherAsItWritesItsFiles) {
  SKIP_WITHOUT_WINE_PREFIXES();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case gets a folder of its own, so nothing laid out for one can be found in the next.
    testing::TempDir tmp;
    Layout layout(tmp.path());
    Paths want;
    for (const fs::path& p : c.make(layout)) want.push_back(U(p));
    // Comparing whole lists checks the order and the absence of duplicates and extras as well as
    // the prefixes themselves.
    EXPECT_EQ(FindWinePrefixes(U(layout.home), std::nullopt), want);
  }
}

// A file that names a prefix is read once while its size and time hold: the
// same bytes' worth of other content under the old time goes unseen, and a
// new time is read.
TEST(LaunchersTest, ReadsEachLauncherFileAgainOnlyWhenItChanges) {
  SKIP_WITHOUT_WINE_PREFIXES();
  size_t files = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::TempDir tmp;
    Layout layout(tmp.path());
    c.make(layout);
    // This first search is what reads the files and gives the result to hold the later ones
    // against. What make returns is not used, since the test above compares it.
    Paths first = FindWinePrefixes(U(layout.home), std::nullopt);
    for (const fs::path& config : layout.configs) {
      std::error_code ec;
      fs::file_time_type stamp = fs::last_write_time(config, ec);
      if (ec) continue;  // a link loop
      ++files;
      // A file of forty bytes becomes forty # signs, which name no prefix in YAML or JSON. If it
      // were read now, its prefixes would be gone from the next result. The old time goes back on
      // after the write, because writing changes it.
      testing::WriteAll(config, std::string(fs::file_size(config), '#'));
      fs::last_write_time(config, stamp);
    }
    EXPECT_EQ(FindWinePrefixes(U(layout.home), std::nullopt), first);

    Paths defaults_only = first;
    for (const fs::path& config : layout.configs) {
      std::error_code ec;
      // Five seconds ahead of now differs from the time just restored even where file times are
      // coarse.
      fs::last_write_time(config, fs::file_time_type::clock::now() + std::chrono::seconds(5), ec);
    }
    // With the # signs now read, only prefixes found in the default places remain. In the Faugus
    // case, other/wow and other/Faugus/battlenet go, and home/Faugus/wow2 stays.
    std::erase_if(defaults_only, [&](const std::string& p) {
      return p.starts_with(U(layout.other)) || p.starts_with(U(layout.home / "Lutris Prefixes"));
    });
    EXPECT_EQ(FindWinePrefixes(U(layout.home), std::nullopt), defaults_only);
  }
  // Guards against the loop passing without having gone through the files.
  EXPECT_GE(files, 12u);
}

// The whole way, from the launcher's file to the game's flavor folders: a game
// in a Heroic prefix run with Proton, one in a bottle of Bottles from
// Flathub registered on drive D:.
TEST(LaunchersTest, GamesInLaunchersPrefixesNeedNoConfiguration) {
  SKIP_WITHOUT_WINE_PREFIXES();
  testing::TempDir tmp;
  Layout l(tmp.path());
  // DefaultWoWDirs takes no arguments and goes by the environment, so HOME points to the layout
  // and the other variables are unset to keep the machine's own folders out.
  testing::ScopedEnv h("HOME", U(l.home));
  testing::ScopedEnv wp("WINEPREFIX", std::nullopt);
  testing::ScopedEnv x86("ProgramFiles(x86)", std::nullopt);
  testing::ScopedEnv pf("ProgramFiles", std::nullopt);

  l.Config(l.home / ".config/heroic/GamesConfig/wow.json",
           "{\"wow\": {\"winePrefix\": " + Q(l.other / "heroic") + "}}");
  // The file names other/heroic while the prefix is in its pfx folder, so the game is found only
  // if that step is made too.
  fs::path heroic_wow =
      l.Prefix(l.other / "heroic/pfx") / "drive_c/Program Files (x86)/World of Warcraft";
  fs::create_directories(heroic_wow / "_retail_");

  fs::path bottle = l.home / ".var/app/com.usebottles.bottles/data/bottles/bottles/Battle.net";
  // Drive d: leads to other/d, so the registered path comes out as other/d/Games/World of Warcraft
  // with _classic_ as its flavor.
  testing::MakePrefix(bottle, {{"d:", l.other / "d"}});
  testing::WriteAll(bottle / "system.reg",
                    testing::SystemReg("D:\\Games\\World of Warcraft\\_classic_"));
  fs::create_directories(l.other / "d/Games/World of Warcraft/_classic_");

  // Bottles comes before Heroic in the table.
  std::vector<Install> want = {{U(l.other / "d/Games/World of Warcraft"), "_classic_"},
                               {U(heroic_wow), "_retail_"}};
  EXPECT_EQ(FindInstalls(DefaultWoWDirs()), want);
}

TEST(LaunchersTest, EachLauncherOnceInTheTable) {
  std::vector<std::string_view> names;
  for (const LauncherSource& s : LauncherSources()) {
    EXPECT_NE(s.find, nullptr) << s.name;
    // names holds just the entries before this one, so the count is 0 unless a name comes twice.
    EXPECT_EQ(std::count(names.begin(), names.end(), s.name), 0) << s.name;
    names.push_back(s.name);
  }
  // The order is part of the check, because it decides the order of the prefixes found, as in the
  // test above where the bottle precedes Heroic's game.
  EXPECT_EQ(names, (std::vector<std::string_view>{"Wine", "Lutris", "Steam", "Bottles", "Heroic",
                                                  "Faugus", "umu", "PortProton", "CrossOver"}));
}

}  // namespace
}  // namespace bv
