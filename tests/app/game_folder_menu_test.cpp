// The "Game folders" menu: the submenu as data, what the menu shows with and
// without a game, and its Add (through a stand-in folder chooser) and Remove
// on the configuration.
#include "app/game_folder_menu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tray.h"
#include "app/tray_fixture.h"
#include "base/path_text.h"
#include "support/eventually.h"
#include "support/file_helpers.h"
#include "support/symbolic_link.h"

namespace bv {
namespace {

namespace fs = std::filesystem;
using Kind = TrayItem::Kind;

// Spelled as UTF-8 bytes, so the text does not depend on the encoding the compiler assumes for the
// source. A hex escape swallows every hex digit after it; here each one is followed by a
// backslash, a space or the closing quote.
const std::string kDot = " \xC2\xB7 ";
const std::string kAdd = "Add a game folder\xE2\x80\xA6";

// title, key, enabled, kind, children's titles: enough to tell the shape.
struct Line {
  std::string title;
  std::string key;
  bool enabled = true;
  Kind kind = Kind::kItem;
  std::vector<std::string> children;
  // Compares all five fields, so a single EXPECT_EQ on two lists covers order, texts and state of
  // a whole menu.
  bool operator==(const Line&) const = default;
};
// GoogleTest prints a Line through this when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Line& l) {
  os << "{" << l.title << " | " << l.key << " | " << l.enabled << " | " << int(l.kind) << " |";
  for (const std::string& c : l.children) os << " " << c;
  return os << "}";
}

// Goes one level deep: a child becomes "title=key", such as "Remove=remove:/gone". A child's other
// fields and its own children are not compared.
std::vector<Line> linesOf(const std::vector<TrayItem>& items) {
  std::vector<Line> lines;
  for (const TrayItem& it : items) {
    Line l{it.title, it.key, it.enabled, it.kind, {}};
    for (const TrayItem& c : it.children) l.children.push_back(c.title + "=" + c.key);
    lines.push_back(std::move(l));
  }
  return lines;
}

// A folder as the system writes it: '\\' for '/' on Windows.
std::string sys(std::string path) {
  // Works on the by-value copy. The cast is needed on Windows, where the separator is a wchar_t.
  for (char& c : path) {
    if (c == '/') c = static_cast<char>(fs::path::preferred_separator);
  }
  return path;
}

// Disabled and without a key: such a line only informs.
Line info(std::string title) { return Line{std::move(title), "", false, Kind::kItem, {}}; }
// The title has the system's separators, but the key keeps the configured text. On Windows "/gone"
// is shown as "\gone" while its key stays "remove:/gone".
Line added(const std::string& dir) {
  return Line{sys(dir), "", true, Kind::kItem, {"Remove=remove:" + dir}};
}
const Line kSep{"", "", true, Kind::kSeparator, {}};
const Line kAddLine{kAdd, "add", true, Kind::kItem, {}};

TEST(GameFolderMenuItemsTest, InstallationsThenAddedFoldersThenAdd) {
  const Install retail{"/games/wow", "_retail_"};
  const Install era{"/games/wow", "_classic_era_"};
  struct Case {
    std::string name;
    std::vector<InstallInUse> installs;
    std::vector<std::string> added;
    std::vector<Line> want;
  };
  // Added folders get a block and a separator of their own only when there are some. In the last
  // case /games/wow is both found and added, so it appears twice: as an information line and as an
  // entry with Remove. Only a count of 1 gives "account"; 0 and 2 give "accounts".
  const std::vector<Case> cases = {
      {"nothing found, nothing added", {}, {}, {info("WoW not found"), kSep, kAddLine}},
      {"an added folder with no game in it",
       {},
       {"/gone"},
       {info("WoW not found"), kSep, added("/gone"), kSep, kAddLine}},
      {"two flavors of one installation, counted",
       {{era, 1}, {retail, 2}},
       {},
       {info("_classic_era_" + kDot + sys("/games/wow") + kDot + "1 account"),
        info("_retail_" + kDot + sys("/games/wow") + kDot + "2 accounts"), kSep, kAddLine}},
      {"found and added",
       {{retail, 0}},
       {"/games/wow", "/other"},
       {info("_retail_" + kDot + sys("/games/wow") + kDot + "0 accounts"), kSep,
        added("/games/wow"), added("/other"), kSep, kAddLine}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linesOf(GameFolderMenuItems(c.installs, c.added)), c.want) << c.name;
  }
}

TEST(GameFolderMenuItemsTest, RemoveKeysNameTheFolder) {
  // The folder is all the text after the prefix, so the colon in "D:\Games\WoW" stays part of it.
  // An empty folder and a key without the prefix both give nullopt.
  EXPECT_EQ(RemovedFolderOfKey("remove:/games/wow"), "/games/wow");
  EXPECT_EQ(RemovedFolderOfKey("remove:D:\\Games\\WoW"), "D:\\Games\\WoW");
  EXPECT_EQ(RemovedFolderOfKey("remove:"), std::nullopt);
  EXPECT_EQ(RemovedFolderOfKey("add"), std::nullopt);
}

// Replaces the tray's hooks with functions that use the fields below. A test queues answers in
// picks_, the chooser hook takes them out, and messages gather in told_. The chooser runs outside
// the test's thread, so mu_ guards what both sides touch.
class GameFolderMenuTest : public testing::TrayFixture {
 protected:
  void SetUp() override {
    TrayFixture::SetUp();
    // A fatal failure in the base SetUp() only leaves that function, so it has to be checked
    // before the tray is used.
    if (HasFatalFailure()) return;
    fs::create_directories(game_ / "_retail_" / "Interface" / "AddOns");
    fs::create_directories(tmp_.path() / "Documents");
    t_.agent.status = [this] {
      std::lock_guard lock(mu_);
      return status_;
    };
    // Keeps the tray's callback, so that a test can deliver a status by calling onStatus_. The
    // tests do so after startLoop().
    t_.agent.setOnStatus = [this](std::function<void(Status)> f) { onStatus_ = std::move(f); };
    t_.autoStart = [] { return false; };
    t_.accountsOf = [](const Install& in) { return in.Flavor == "_retail_" ? 2 : 0; };
    t_.tell = [this](const std::string& message) {
      std::lock_guard lock(mu_);
      told_.push_back(message);
    };
    t_.pickFolder = [this](const FolderPickerOptions& options) {
      std::lock_guard lock(mu_);
      titles_.push_back(options.title);
      // front() needs a non-empty deque: an answer must be queued before each opening, which
      // pick() does.
      Result<std::optional<std::string>> next = picks_.front();
      picks_.pop_front();
      return next;
    };
  }
  void TearDown() override {
    // The chooser's task ends before the tray it uses goes.
    hold_ = false;
    // hold_ is cleared first because a chooser waiting on it would keep picking true for the whole
    // of this wait.
    EXPECT_TRUE(testing::Eventually([&] { return !t_.picking; }));
    TrayFixture::TearDown();
  }

  // Clicks the item with `key` (none: the item itself), then waits for the
  // chooser's task and the command to end.
  void pick(int id, const std::string& key, Result<std::optional<std::string>> answer) {
    {
      // The lock ends with this block, before the click, since the chooser hook takes the same
      // mutex.
      std::lock_guard lock(mu_);
      picks_.push_back(std::move(answer));
    }
    key.empty() ? click(id) : click(id, key);
    settle();
    // Both conditions are needed: empty picks_ shows that the chooser took its answer, and a false
    // picking that its task has ended. A false picking alone would also hold before the task
    // began.
    EXPECT_TRUE(testing::Eventually([&] {
      std::lock_guard lock(mu_);
      return picks_.empty() && !t_.picking;
    }));
  }
  // Copies under the lock, so the caller can compare the list without holding it.
  std::vector<std::string> told() {
    std::lock_guard lock(mu_);
    return told_;
  }
  // Reads the fixture's own directory, dir_; tmp_ holds only the game folders.
  std::unique_ptr<Config> saved() {
    Result<std::unique_ptr<Config>> c = LoadConfig(dir_.path());
    EXPECT_TRUE(c);
    return c ? std::move(*c) : nullptr;
  }

  testing::TempDir tmp_;
  fs::path game_ = tmp_.path() / "World of Warcraft";
  Status status_;
  std::function<void(Status)> onStatus_;
  std::deque<Result<std::optional<std::string>>> picks_;
  std::vector<std::string> told_, titles_;
  std::atomic<bool> hold_{false};  // a chooser stays open while set
};

TEST_F(GameFolderMenuTest, AddStandsAtTheTopOnlyWhileNoGameIsFound) {
  startLoop();
  EXPECT_TRUE(itemOf(t_.addGameFolder).visible);
  EXPECT_EQ(itemOf(t_.addGameFolder).title, kAdd);
  EXPECT_LT(t_.addGameFolder, t_.connect);  // beside the status
  EXPECT_FALSE(itemOf(t_.gameFolders).visible);

  const Install retail{PathToUtf8(game_), "_retail_"};
  Status s;
  s.Installs = {retail};
  onStatus_(s);
  EXPECT_FALSE(itemOf(t_.addGameFolder).visible);
  const TrayItem folders = itemOf(t_.gameFolders);
  EXPECT_TRUE(folders.visible);
  EXPECT_EQ(folders.title, "Game folders");
  // One installation, a separator and Add. Nothing was added by hand, so there is no block between
  // them.
  ASSERT_EQ(folders.children.size(), 3u);
  EXPECT_EQ(folders.children[0].title, "_retail_" + kDot + PathToUtf8(game_) + kDot + "2 accounts");

  // The game gone again, but a folder added: the submenu stays to remove it.
  cfg_->SetWoWDirs({PathToUtf8(game_)});
  // A status without installs makes the tray build the menu again, now with the folder just set in
  // cfg_. The added folder is at index 2, after "WoW not found" and a separator.
  onStatus_(Status{});
  EXPECT_TRUE(itemOf(t_.addGameFolder).visible);
  EXPECT_TRUE(itemOf(t_.gameFolders).visible);
  EXPECT_EQ(itemOf(t_.gameFolders).children[2].title, PathToUtf8(game_));
}

TEST_F(GameFolderMenuTest, AddedThroughTheChooserOnceByIdentityAndSaved) {
  startLoop();
  const std::string game = PathToUtf8(game_);
  // From the top of the menu: a folder deep in the game.
  pick(t_.addGameFolder, "",
       std::optional<std::string>(PathToUtf8(game_ / "_retail_" / "Interface")));
  EXPECT_EQ(titles_, std::vector<std::string>{"Choose the folder of the game"});
  EXPECT_EQ(cfg_->WoWDirs(), std::vector<std::string>{game});
  EXPECT_EQ(saved()->WoWDirs(), std::vector<std::string>{game});
  EXPECT_EQ(told(), std::vector<std::string>{"Added the game folder " + game + " (_retail_).\n"});
  // The submenu lists it at once, with its Remove.
  const std::vector<TrayItem> children = itemOf(t_.gameFolders).children;
  // No status was sent since the click, so the command itself must have refreshed the submenu.
  // Index 2 again follows one information line and a separator; the assertion guards the reads
  // below.
  ASSERT_GE(children.size(), 3u);
  EXPECT_EQ(children[2].title, game);
  EXPECT_EQ(children[2].children.at(0).key, "remove:" + game);

  // The same folder through a link, from the submenu: not a second entry.
  testing::ScopedSymbolicLink link("World of Warcraft", tmp_.path() / "WoW");
  // Some systems let only privileged users create links, so this part is skipped when the link
  // could not be made. Its target is relative and resolves from tmp_, where the link lies.
  if (!link.error()) {
    pick(t_.gameFolders, "add", std::optional<std::string>(PathToUtf8(tmp_.path() / "WoW")));
    EXPECT_EQ(told().back(), game + " is already among the game folders (_retail_).\n");
    EXPECT_EQ(saved()->WoWDirs(), std::vector<std::string>{game});
  }
}

TEST_F(GameFolderMenuTest, RefusalsCancelAndNoChooserChangeNothing) {
  startLoop();
  const std::string docs = PathToUtf8(tmp_.path() / "Documents");
  pick(t_.addGameFolder, "", std::optional<std::string>(docs));
  pick(t_.addGameFolder, "", std::optional<std::string>());  // cancelled: nothing said
  pick(t_.addGameFolder, "", std::unexpected(errNoFolderPicker));
  pick(t_.addGameFolder, "", std::unexpected(Error::New("the chooser broke")));
  const std::vector<std::string> said = told();
  // Four clicks give three messages, as the cancelled one is silent: said[1] belongs to the third
  // click and said[2] to the fourth.
  ASSERT_EQ(said.size(), 3u);
  // A refusal arrives without the line break that the success messages keep at their end.
  EXPECT_EQ(said[0], "no game found in " + docs +
                         ": choose the folder that holds _retail_ or _classic_era_");
  EXPECT_TRUE(said[1].starts_with("There is no folder chooser on this system.")) << said[1];
  EXPECT_NE(said[1].find(" -add-game-folder FOLDER"), std::string::npos) << said[1];
  EXPECT_TRUE(said[2].starts_with("The folder chooser did not work.")) << said[2];
  EXPECT_NE(said[2].find(" -add-game-folder FOLDER"), std::string::npos) << said[2];
  EXPECT_TRUE(cfg_->WoWDirs().empty());
  EXPECT_FALSE(fs::exists(dir_.path() / "companion.json"));

  // A click while the chooser is open opens no second one.
  std::atomic<int> opened = 0;
  // Set before the click, so that the first chooser is still open when the second click comes.
  hold_ = true;
  t_.pickFolder = [&](const FolderPickerOptions&) -> Result<std::optional<std::string>> {
    ++opened;
    EXPECT_TRUE(testing::Eventually([&] { return !hold_; }));
    return std::optional<std::string>();
  };
  click(t_.addGameFolder);
  settle();
  // Without this wait the second click could come before any chooser was open and would prove
  // nothing.
  ASSERT_TRUE(testing::Eventually([&] { return opened == 1; }));
  click(t_.addGameFolder);
  settle();
  hold_ = false;
  // The hook refers to the local counter, so its task has to end before the test returns.
  EXPECT_TRUE(testing::Eventually([&] { return !t_.picking; }));
  EXPECT_EQ(opened, 1);
}

TEST_F(GameFolderMenuTest, RemoveTakesTheFolderOffTheListOnly) {
  const std::string game = PathToUtf8(game_);
  const std::string other = PathToUtf8(tmp_.path() / "other");
  cfg_->SetWoWDirs({game, other});
  // Save() gives an error, so false means success. With both folders on disk first, the shorter
  // list read back below can only come from Remove.
  ASSERT_FALSE(cfg_->Save());
  startLoop();
  click(t_.gameFolders, "remove:" + game);
  settle();
  EXPECT_EQ(cfg_->WoWDirs(), std::vector<std::string>{other});
  EXPECT_EQ(saved()->WoWDirs(), std::vector<std::string>{other});
  EXPECT_TRUE(fs::is_directory(game_ / "_retail_" / "Interface" / "AddOns"));
  EXPECT_EQ(told(), std::vector<std::string>{"Removed the game folder " + game +
                                             ". Nothing on disk was deleted.\n"});
  for (const TrayItem& c : itemOf(t_.gameFolders).children) EXPECT_NE(c.title, game);
  EXPECT_EQ(logged().back(), "T game folder removed: " + game + "\n");
}

}  // namespace
}  // namespace bv
