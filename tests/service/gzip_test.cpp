#include "service/gzip.h"

#include <gtest/gtest.h>

namespace bv {
namespace {

// What the stream itself shows of how it was made: a bare header, and in its
// extra flags a level that is neither the fastest nor the slowest (the
// service's own gunzip checks the contents, see the upload tests).
TEST(GzipTest, BareHeaderAndAMiddleLevel) {
  auto gz = GzipCompress(R"({"schema":1,"db":{"characters":{"A":{},"B":{}}}})");
  ASSERT_TRUE(gz) << gz.error().message();
  ASSERT_GE(gz->size(), 18u);
  const auto* b = reinterpret_cast<const unsigned char*>(gz->data());
  EXPECT_EQ(b[0], 0x1f);
  EXPECT_EQ(b[1], 0x8b);
  EXPECT_EQ(b[2], 8);                       // deflate
  EXPECT_EQ(b[3], 0);                       // no name, no comment, no extra
  EXPECT_EQ(b[4] | b[5] | b[6] | b[7], 0);  // modification time 0
  EXPECT_EQ(b[8], 0);                       // extra flags: 2 is slowest, 4 fastest
}

}  // namespace
}  // namespace bv
