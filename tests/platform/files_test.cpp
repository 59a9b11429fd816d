// The file operations' contract, run on whichever system builds it.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/path_text.h"
#include "platform/file_query.h"
#include "platform/folder_link.h"
#include "support/file_helpers.h"
#include "support/symbolic_link.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

using testing::EntriesStartingWith;
using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;
namespace fs = std::filesystem;

// Gives each test an empty folder with a non-ASCII name inside its own temporary one, so that
// paths built from dir_ also exercise the conversion of names. WriteFileAtomic and its relatives
// return an Error that is true on failure: EXPECT_FALSE means success here.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path() / PathFromUtf8("Félix");
    std::error_code ec;
    fs::create_directory(dir_, ec);
    ASSERT_FALSE(ec) << ec.message();
  }
  // An injected fault stays set across calls, so it is cleared even after a test that ended early;
  // otherwise the writes of the next test would fail.
  void TearDown() override { InjectAtomicWriteFaultForTesting(AtomicWriteFault::kNone); }

  TempDir tmp_;
  fs::path dir_;
};

TEST_F(FilesTest, WriteFileAtomicCreatesAndReplaces) {
  fs::path target = dir_ / PathFromUtf8("compañero.json");
  // The length is spelled out because the constructor would otherwise stop at the null and keep 5
  // of the 17 bytes.
  std::string first("first\0with a null", 17);
  ASSERT_FALSE(WriteFileAtomic(target, first));
  EXPECT_EQ(ReadAll(target), first);

  std::string big(1 << 20, 'x');
  // Marks 257 places, 4093 bytes apart, with the low byte of their offset: 0x00, 0xFD, 0xFA and so
  // on down by 3. That runs through all 256 byte values, line feed included, so a text-mode
  // translation or a misplaced block would show.
  for (size_t i = 0; i < big.size(); i += 4093) big[i] = static_cast<char>(i);
  ASSERT_FALSE(WriteFileAtomic(target, big));
  EXPECT_EQ(ReadAll(target), big);

  // Empty content is a valid write: the big file becomes an empty one, and is neither left alone
  // nor removed.
  ASSERT_FALSE(WriteFileAtomic(target, ""));
  EXPECT_EQ(ReadAll(target), "");
  EXPECT_TRUE(fs::is_regular_file(target));
  EXPECT_TRUE(EntriesStartingWith(dir_, ".bv-").empty());
}

TEST_F(FilesTest, WriteFileAtomicIntoMissingFolderCreatesNothing) {
  fs::path missing = dir_ / "missing";
  Error err = WriteFileAtomic(missing / "companion.json", "{}");
  EXPECT_TRUE(err);
  EXPECT_FALSE(fs::exists(missing));
  // The empty prefix matches any name, so this also rules out a temporary file left in the parent.
  EXPECT_TRUE(EntriesStartingWith(dir_, "").empty());
}

// Fails the write at each of its steps in turn, once over an existing file and once for a new
// name. Whatever the step, the old bytes stay, the new name does not appear and the temporary file
// is gone.
TEST_F(FilesTest, FailedWriteLeavesOldFileWholeAndNoTemporaryFile) {
  const AtomicWriteFault faults[] = {AtomicWriteFault::kCreate, AtomicWriteFault::kWrite,
                                     AtomicWriteFault::kFlush, AtomicWriteFault::kClose,
                                     AtomicWriteFault::kRename};
  fs::path target = dir_ / "companion.json";
  fs::path fresh = dir_ / "fresh.json";
  ASSERT_FALSE(WriteFileAtomic(target, "old content"));
  for (AtomicWriteFault fault : faults) {
    SCOPED_TRACE(static_cast<int>(fault));
    InjectAtomicWriteFaultForTesting(fault);
    Error err = WriteFileAtomic(target, "new content that never lands");
    Error fresh_err = WriteFileAtomic(fresh, "new");
    // Cleared before the checks, so that nothing after the two writes runs with the fault set.
    InjectAtomicWriteFaultForTesting(AtomicWriteFault::kNone);
    EXPECT_TRUE(err);
    EXPECT_TRUE(fresh_err);
    EXPECT_FALSE(err.message().empty());
    EXPECT_EQ(ReadAll(target), "old content");
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_TRUE(EntriesStartingWith(dir_, ".bv-").empty());
  }
  // Nothing sticks: the next write goes through.
  EXPECT_FALSE(WriteFileAtomic(target, "new"));
  EXPECT_EQ(ReadAll(target), "new");
}

// A real failure of the last step, without injection: the bytes reach the temporary file, but a
// file cannot replace a folder. The error has to name the step, and the temporary file must still
// be removed.
TEST_F(FilesTest, RenameOntoAFolderFailsAndKeepsTheFolder) {
  fs::path target = dir_ / "companion.json";
  ASSERT_TRUE(fs::create_directory(target));
  WriteAll(target / "inside", "kept");
  Error err = WriteFileAtomic(target, "bytes");
  EXPECT_TRUE(err);
  EXPECT_NE(err.message().find("rename"), std::string::npos) << err.message();
  EXPECT_TRUE(IsDir(target));
  EXPECT_EQ(ReadAll(target / "inside"), "kept");
  EXPECT_TRUE(EntriesStartingWith(dir_, ".bv-").empty());
}

TEST(TempFileNameTest, NamesTheTargetAndIsRecognisedForItOnly) {
  std::string name = TempFileName("Data.lua");
  EXPECT_TRUE(name.starts_with(".bv-Data.lua-")) << name;
  EXPECT_TRUE(name.ends_with(".tmp")) << name;
  EXPECT_NE(TempFileName("Data.lua"), name);  // random part
  EXPECT_TRUE(IsTempFileName(name, "Data.lua"));
  EXPECT_TRUE(IsTempFileName(TempFileName("Félix.json"), "Félix.json"));

  // Rows around the accepted form: .bv-, the target, a dash, exactly 12 lower-case letters or
  // digits, then .tmp. The target must match as a whole, so neither "Data" nor "Data.lua" claims a
  // name made for a longer one.
  struct Case {
    const char* name;
    const char* target;
    bool want;
  } cases[] = {
      {".bv-Data.lua-abcdefghij12.tmp", "Data.lua", true},
      {".bv-Data.lua-abcdefghij12.tmp", "Plan.lua", false},
      {".bv-Data.lua-abcdefghij12.tmp", "Data", false},
      {".bv-Data.lua.bak-abcdefghij12.tmp", "Data.lua", false},
      {".bv-Data.lua-abcdefghij1.tmp", "Data.lua", false},    // short random part
      {".bv-Data.lua-abcdefghij123.tmp", "Data.lua", false},  // long random part
      {".bv-Data.lua-ABCDEFGHIJ12.tmp", "Data.lua", false},
      {".bv-Data.lua-abcdefgh/j12.tmp", "Data.lua", false},
      {".bv-Data.lua-abcdefghij12.tmx", "Data.lua", false},
      {".bv-Data.lua-abcdefghij12", "Data.lua", false},
      {"Data.lua", "Data.lua", false},
      {".bv-key-12345678901234", "key", false},  // the key file's own temporary name
      {".bv--abcdefghij12.tmp", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsTempFileName(c.name, c.target), c.want) << c.name << " for " << c.target;
    // TempFileTarget takes no target to compare with, so it is checked against the rows that are
    // temporary names.
    if (c.want) {
      EXPECT_EQ(TempFileTarget(c.name), c.target) << c.name;
    }
  }
  EXPECT_EQ(TempFileTarget(".bv-Data.lua.bak-abcdefghij12.tmp"), "Data.lua.bak");
  EXPECT_EQ(TempFileTarget(".bv-Data.lua-abcdefghij1.tmp"), std::nullopt);
  EXPECT_EQ(TempFileTarget(".bv--abcdefghij12.tmp"), std::nullopt);
  EXPECT_EQ(TempFileTarget("Data.lua"), std::nullopt);
}

// Leftovers of killed writes, and everything beside them that must stay.
class StaleTempsTest : public FilesTest {
 protected:
  // Creates a file of the given age. The time is set after the write, since writing would make the
  // file new again.
  fs::path make(const std::string& name, std::chrono::seconds age) {
    fs::path p = dir_ / PathFromUtf8(name);
    WriteAll(p, "leftover");
    setAge(p, age);
    return p;
  }
  static void setAge(const fs::path& p, std::chrono::seconds age) {
    std::error_code ec;
    fs::last_write_time(p, fs::file_time_type::clock::now() - age, ec);
    EXPECT_FALSE(ec) << ec.message();
  }
};

// Covers both sides of the default age limit: files of 3 and 10 minutes go, those of 0 and 60
// seconds stay.
TEST_F(StaleTempsTest, RemovesOnlyOldTemporaryFilesOfTheTarget) {
  using std::chrono::minutes;
  using std::chrono::seconds;
  const std::string target = "companion.json";
  fs::path stale1 = make(TempFileName(target), minutes(10));
  fs::path stale2 = make(TempFileName(target), minutes(3));
  // The first two rows are the ones the later pass without an age limit removes; the checks below
  // find them by index, so their order matters.
  struct Kept {
    fs::path path;
    const char* why;
  } kept[] = {
      {make(TempFileName(target), seconds(0)), "just written: a write may be in progress"},
      {make(TempFileName(target), seconds(60)), "younger than kStaleTempAge"},
      {make(target, minutes(10)), "the target itself"},
      {make(TempFileName("Data.lua"), minutes(10)), "another target's"},
      {make(".bv-companion.json-notours.tmp", minutes(10)), "not our pattern"},
      {make("notes.txt", minutes(10)), "a foreign file"},
  };
  // This folder bears a temporary file's name but is new, so in the first pass its age alone could
  // spare it. The pass with a limit of zero shows that being a folder does.
  fs::path folder = dir_ / PathFromUtf8(TempFileName(target));
  ASSERT_TRUE(fs::create_directory(folder));
  WriteAll(folder / "inside", "x");

  Result<int> removed = RemoveStaleTemps(dir_, target);
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_EQ(*removed, 2);
  EXPECT_FALSE(fs::exists(stale1));
  EXPECT_FALSE(fs::exists(stale2));
  for (const Kept& k : kept) EXPECT_TRUE(fs::exists(k.path)) << k.why;
  EXPECT_EQ(ReadAll(folder / "inside"), "x");

  // Nothing more to do the second time; no age limit takes the younger ones,
  // and still never a folder.
  EXPECT_EQ(RemoveStaleTemps(dir_, target).value_or(-1), 0);
  // An error would turn into -1, which matches no count. The 2 are the files of 0 and 60 seconds.
  EXPECT_EQ(RemoveStaleTemps(dir_, target, seconds(0)).value_or(-1), 2);
  EXPECT_FALSE(fs::exists(kept[0].path));
  EXPECT_FALSE(fs::exists(kept[1].path));
  EXPECT_EQ(ReadAll(folder / "inside"), "x");
}

TEST_F(StaleTempsTest, LinksAreNeitherFollowedNorRemoved) {
  const std::string target = "Data.lua";
  fs::path outside = tmp_.path() / "outside";
  ASSERT_TRUE(fs::create_directory(outside));
  fs::path victim = outside / PathFromUtf8(TempFileName(target));
  WriteAll(victim, "someone else's");
  // Old enough to be removed if a link were followed, so its survival is not owed to its age.
  setAge(victim, std::chrono::minutes(10));
  // A folder link (a junction on Windows) and a file link, both named as
  // temporary files and leading to a stale one.
  fs::path folderLink = dir_ / PathFromUtf8(TempFileName(target));
  if (Error err = MakeFolderLink(folderLink, outside)) GTEST_SKIP() << err.message();
  fs::path fileLink = dir_ / PathFromUtf8(TempFileName(target));
  std::error_code ec;
  fs::create_symlink(victim, fileLink, ec);
  // The file link is optional: where it cannot be made, the test goes on with the folder link
  // alone.
  const bool fileLinks = !ec;  // Wine makes none

  // With no age limit the fresh links are not spared for being young, only for being links.
  Result<int> removed = RemoveStaleTemps(dir_, target, std::chrono::seconds(0));
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_EQ(*removed, 0);
  EXPECT_TRUE(IsLink(folderLink));
  if (fileLinks) {
    // symlink_status looks at the link itself; fs::status would follow it and report the victim.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(fileLink)));
  }
  EXPECT_EQ(ReadAll(victim), "someone else's");
}

// A folder that cannot be listed is reported as an error, not as 0 files removed, and the message
// contains its name.
TEST_F(StaleTempsTest, MissingFolderIsAnError) {
  Result<int> removed = RemoveStaleTemps(dir_ / "missing", "Data.lua");
  ASSERT_FALSE(removed);
  EXPECT_NE(removed.error().message().find("missing"), std::string::npos)
      << removed.error().message();
}

TEST_F(FilesTest, IsDir) {
  WriteAll(dir_ / "file", "x");
  fs::create_directory(dir_ / PathFromUtf8("Ünïcødé"));
  // Anything that is not an existing folder gives plain false, including a path that runs through
  // a file and the empty path.
  struct Case {
    fs::path path;
    bool want;
  } cases[] = {
      {dir_, true},
      {dir_ / PathFromUtf8("Ünïcødé"), true},
      {dir_ / "file", false},
      {dir_ / "missing", false},
      {dir_ / "file" / "below", false},
      {fs::path(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDir(c.path), c.want) << PathToUtf8(c.path);
}

TEST_F(FilesTest, LinksAreFollowed) {
  fs::path real = dir_ / "real";
  fs::path link = dir_ / "link";
  ASSERT_TRUE(fs::create_directory(real));
  std::error_code ec;
  fs::create_directory_symlink(real, link, ec);
  if (ec) GTEST_SKIP() << "no folder links here: " << ec.message();
  EXPECT_TRUE(IsDir(link));
  // Asserted first because two empty optionals compare equal, which would let the next check pass
  // with no identity at all.
  ASSERT_TRUE(IdentityOf(link).has_value());
  EXPECT_EQ(IdentityOf(link), IdentityOf(real));
}

// Unlike IsDir, which follows links, ListDir describes the entry itself: a link to a folder is
// marked as a link and not as a folder.
TEST_F(FilesTest, ListDirTellsLinksFromFolders) {
  ASSERT_TRUE(fs::create_directory(dir_ / "_retail_"));
  WriteAll(dir_ / "file", "x");
  // A real symbolic link: under Wine a Linux one, listed with the reparse
  // attribute but without its tag.
  testing::ScopedSymbolicLink alias("_retail_", dir_ / "_alias_");
  if (alias.error()) GTEST_SKIP() << "no symbolic links here: " << alias.error().message();
  Result<std::vector<DirEntry>> entries = ListDir(dir_);
  ASSERT_TRUE(entries) << entries.error().message();
  std::vector<std::string> got;
  for (const DirEntry& e : *entries) {
    got.push_back(e.name + (e.is_dir ? " dir" : "") + (e.is_link ? " link" : ""));
  }
  // The order is compared too: '_' sorts before 'f', and "_alias_" before "_retail_".
  EXPECT_EQ(got, (std::vector<std::string>{"_alias_ link", "_retail_ dir", "file"}));
  EXPECT_TRUE(IsLink(dir_ / "_alias_"));
}

// An identity belongs to the folder or file on disk and not to the path's text. Joining with /
// keeps "." and ".." in the path, so the spellings really differ when they reach IdentityOf.
TEST_F(FilesTest, IdentityDoesNotDependOnSpelling) {
  fs::path a = dir_ / "a";
  fs::path b = dir_ / "b";
  ASSERT_TRUE(fs::create_directory(a));
  ASSERT_TRUE(fs::create_directory(b));
  WriteAll(a / "file", "x");

  std::optional<FileIdentity> ida = IdentityOf(a);
  ASSERT_TRUE(ida.has_value());
  EXPECT_EQ(IdentityOf(dir_ / "." / "a"), ida);
  // Needs b to exist: on POSIX systems ".." is resolved from the real folder b.
  EXPECT_EQ(IdentityOf(b / ".." / "a"), ida);
  EXPECT_NE(IdentityOf(b), ida);
  EXPECT_NE(IdentityOf(a / "file"), ida);
  EXPECT_TRUE(IdentityOf(a / "file").has_value());
  EXPECT_FALSE(IdentityOf(dir_ / "missing").has_value());
}

// Creates three missing levels in one call, and counts a folder that already exists as success.
TEST_F(FilesTest, MakeDirs) {
  fs::path deep = dir_ / PathFromUtf8("Ärger") / "b" / "c";
  EXPECT_FALSE(MakeDirs(deep));
  EXPECT_TRUE(IsDir(deep));
  EXPECT_FALSE(MakeDirs(deep));  // already there

  WriteAll(dir_ / "file", "x");
  // A file in the place of a parent folder makes the call fail, and the file keeps its content.
  EXPECT_TRUE(MakeDirs(dir_ / "file" / "sub"));
  EXPECT_EQ(ReadAll(dir_ / "file"), "x");
}

}  // namespace
}  // namespace bv
