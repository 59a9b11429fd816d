// icon_pngs ICO DIR NAME: writes each PNG image of an icon file as
// DIR/<N>x<N>/apps/NAME.png, the layout of the hicolor icon theme, so that
// the desktop's icons come from the same file as the tray's. DIR is emptied
// first, so a size dropped from the icon leaves nothing behind. Fails when
// an image is not a square PNG or the file holds none.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/path_text.h"
#include "base/read_file.h"
#include "platform/files.h"
#include "platform/ico_images.h"

namespace {

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

int fail(const std::string& message) {
  std::fprintf(stderr, "icon_pngs: %s\n", message.c_str());
  return 1;
}

uint32_t be32(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return fail("usage: icon_pngs ICO DIR NAME");
  const std::filesystem::path dir = bv::PathFromUtf8(argv[2]);
  const std::string name = argv[3];

  bv::Result<std::string> ico = bv::ReadFile(bv::PathFromUtf8(argv[1]));
  if (!ico) return fail(ico.error().message());
  std::vector<bv::IcoImage> images = bv::IcoImages(*ico);
  if (images.empty()) return fail(std::string(argv[1]) + ": not an icon file with images");

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (ec) return fail("cannot empty " + bv::PathToUtf8(dir) + ": " + ec.message());

  std::set<uint32_t> written;
  for (const bv::IcoImage& img : images) {
    // The size is taken from the PNG's own header (IHDR, right after the
    // signature), which is what a desktop reading the file will see.
    if (img.data.size() < 33 || !img.data.starts_with(kPngSignature) ||
        img.data.substr(12, 4) != "IHDR") {
      return fail("the " + std::to_string(img.width) + "-pixel image is not a PNG");
    }
    uint32_t width = be32(img.data, 16), height = be32(img.data, 20);
    if (width != height || width != static_cast<uint32_t>(img.width)) {
      return fail("the " + std::to_string(img.width) + "-pixel entry holds a " +
                  std::to_string(width) + "x" + std::to_string(height) + " PNG");
    }
    if (!written.insert(width).second) {
      return fail("two images of " + std::to_string(width) + " pixels");
    }
    std::string size = std::to_string(width) + "x" + std::to_string(width);
    std::filesystem::path folder = dir / size / "apps";
    if (bv::Error err = bv::MakeDirs(folder)) return fail(err.message());
    if (bv::Error err = bv::WriteFileAtomic(folder / bv::PathFromUtf8(name + ".png"), img.data)) {
      return fail(err.message());
    }
  }
  return 0;
}
