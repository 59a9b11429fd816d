// shrinkshot IN OUT [--tga]: runs Shrink on a picture file and writes the
// JPEG, as the screenshot upload would. Used by the benchmarks.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/path_text.h"
#include "imaging/shrink.h"
#include "platform/process.h"

namespace {

int usage() {
  std::fputs("usage: shrinkshot IN OUT [--tga]\n", stderr);
  return 2;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "shrinkshot: %s\n", message.c_str());
  return 1;
}

// Reads the file as Shrink asks for it, so that it is never held whole.
class FileReader final : public bv::imaging::SeekableReader {
 public:
  explicit FileReader(std::ifstream& in) : in_(in) {}
  bv::Result<std::size_t> Read(std::span<std::uint8_t> buf) override {
    if (buf.empty() || in_.eof()) return 0;
    in_.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
    if (in_.bad()) return bv::Fail("read failed");
    return static_cast<std::size_t>(in_.gcount());
  }
  bv::Error Rewind() override {
    in_.clear();
    if (!in_.seekg(0)) return bv::Error::New("seek failed");
    return bv::Error();
  }

 private:
  std::ifstream& in_;
};

}  // namespace

int main(int argc, char** argv) {
  // UTF-8 arguments (on Windows argv is in the ANSI code page).
  const std::vector<std::string> args = bv::ProcessArgs(argc, argv);
  if (args.size() < 2 || args.size() > 3) return usage();
  bool tga = false;
  if (args.size() == 3) {
    if (args[2] != "--tga") return usage();
    tga = true;
  }
  const std::string& inName = args[0];
  const std::string& outName = args[1];
  std::ifstream in(bv::PathFromUtf8(inName), std::ios::binary);
  if (!in) return fail("cannot open " + inName);
  FileReader reader(in);
  bv::Result<std::vector<std::uint8_t>> jpeg = bv::imaging::Shrink(reader, tga);
  if (!jpeg) return fail(jpeg.error().message());

  std::ofstream out(bv::PathFromUtf8(outName), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(jpeg->data()),
            static_cast<std::streamsize>(jpeg->size()));
  out.close();
  if (!out) return fail("cannot write " + outName);
  return 0;
}
