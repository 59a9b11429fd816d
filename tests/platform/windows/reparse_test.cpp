// Which reparse points the program treats as links. Cloud-storage
// placeholders (a game folder kept in a synced folder) must read as the
// files and folders they stand for.
#include "platform/windows/reparse.h"

#include <gtest/gtest.h>

namespace bv {
namespace {

TEST(ReparseTest, OnlyJunctionsAndSymbolicLinksAreLinks) {
  struct Case {
    DWORD tag;
    bool link;
  } cases[] = {
      {0xA0000003, true},   // mount point (directory junction)
      {0xA000000C, true},   // symbolic link
      {0x9000001A, false},  // cloud files placeholder
      {0x9000601A, false},  // cloud files placeholder, another provider
      {0x80000013, false},  // deduplicated file
      {0x80000017, false},  // compressed file (WOF)
      {0x8000001B, false},  // app execution alias
  };
  for (const Case& c : cases) EXPECT_EQ(IsLinkReparseTag(c.tag), c.link) << std::hex << c.tag;
}

}  // namespace
}  // namespace bv
