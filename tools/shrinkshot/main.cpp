// shrinkshot IN OUT [--tga]: runs Shrink on a picture file and writes the
// JPEG, as the screenshot upload would. Used by the benchmarks.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/path_text.h"
#include "imaging/shrink.h"

namespace {

int usage() {
  std::fputs("usage: shrinkshot IN OUT [--tga]\n", stderr);
  return 2;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "shrinkshot: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) return usage();
  bool tga = false;
  if (argc == 4) {
    if (std::string(argv[3]) != "--tga") return usage();
    tga = true;
  }
  std::ifstream in(bv::PathFromUtf8(argv[1]), std::ios::binary);
  if (!in) return fail(std::string("cannot open ") + argv[1]);
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size < 0) return fail(std::string("cannot read ") + argv[1]);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    return fail(std::string("cannot read ") + argv[1]);
  }

  bv::imaging::BytesReader reader(bytes);
  bv::Result<std::vector<std::uint8_t>> jpeg = bv::imaging::Shrink(reader, tga);
  if (!jpeg) return fail(jpeg.error().message());

  std::ofstream out(bv::PathFromUtf8(argv[2]), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(jpeg->data()),
            static_cast<std::streamsize>(jpeg->size()));
  out.close();
  if (!out) return fail(std::string("cannot write ") + argv[2]);
  return 0;
}
