// The tar reader: what it gives for the forms tar writes, and every refusal
// of an entry that would land outside the folder or is not a file, folder
// or link.
#include "update/tar_reader.h"

#include <gtest/gtest.h>

#include "support/tar_builder.h"

namespace bv {
namespace {

using testing::TarBuilder;

TEST(TarReaderTest, ReadsFilesFoldersLinksAndLongNames) {
  // The 120-character component does not fit the 100-byte name field of a tar header, so the name
  // has to travel in an entry of its own.
  const std::string deep = "top/" + std::string(120, 'd') + "/file";
  // A long name or pax path applies to the entry that follows and replaces its own name. Those two
  // carriers are not entries themselves, so nine items give seven results.
  const std::string tar = TarBuilder()
                              .Folder("top/")
                              .File("./top/run", "#!/bin/sh\n", 0755)
                              .File("top//lib/a.so", "ELF")
                              .Link("top/lib/b.so", "a.so")
                              .Link("top/lib/up", "../run")
                              .LongName(deep)
                              .File("ignored-short-name", "long")
                              .PaxPath("top/pax-named")
                              .File("ignored-too", "pax")
                              .Done();
  Result<std::vector<TarEntry>> got = ReadTar(tar);
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_EQ(got->size(), 7u);
  const std::vector<TarEntry>& e = *got;
  // Paths come back in one form: the trailing slash, a leading "./" and doubled slashes are gone.
  EXPECT_EQ(e[0].path, "top");
  EXPECT_EQ(e[0].kind, TarEntry::Kind::kFolder);
  EXPECT_EQ(e[1].path, "top/run");
  EXPECT_EQ(e[1].data, "#!/bin/sh\n");
  EXPECT_TRUE(e[1].executable);
  EXPECT_EQ(e[2].path, "top/lib/a.so");
  EXPECT_FALSE(e[2].executable);
  EXPECT_EQ(e[3].kind, TarEntry::Kind::kLink);
  EXPECT_EQ(e[3].target, "a.so");
  // Targets are kept as written. This one climbs from top/lib to top and so stays inside, unlike
  // the links refused in the next test.
  EXPECT_EQ(e[4].target, "../run");
  EXPECT_EQ(e[5].path, deep);
  EXPECT_EQ(e[5].data, "long");
  EXPECT_EQ(e[6].path, "top/pax-named");
  EXPECT_EQ(e[6].data, "pax");
}

TEST(TarReaderTest, RefusesWhatWouldLeaveTheFolderOrIsNoFile) {
  struct Case {
    const char* name;
    std::string tar;
    const char* says;
  };
  // Raw() leaves off the closing blocks that Done() adds, so this archive is whole up to its
  // missing end.
  const std::string good = TarBuilder().File("top/a", "x").Raw();
  std::string badSum = TarBuilder().File("top/a", "x").Done();
  // Changes the first letter of the name while the stored checksum stays as it was.
  badSum[0] = 'T';
  std::string badSize = TarBuilder().File("top/a", "x").Done();
  badSize.replace(124, 3, "9zz");  // the checksum is wrong too: either refuses
  // Link targets are followed from the folder that holds the link. For top/l, "../../x" goes from
  // top to the root and then out; "a/../../../x" enters a first and needs one step more. The data
  // cut at 1500 leaves 988 of 2000 bytes after the 512-byte header, and the pax record claims 99
  // bytes but has 10.
  const Case cases[] = {
      {"absolute path", TarBuilder().File("/etc/passwd", "x").Done(), "an absolute path"},
      {"dot-dot", TarBuilder().File("top/../../x", "x").Done(), "\"..\" component"},
      {"dot-dot alone", TarBuilder().Folder("..").Done(), "\"..\" component"},
      {"long name with dot-dot", TarBuilder().LongName("top/../../x").File("a", "x").Done(),
       "\"..\" component"},
      {"pax path absolute", TarBuilder().PaxPath("/tmp/x").File("a", "x").Done(),
       "an absolute path"},
      {"link to an absolute path", TarBuilder().Link("top/l", "/etc").Done(), "absolute path"},
      {"link out of the folder", TarBuilder().Link("top/l", "../../x").Done(), "out of the folder"},
      {"link out through a folder", TarBuilder().Link("top/l", "a/../../../x").Done(),
       "out of the folder"},
      {"link at the top out", TarBuilder().Link("l", "../x").Done(), "out of the folder"},
      {"hard link", TarBuilder().Add("top/h", '1', "", "top/a").Done(), "type '1'"},
      {"character device", TarBuilder().Add("top/tty", '3').Done(), "type '3'"},
      {"fifo", TarBuilder().Add("top/fifo", '6').Done(), "type '6'"},
      {"names the folder itself", TarBuilder().Folder("./").Done(), "names the folder itself"},
      {"cut in a header", good.substr(0, 700), "cut short"},
      {"cut in the data", TarBuilder().File("top/a", std::string(2000, 'x')).Raw().substr(0, 1500),
       "cut short"},
      {"no end blocks", good, "cut short"},
      {"damaged header", badSum, "damaged header"},
      {"damaged size", badSize, "damaged"},
      {"damaged pax record", TarBuilder().Add("p", 'x', "99 path=x\n").File("a", "x").Done(),
       "damaged pax"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::vector<TarEntry>> got = ReadTar(c.tar);
    ASSERT_FALSE(got);
    // Only a part of the message is compared, so the reader may add details such as the entry's
    // name.
    EXPECT_NE(got.error().message().find(c.says), std::string::npos) << got.error().message();
  }
}

TEST(TarReaderTest, StopsAtTheEntryLimit) {
  const std::string tar = TarBuilder().File("a", "1").File("b", "2").File("c", "3").Done();
  // The limit is inclusive: three entries pass with 3. With 2 the whole read fails instead of
  // giving the first two.
  EXPECT_TRUE(ReadTar(tar, 3));
  Result<std::vector<TarEntry>> got = ReadTar(tar, 2);
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().message().find("more than 2 entries"), std::string::npos);
}

}  // namespace
}  // namespace bv
