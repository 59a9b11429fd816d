#include "base/gzip.h"

#include <gtest/gtest.h>

#include <string>

namespace bv {
namespace {

// What the stream itself shows of how it was made: a bare header, and in its
// extra flags the level asked for: the upload's is neither the fastest nor
// the slowest (the service's own gunzip checks the contents, see the upload
// tests), the backups' the fastest.
TEST(GzipTest, BareHeaderAndTheLevelAskedFor) {
  const std::string text = R"({"schema":1,"db":{"characters":{"A":{},"B":{}}}})";
  struct Case {
    Result<std::string> gz;
    int extraFlags;  // 2 is slowest, 4 fastest
  } cases[] = {{GzipCompress(text), 0},
               {GzipCompress(text, kGzipUploadLevel), 0},
               {GzipCompress(text, kGzipFastestLevel), 4}};
  for (const Case& c : cases) {
    ASSERT_TRUE(c.gz) << c.gz.error().message();
    ASSERT_GE(c.gz->size(), 18u);
    const auto* b = reinterpret_cast<const unsigned char*>(c.gz->data());
    EXPECT_EQ(b[0], 0x1f);
    EXPECT_EQ(b[1], 0x8b);
    EXPECT_EQ(b[2], 8);                       // deflate
    EXPECT_EQ(b[3], 0);                       // no name, no comment, no extra
    EXPECT_EQ(b[4] | b[5] | b[6] | b[7], 0);  // modification time 0
    EXPECT_EQ(b[8], c.extraFlags);
    auto back = GzipDecompress(*c.gz, text.size());
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, text);
  }
}

TEST(GzipTest, DecompressGivesBackTheContent) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "[\"k" + std::to_string(i * 7919 % 1000) + "\"] = true,\n";
  for (const std::string& content : {std::string(), std::string("\0x\xff", 3), text}) {
    auto gz = GzipCompress(content);
    ASSERT_TRUE(gz) << gz.error().message();
    auto back = GzipDecompress(*gz, content.size());
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, content);
  }
}

// Whatever a damaged file holds is an error, never a crash or a huge
// allocation (the sanitizer preset watches the first).
TEST(GzipTest, DecompressRefusesDamageAndExcess) {
  std::string text(100000, 'a');
  for (int i = 0; i < 100000; i += 37) text[i] = static_cast<char>('a' + i % 26);
  auto gz = GzipCompress(text);
  ASSERT_TRUE(gz);
  std::string flipped = *gz;
  flipped[flipped.size() / 2] ^= 0x40;
  std::string badCrc = *gz;
  badCrc[badCrc.size() - 6] ^= 1;
  std::string hugeSize = *gz;  // the trailer claims 4 GiB - 1
  for (size_t i = hugeSize.size() - 4; i < hugeSize.size(); ++i) hugeSize[i] = '\xff';
  std::string smallSize = *gz;  // the trailer claims less than there is
  smallSize[smallSize.size() - 4] = 1;
  smallSize[smallSize.size() - 3] = 0;
  smallSize[smallSize.size() - 2] = 0;
  smallSize[smallSize.size() - 1] = 0;
  struct Case {
    const char* what;
    std::string gz;
    uint64_t limit;
  } cases[] = {
      {"empty", "", 1 << 20},
      {"cut short", gz->substr(0, gz->size() / 2), 1 << 20},
      {"cut in the trailer", gz->substr(0, gz->size() - 1), 1 << 20},
      {"a bit flipped", flipped, 1 << 20},
      {"wrong check sum", badCrc, 1 << 20},
      {"trailing bytes", *gz + "x", 1 << 20},
      {"not gzip", std::string(64, 'z'), 1 << 30},
      {"stated size absurd", hugeSize, uint64_t{1} << 33},
      {"stated size short", smallSize, 1 << 20},
      {"over the limit", *gz, text.size() - 1},
  };
  for (const Case& c : cases) {
    auto got = GzipDecompress(c.gz, c.limit);
    ASSERT_FALSE(got) << c.what;
    EXPECT_TRUE(got.error().message().starts_with("gzip: ")) << c.what;
  }
}

}  // namespace
}  // namespace bv
