// ReadRegularFile's contract, run on whichever system builds it.
#include "platform/regular_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <system_error>

#include "base/path_text.h"
#include "platform/folder_link.h"
#include "support/file_helpers.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

using testing::TempDir;
using testing::WriteAll;
namespace fs = std::filesystem;

// Every byte value, NULs included, over several read buffers' worth.
std::string Content() {
  std::string bytes(300007, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

fs::path MakeFile(const fs::path& dir, const std::string& bytes) {
  fs::path file = dir / PathFromUtf8("Brisvane é.lua");
  WriteAll(file, bytes);
  return file;
}

// A file of `size` bytes that takes no room on the disk.
fs::path MakeSparse(const fs::path& dir, uint64_t size) {
  fs::path file = MakeFile(dir, "");
  std::error_code ec;
  fs::resize_file(file, size, ec);
  EXPECT_FALSE(ec) << ec.message();
  return file;
}

// A symbolic link to a regular file; empty where such links cannot be made.
fs::path MakeFileLink(const fs::path& dir) {
  fs::path target = dir / "target.lua";
  WriteAll(target, Content());
  fs::path link = dir / "link.lua";
  std::error_code ec;
  fs::create_symlink(target, link, ec);
  return ec ? fs::path() : link;
}

// A folder link as the program makes them (a junction on Windows) to a
// folder holding the content; gives the link itself or the file through it,
// or nothing where such links cannot be made (Wine 8).
fs::path MakeFolderLinkTo(const fs::path& dir, bool fileInside) {
  fs::path target = dir / "SavedVariables";
  fs::create_directory(target);
  MakeFile(target, Content());
  fs::path link = dir / "linked";
  if (MakeFolderLink(link, target)) return fs::path();
  return fileInside ? link / PathFromUtf8("Brisvane é.lua") : link;
}

enum class Outcome { kContent, kNotRegular, kOpenFails, kTooLarge };

struct Case {
  const char* name;
  std::function<fs::path(const fs::path& dir)> make;
  uint64_t limit;
  Outcome outcome;
  std::string content = "";  // kContent
  uint64_t size = 0;         // kTooLarge: the size reported
};

// Names the case in test listings (CTest shows the parameter).
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr uint64_t kMiB = uint64_t{1} << 20;

const Case kCases[] = {
    {"RegularFile", [](const fs::path& d) { return MakeFile(d, Content()); }, kMiB,
     Outcome::kContent, Content()},
    {"LinkToRegularFile", MakeFileLink, kMiB, Outcome::kContent, Content()},
    {"EmptyFileUnderZeroLimit", [](const fs::path& d) { return MakeFile(d, ""); }, 0,
     Outcome::kContent, ""},
    {"ExactlyAtLimit", [](const fs::path& d) { return MakeFile(d, std::string(4096, 'x')); }, 4096,
     Outcome::kContent, std::string(4096, 'x')},
    {"OneByteOverLimit", [](const fs::path& d) { return MakeFile(d, std::string(4097, 'x')); },
     4096, Outcome::kTooLarge, "", 4097},
    // Past 32 bits, so a size cut to 32 bits would pass the check; the size
    // reported is the file's, not the bytes read, so nothing was read.
    {"SparseFileOverLimit",
     [](const fs::path& d) { return MakeSparse(d, (uint64_t{5} << 30) + 3); }, kMiB,
     Outcome::kTooLarge, "", (uint64_t{5} << 30) + 3},
    {"Folder",
     [](const fs::path& d) {
       fs::create_directory(d / "folder.lua");
       return d / "folder.lua";
     },
     kMiB, Outcome::kNotRegular},
    {"FileThroughFolderLink", [](const fs::path& d) { return MakeFolderLinkTo(d, true); }, kMiB,
     Outcome::kContent, Content()},
    {"FolderLink", [](const fs::path& d) { return MakeFolderLinkTo(d, false); }, kMiB,
     Outcome::kNotRegular},
    {"Missing", [](const fs::path& d) { return d / "missing.lua"; }, kMiB, Outcome::kOpenFails},
};

class ReadRegularFileTest : public ::testing::TestWithParam<Case> {};

TEST_P(ReadRegularFileTest, ReadsOnlyRegularFilesWithinTheLimit) {
  const Case& c = GetParam();
  TempDir tmp;
  fs::path dir = tmp.path() / PathFromUtf8("Félix");
  fs::create_directory(dir);
  fs::path path = c.make(dir);
  if (path.empty()) GTEST_SKIP() << "such links cannot be made here";

  Result<std::string> got = ReadRegularFile(path, c.limit);
  const std::string name = PathToUtf8(path);
  if (c.outcome == Outcome::kContent) {
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->size(), c.content.size());
    EXPECT_TRUE(*got == c.content);
    return;
  }
  ASSERT_FALSE(got);
  const Error& err = got.error();
  const FileTooLarge* tooLarge = As<FileTooLarge>(err);
  EXPECT_NE(err.message().find(name), std::string::npos) << err.message();
  EXPECT_EQ(Is(err, errNotRegularFile), c.outcome == Outcome::kNotRegular) << err.message();
  EXPECT_EQ(tooLarge != nullptr, c.outcome == Outcome::kTooLarge) << err.message();
  switch (c.outcome) {
    case Outcome::kNotRegular:
      EXPECT_EQ(err.message(), name + ": not a regular file");
      break;
    case Outcome::kOpenFails:
      // The system's own reason follows.
      EXPECT_EQ(err.message().rfind("open " + name + ": ", 0), 0u) << err.message();
      EXPECT_GT(err.message().size(), ("open " + name + ": ").size());
      break;
    case Outcome::kTooLarge:
      ASSERT_NE(tooLarge, nullptr);
      EXPECT_EQ(tooLarge->size, c.size);
      EXPECT_EQ(tooLarge->limit, c.limit);
      break;
    case Outcome::kContent:
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ReadRegularFileTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace bv
