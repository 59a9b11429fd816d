/*
 * Parses the program's icon with IcoImages, checks each directory entry against the PNG header it
 * points to, and expects an empty list for damaged input.
 */
#include "app/icon.h"

#include <gtest/gtest.h>

#include "platform/ico_images.h"

namespace bv {
namespace {

// PNG stores numbers with the high byte first: 00 00 01 00 gives 256. The cast keeps bytes above
// 0x7F from being sign-extended.
uint32_t be32(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

TEST(IconTest, SixPngImagesOfThirtyTwoBits) {
  std::vector<IcoImage> images = IcoImages(IconBytes());
  ASSERT_EQ(images.size(), 6u);
  const int sizes[] = {16, 24, 32, 48, 64, 256};
  for (size_t i = 0; i < images.size(); ++i) {
    const IcoImage& img = images[i];
    EXPECT_EQ(img.width, sizes[i]);
    EXPECT_EQ(img.height, sizes[i]);
    EXPECT_EQ(img.bits, 32);
    // A PNG whose header agrees with the directory: 8-bit RGBA.
    ASSERT_GE(img.data.size(), 33u);
    // The 33 bytes asserted above cover the signature and the whole IHDR chunk, so the offsets
    // read below exist.
    EXPECT_EQ(img.data.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(be32(img.data, 16), static_cast<uint32_t>(sizes[i]));
    EXPECT_EQ(be32(img.data, 20), static_cast<uint32_t>(sizes[i]));
    EXPECT_EQ(img.data[24], 8);
    EXPECT_EQ(img.data[25], 6);
  }
}

TEST(IconTest, MalformedDirectoriesGiveNothing) {
  std::string ico(IconBytes());
  EXPECT_TRUE(IcoImages(ico.substr(0, 40)).empty());  // entries reach past the end
  std::string wrongType = ico;
  wrongType[2] = 2;  // a cursor file
  EXPECT_TRUE(IcoImages(wrongType).empty());
  EXPECT_TRUE(IcoImages("").empty());
}

}  // namespace
}  // namespace bv
