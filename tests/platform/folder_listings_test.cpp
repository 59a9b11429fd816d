#include "platform/folder_listings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/path_text.h"
#include "platform/file_query.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

using namespace std::chrono_literals;
using Times = FolderListings::Times;

// A folder whose stamp, entries and file system the test sets, on clocks the
// test moves.
struct FakeFolder {
  std::optional<FolderStamp> stamp = FolderStamp{{1, 2}, 1'000'000'000, 1'000'000'000};
  std::vector<std::string> names = {"a"};
  bool tracks = true;
  bool listable = true;
  Times now{std::chrono::steady_clock::time_point(100s),
            std::chrono::system_clock::time_point(1000s)};
  int listings = 0;

  FolderListings::System System() {
    return {.now = [this] { return now; },
            .stamp = [this](const std::string&) { return stamp; },
            .tracks = [this](const std::filesystem::path&) { return tracks; },
            .list = [this](const std::filesystem::path&) -> Result<std::vector<DirEntry>> {
              ++listings;
              if (!listable) return Fail("cannot list");
              std::vector<DirEntry> out;
              for (const std::string& n : names) out.push_back({n, true, false});
              return out;
            }};
  }
  void Pass(std::chrono::seconds real) {
    now.steady += real;
    now.wall += real;
  }
};

std::vector<std::string> Names(const std::optional<FolderListings::Listing>& l) {
  std::vector<std::string> out;
  if (l) {
    for (const DirEntry& e : *l->entries) out.push_back(e.name);
  }
  return out;
}

// A listing is kept only once its stamp has held long enough that no later
// change can share its tick; until then an entry added in the same tick (the
// stamp as it was) is found by listing again.
TEST(FolderListingsTest, AnEntryAddedInTheSameTickIsNeverMissed) {
  FakeFolder f;
  FolderListings listings(f.System());
  f.Pass(10s);  // the folder's times are old by the wall clock
  EXPECT_EQ(Names(listings.List("d")), (std::vector<std::string>{"a"}));
  f.names.push_back("b");  // same tick: the stamp stays
  f.Pass(1s);
  EXPECT_EQ(Names(listings.List("d")), (std::vector<std::string>{"a", "b"}));
  f.Pass(FolderListings::kSettle);
  EXPECT_EQ(Names(listings.List("d")), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(f.listings, 3);
  // Settled: listed no more while the stamp holds.
  f.Pass(10s);
  auto kept = listings.List("d");
  EXPECT_EQ(Names(kept), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(kept && kept->kept);
  EXPECT_EQ(f.listings, 3);
}

// Times new by the wall clock (a change just now, a folder dated ahead) are
// not trusted however long the stamp has been seen, nor are folders on file
// systems that do not keep their times.
TEST(FolderListingsTest, RecentTimesAndUntrackedFileSystemsAreListedEachTime) {
  struct Case {
    const char* what;
    std::chrono::seconds mod_age;  // how old the folder's times are by the wall clock
    bool tracks;
  } cases[] = {
      {"times ahead of the clock", -60s, true},
      {"times just now", 0s, true},
      {"FAT on Windows", 3600s, false},
  };
  for (const Case& c : cases) {
    FakeFolder f;
    const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           f.now.wall.time_since_epoch() - c.mod_age)
                           .count();
    f.stamp->mod_ns = f.stamp->change_ns = ns;
    f.tracks = c.tracks;
    FolderListings listings(f.System());
    for (int i = 0; i < 3; ++i) {
      (void)listings.List("d");
      f.now.steady += 10s;  // the wall clock stands: the times stay recent
      if (c.mod_age > 0s) f.now.wall += 10s;
    }
    f.names.push_back("b");
    EXPECT_EQ(Names(listings.List("d")), (std::vector<std::string>{"a", "b"})) << c.what;
    EXPECT_EQ(f.listings, 4) << c.what;
  }
}

// Once kept, a listing is taken again when anything in the stamp differs: a
// new entry or a renamed one (the times), or another folder under the same
// path (a renamed or replaced folder, a link pointed elsewhere).
TEST(FolderListingsTest, AnyChangeOfTheStampListsAgain) {
  struct Case {
    const char* what;
    void (*change)(FolderStamp&);
  } cases[] = {
      {"modification time", [](FolderStamp& s) { s.mod_ns += 1; }},
      {"change time", [](FolderStamp& s) { s.change_ns += 100; }},
      {"another folder", [](FolderStamp& s) { s.id.index += 1; }},
      {"another volume", [](FolderStamp& s) { s.id.volume += 1; }},
  };
  for (const Case& c : cases) {
    FakeFolder f;
    FolderListings listings(f.System());
    f.Pass(10s);
    (void)listings.List("d");
    f.Pass(10s);
    (void)listings.List("d");  // settled: kept from here
    f.Pass(10s);
    f.names = {"renamed"};
    c.change(*f.stamp);
    EXPECT_EQ(Names(listings.List("d")), (std::vector<std::string>{"renamed"})) << c.what;
    // The new stamp is new: listed again until it has settled in its turn.
    f.names = {"renamed", "added"};
    EXPECT_EQ(Names(listings.List("d")), (std::vector<std::string>{"renamed", "added"})) << c.what;
  }
}

TEST(FolderListingsTest, AMissingOrUnlistableFolderIsNothingAndForgotten) {
  FakeFolder f;
  FolderListings listings(f.System());
  f.Pass(10s);
  (void)listings.List("d");
  f.Pass(10s);
  (void)listings.List("d");
  auto stamp = f.stamp;
  f.stamp.reset();
  EXPECT_FALSE(listings.List("d"));
  f.stamp = stamp;  // back with the same stamp: listed, not taken from before
  f.names = {"x"};
  EXPECT_EQ(Names(listings.List("d")), (std::vector<std::string>{"x"}));
  f.listable = false;
  f.Pass(10s);
  EXPECT_FALSE(listings.List("d"));
  f.listable = true;
  f.names = {"y"};
  EXPECT_EQ(Names(listings.List("d")), (std::vector<std::string>{"y"}));
}

// The system's stamp of a real folder: every entry added, removed or renamed
// changes it (each change a tick of the file system's clock after the last);
// a file rewritten in place does not need to. Nothing for what is no folder.
TEST(FolderStampTest, ChangesWithEveryEntryAddedRemovedOrRenamed) {
  namespace fs = std::filesystem;
  testing::TempDir tmp;
  const fs::path dir = tmp.path() / "Account";
  fs::create_directories(dir / "A");
  EXPECT_TRUE(FolderTimesTrackEntries(dir)) << "the tests' temporary folder";
  struct Step {
    const char* what;
    void (*change)(const fs::path&);
  } steps[] = {
      {"folder added", [](const fs::path& d) { fs::create_directory(d / "B"); }},
      {"file added", [](const fs::path& d) { std::ofstream(d / "f.txt") << "x"; }},
      {"folder renamed", [](const fs::path& d) { fs::rename(d / "A", d / "A2"); }},
      {"file renamed over another",
       [](const fs::path& d) {
         std::ofstream(d / "g.tmp") << "y";
         fs::rename(d / "g.tmp", d / "f.txt");
       }},
      {"folder removed", [](const fs::path& d) { fs::remove(d / "B"); }},
  };
  std::optional<FolderStamp> last = StampFolder(dir);
  ASSERT_TRUE(last);
  for (const Step& step : steps) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // a later tick
    step.change(dir);
    std::optional<FolderStamp> now = StampFolder(dir);
    ASSERT_TRUE(now) << step.what;
    EXPECT_FALSE(*now == *last) << step.what;
    EXPECT_EQ(now->id, last->id) << step.what;
    last = now;
  }
  EXPECT_FALSE(StampFolder(dir / "f.txt"));
  EXPECT_FALSE(StampFolder(dir / "missing"));
  EXPECT_FALSE(FolderTimesTrackEntries(dir / "missing"));
}

// The forms that take UTF-8 text look at the same thing as those that take
// a path, names beyond ASCII included; nothing for what is missing, and no
// folder stamp for a file.
TEST(FolderStampTest, TheTextFormsAgreeWithThePathForms) {
  namespace fs = std::filesystem;
  testing::TempDir tmp;
  const fs::path dir = tmp.path() / PathFromUtf8("Félix Ω 世界");
  const fs::path file = dir / PathFromUtf8("Brisvane é.lua");
  fs::create_directories(dir);
  std::ofstream(file) << "12345";
  const std::string dirText = PathToUtf8(dir);
  const std::string fileText = PathToUtf8(file);

  std::optional<FolderStamp> stamp = StampFolderUtf8(dirText);
  ASSERT_TRUE(stamp);
  EXPECT_EQ(*stamp, *StampFolder(dir));
  EXPECT_FALSE(StampFolderUtf8(fileText));
  EXPECT_FALSE(StampFolderUtf8(dirText + "-missing"));

  std::optional<FileInfo> info = StatFollowUtf8(fileText);
  std::optional<FileInfo> byPath = StatFollow(file);
  ASSERT_TRUE(info && byPath);
  EXPECT_EQ(info->size, 5);
  EXPECT_EQ(info->mod_ns, byPath->mod_ns);
  EXPECT_FALSE(info->is_dir);
  ASSERT_TRUE(StatFollowUtf8(dirText));
  EXPECT_TRUE(StatFollowUtf8(dirText)->is_dir);
  EXPECT_FALSE(StatFollowUtf8(fileText + "-missing"));
}

}  // namespace
}  // namespace bv
