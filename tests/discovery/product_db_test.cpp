/*
 * Checks the reading of the launcher's product database, from single varints up to the game
 * folders of a Wine prefix. Messages are built with the encoder and handed to the layer under
 * test: the varint and field reader first, then the function that picks install paths out of a
 * database's bytes, then the one that finds the file in a prefix and turns Windows paths into
 * existing folders. Damage at any layer is expected to give fewer paths or none, not wrong ones.
 * The products defined at the top are shared by these tests and by the one that writes the fuzz
 * seeds.
 */
#include "discovery/product_db.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "base/path_text.h"
#include "discovery/proto_encoder.h"
#include "discovery/proto_wire.h"
#include "discovery/wine_prefix_files.h"
#include "platform/wine_host.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

namespace fs = std::filesystem;
using namespace testing;  // the encoder
using Paths = std::vector<std::string>;

const std::string kRetailPath = "C:/Program Files (x86)/World of Warcraft";
const std::string kClassicPath = "D:/Games/World of Warcraft";
const std::string kPtrPath = "E:/PTR/World of Warcraft";

// The arguments are uid, code, family and install path. Only the family decides whether an entry
// counts, so the three entries with "wow" are the ones whose paths are expected.
const std::string kRetail = Product("wow", "wow", "wow", kRetailPath);
const std::string kClassic = Product("wow_classic", "wow_classic", "wow", kClassicPath);
// Shares its path with kRetail, so the lists expected below hold that path twice: the parser does
// not drop duplicates.
const std::string kEra = Product("wow_classic_era", "wow_classic_era", "wow", kRetailPath);
const std::string kDiablo =
    Product("diablo3", "d3", "diablo3", "C:/Program Files (x86)/Diablo III");
const std::string kAgent = Product("agent", "agent", "agent", "C:/ProgramData/Battle.net/Agent");

// n groups, one inside the other.
std::string NestedGroups(int n) {
  // Starts from one plain field and wraps it n times; with n at 0 that field is all there is.
  // Field numbers go 9, 10, 11 and round again, so a group directly inside another has a different
  // number and each end must be matched to its own start.
  std::string inside = VarintField(1, 1);
  for (int i = 0; i < n; ++i) inside = Group(static_cast<uint32_t>(9 + i % 3), inside);
  return inside;
}

TEST(ProtoWireTest, Varints) {
  // left is the number of bytes remaining after the call. Success takes the varint off the front:
  // 0x96 0x01 is 22 + 128 = 150 and leaves the z. Failure takes nothing, so left is then the full
  // length. Nine bytes carry 63 bits, which leaves room in the tenth for the values 0 and 1 only.
  struct Case {
    std::string in;
    std::optional<uint64_t> want;
    size_t left;
  } cases[] = {
      {std::string(1, '\0'), 0, 0},
      {"\x96\x01z", 150, 1},
      {"\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", UINT64_MAX, 0},
      {std::string(9, '\x80') + '\0', 0, 0},                           // padded, still ten bytes
      {"\xff\xff\xff\xff\xff\xff\xff\xff\xff\x02", std::nullopt, 10},  // past 64 bits
      {std::string(11, '\x80') + '\x00', std::nullopt, 12},            // longer than ten bytes
      {std::string(64, '\xff'), std::nullopt, 64},                     // endless
      {"\x80", std::nullopt, 1},                                       // cut off
      {"", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    std::string_view in = c.in;
    EXPECT_EQ(ReadVarint(in), c.want) << ::testing::PrintToString(c.in);
    // ReadVarint moves the view it is given, so the size is looked at after the call.
    EXPECT_EQ(in.size(), c.left) << ::testing::PrintToString(c.in);
  }
}

TEST(ProtoWireTest, ReadsFieldsSkipsGroupsAndBoundsNesting) {
  // The groups stand between fields 2 and 536870911, the highest number the format allows, and
  // must not appear in the numbers collected. The fields after them show that reading resumes at
  // the right byte.
  std::string message = VarintField(1, 300) + Fixed32Field(2, 0x01020304) + NestedGroups(5) +
                        Fixed64Field(536870911, 7) + BytesField(3, BytesField(4, "inner"));
  WireReader reader(message);
  std::vector<uint32_t> numbers;
  std::string_view inner;
  while (std::optional<WireField> f = reader.Next()) {
    numbers.push_back(f->number);
    if (f->number == 1) {
      EXPECT_EQ(f->value, 300u);
    } else if (f->number == 2) {
      EXPECT_EQ(f->value, 0x01020304u);
    } else if (f->number == 3) {
      // A nested reader comes from its parent so that the depth is carried along. The view kept in
      // inner points into message, which outlives the loop.
      std::optional<WireField> g = reader.Nested(f->bytes).Next();
      ASSERT_TRUE(g);
      inner = g->bytes;
    }
  }
  // Next gives nothing both at the end and on damage, so only this tells that the message was read
  // through.
  EXPECT_FALSE(reader.Damaged());
  EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 2, 536870911, 3}));
  EXPECT_EQ(inner, "inner");

  // Messages inside messages: the reader at the limit works, one deeper is
  // damaged from the start.
  std::string one = VarintField(1, 1);
  WireReader deep(one);
  // Each round goes one level deeper whatever the bytes are, so the same small message serves for
  // all levels and depth is the only difference between deep and deeper.
  for (int i = 0; i < WireReader::kMaxDepth; ++i) deep = deep.Nested(one);
  EXPECT_TRUE(deep.Next());
  EXPECT_FALSE(deep.Damaged());
  WireReader deeper = deep.Nested(one);
  EXPECT_FALSE(deeper.Next());
  EXPECT_TRUE(deeper.Damaged());

  // Damage stops the reader for good, after the fields before it.
  std::string damaged = VarintField(1, 1) + Tag(2, 6) + VarintField(3, 3);
  WireReader broken(damaged);
  EXPECT_TRUE(broken.Next());
  EXPECT_FALSE(broken.Next());
  EXPECT_FALSE(broken.Next());
  EXPECT_TRUE(broken.Damaged());
}

TEST(ProductDbTest, InstallPathsOfTheGamesFamily) {
  // Other families stand between the games, and the paths expected keep the order of the entries.
  const std::string db = ProductDb({kRetail, kDiablo, kClassic, kAgent, kEra});
  const Paths all = {kRetailPath, kClassicPath, kRetailPath};
  // What the launcher may add to an entry or the database that this reader
  // does not know: skipped.
  const std::string extras = Fixed32Field(20, 1) + Fixed64Field(21, 2) + NestedGroups(4) +
                             VarintField(536870911, 3) + BytesField(22, "\xff\xfe");
  // Five bytes of tag and length, then the rest up to the limit.
  const std::string padding =
      BytesField(15, std::string(static_cast<size_t>(kMaxProductDbBytes) - db.size() - 5, 'x'));
  ASSERT_EQ(db.size() + padding.size(), static_cast<size_t>(kMaxProductDbBytes));

  // In the second half of the table a single fault empties the result, even where it follows a
  // complete db or sits in another game's entry. In the case of fields given twice, the first
  // entry turns from wow to diablo3 and drops out, while the second turns to wow and gets
  // kPtrPath.
  struct Case {
    const char* name;
    std::string db;
    Paths want;
  } cases[] = {
      {"several families", db, all},
      {"the family decides, not the uid or code",
       ProductDb({Product("wow_beta", "wow", "hero", "C:/Heroes"),
                  Product("fenris_x", "wowxptr", "wow", kPtrPath)}),
       {kPtrPath}},
      {"family spelled otherwise",
       ProductDb(
           {Product("wow", "wow", "WoW", kRetailPath), Product("wow", "wow", "wow ", kRetailPath)}),
       {}},
      {"no install path", ProductDb({Product("wowt", "wowt", "wow", "")}), {}},
      {"no entries", ProductDb({}), {}},
      {"empty file", "", {}},
      {"unknown fields and wire types",
       extras + ProductDb({kRetail + extras, kClassic}) + extras,
       {kRetailPath, kClassicPath}},
      {"a field given twice counts as its last",
       ProductDb({kRetail + BytesField(6, "diablo3"), Product("d3", "d3", "diablo3", "C:/D3") +
                                                          BytesField(6, "wow") +
                                                          BytesField(3, BytesField(1, kPtrPath))}),
       {kPtrPath}},
      {"a family that is not text", ProductDb({kRetail + VarintField(6, 1)}), {kRetailPath}},
      {"groups nested to the limit",
       ProductDb({kRetail + NestedGroups(WireReader::kMaxDepth)}),
       {kRetailPath}},
      {"file at the size limit", db + padding, all},

      {"cut off", db.substr(0, db.size() - 1), {}},
      {"endless varint", db + std::string(32, '\xff'), {}},
      {"varint past 64 bits", db + Tag(1, 0) + std::string(9, '\xff') + '\x02', {}},
      {"length past the end", db + Tag(1, 2) + Varint(1000) + "abc", {}},
      {"length past the end of its entry",
       ProductDb({kRetail, Tag(3, 2) + Varint(50) + "short"}),
       {}},
      {"length of 2^64-1", db + Tag(1, 2) + Varint(UINT64_MAX), {}},
      {"field number 0", db + Tag(0, 0) + Varint(1), {}},
      {"wire type 6", ProductDb({kRetail + Tag(3, 6)}), {}},
      {"wire type 7", db + Tag(3, 7), {}},
      {"group end without its start", db + Tag(9, 4), {}},
      {"group without its end", db + Tag(9, 3) + VarintField(1, 1), {}},
      {"group ended by another number", db + Tag(9, 3) + Tag(8, 4), {}},
      {"groups nested too deep",
       ProductDb({kRetail + NestedGroups(WireReader::kMaxDepth + 1)}),
       {}},
      {"damage in another game's entry",
       ProductDb({kRetail, kDiablo.substr(0, kDiablo.size() - 2) + BytesField(6, "diablo3")}),
       {}},
      {"install path not UTF-8", ProductDb({Product("wow", "wow", "wow", "C:/W\xc3(W")}), {}},
      {"install path with a zero byte",
       ProductDb({Product("wow", "wow", "wow", std::string("C:/W\0W", 6))}),
       {}},
      {"file over the size limit", db + padding + "x", {}},
      {"foreign: a registry file", "WINE REGISTRY Version 2\n;; All keys relative to \n", {}},
      {"foreign: JSON", "{\"products\": [{\"family\": \"wow\"}]}", {}},
      {"foreign: PNG", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(WowInstallPathsFromProductDb(c.db), c.want) << c.name;
}

TEST(ProductDbTest, ACutFileGivesNothingOrTheEntriesBeforeTheCut) {
  const std::string db = ProductDb({kRetail, kDiablo, kClassic, kEra});
  const Paths all = {kRetailPath, kClassicPath, kRetailPath};
  size_t partial = 0;
  // Goes through each possible length, from the empty file to the whole one.
  for (size_t n = 0; n <= db.size(); ++n) {
    Paths got = WowInstallPathsFromProductDb(std::string_view(db).substr(0, n));
    // Must stop the test on failure, because the comparison below would otherwise read past the
    // end of all.
    ASSERT_LE(got.size(), all.size()) << n;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin())) << n;
    // Counts the cuts that fall on a boundary between entries: right after the first one, one path
    // of three is left.
    if (!got.empty() && got.size() < all.size()) ++partial;
  }
  EXPECT_GT(partial, 0u);  // cuts between entries leave the ones before
}

TEST(ProductDbTest, TakesAtMostSoManyPaths) {
  std::string db;
  // Three entries more than the limit. Going over it does not empty the result; the first paths
  // are kept, so the last one has the index just below the limit.
  for (size_t i = 0; i < kMaxProductDbPaths + 3; ++i) {
    db += BytesField(1, Product("wow", "wow", "wow", "C:/WoW" + std::to_string(i)));
  }
  Paths got = WowInstallPathsFromProductDb(db);
  ASSERT_EQ(got.size(), kMaxProductDbPaths);
  EXPECT_EQ(got.back(), "C:/WoW" + std::to_string(kMaxProductDbPaths - 1));
}

// Replaces a file already there, which lets the test below put one database after another in the
// same place.
void Write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

TEST(ProductDbTest, PrefixDatabaseNamesFoldersOnAnyDrive) {
  if (!HostsWinePrefixes()) GTEST_SKIP() << "no Wine prefixes on this system";
  TempDir tmp;
  fs::path prefix = tmp.path() / "pfx";
  fs::path data = tmp.path() / "data";
  // Drive d: leads out of the prefix, so D:/Games/World of Warcraft has to come out as the folder
  // under data. No e: is given, which leaves kPtrPath without a drive.
  MakePrefix(prefix, {{"c:", "../drive_c"}, {"d:", data}});
  fs::path retail = prefix / "drive_c" / "Program Files (x86)" / "World of Warcraft";
  fs::path classic = data / "Games" / "World of Warcraft";
  fs::create_directories(retail);
  fs::create_directories(classic);
  std::string p = PathToUtf8(prefix);
  fs::path db = PathFromUtf8(PrefixProductDbPath(p));
  EXPECT_EQ(db, prefix / "drive_c" / "ProgramData" / "Battle.net" / "Agent" / "product.db");

  EXPECT_EQ(PrefixProductDbWoWDirs(p), Paths{});  // no database
  // Uninstalled or moved products stay in the list: a folder that is not
  // there, or a drive the prefix does not have, adds nothing.
  Write(db, ProductDb({kRetail, Product("wow_beta", "wow_beta", "wow", "C:/Old/World of Warcraft"),
                       kDiablo, kClassic, Product("wowt", "wowt", "wow", kPtrPath)}));
  Paths both = {PathToUtf8(retail), PathToUtf8(classic)};
  EXPECT_EQ(PrefixProductDbWoWDirs(p), both);

  // A changed file is read again; a damaged or oversized one adds nothing.
  Write(db, ProductDb({kClassic}) + "\x01");
  EXPECT_EQ(PrefixProductDbWoWDirs(p), Paths{});
  Write(db, ProductDb({kClassic}));
  EXPECT_EQ(PrefixProductDbWoWDirs(p), Paths{PathToUtf8(classic)});
  // The filler alone is as long as the limit, so the file is over it although its entries are
  // good.
  Write(db, ProductDb({kRetail, kClassic}) +
                BytesField(15, std::string(static_cast<size_t>(kMaxProductDbBytes), 'x')));
  EXPECT_EQ(PrefixProductDbWoWDirs(p), Paths{});
}

// The fuzz target's seeds are this test's messages: run with
// BV_WRITE_PRODUCT_DB_SEEDS=fuzz/corpus/product_db_fuzz and
// --gtest_also_run_disabled_tests --gtest_filter=*WriteFuzzSeeds.
TEST(ProductDbTest, DISABLED_WriteFuzzSeeds) {
  const char* dir = std::getenv("BV_WRITE_PRODUCT_DB_SEEDS");
  // getenv gives null for a variable that is not set, so the test stops here before a path is made
  // from it.
  ASSERT_TRUE(dir) << "BV_WRITE_PRODUCT_DB_SEEDS names the folder";
  fs::path out = PathFromUtf8(dir);
  Write(out / "families.db", ProductDb({kRetail, kDiablo, kClassic, kAgent, kEra}));
  Write(out / "one_game.db", ProductDb({kRetail}));
  Write(out / "unknown_fields.db",
        ProductDb({kRetail + Fixed32Field(20, 1) + Fixed64Field(21, 2) + NestedGroups(4)}));
  // One level more than the reader accepts, so the seeds include a message that is refused as well
  // as ones that are read.
  Write(out / "groups_nested_deep.db",
        ProductDb({kRetail + NestedGroups(WireReader::kMaxDepth + 1)}));
}

}  // namespace
}  // namespace bv
