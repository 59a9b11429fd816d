// libFuzzer target: the tar reader on any bytes either refuses them with an
// error or gives entries that all stay inside the folder they are unpacked
// into (a relative path without "." , ".." or empty components, a link
// whose target does not climb above the folder) and whose data lies inside
// the input. Built by the "fuzz" preset:
//   build/fuzz/fuzz/tar_fuzz fuzz/corpus/tar_fuzz
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/split.h"
#include "update/tar_reader.h"

namespace {

bool cleanPath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  for (std::string_view c : bv::SplitAll(path, "/")) {
    if (c.empty() || c == "." || c == "..") return false;
  }
  return true;
}

bool targetInside(std::string_view path, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  long depth = 0;
  for (std::string_view c : bv::SplitAll(path, "/")) (void)c, ++depth;
  --depth;  // the link's folder
  for (std::string_view c : bv::SplitAll(target, "/")) {
    if (c.empty() || c == ".") continue;
    depth += c == ".." ? -1 : 1;
    if (depth < 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  bv::Result<std::vector<bv::TarEntry>> entries = bv::ReadTar(input, 64);
  if (!entries) return 0;
  for (const bv::TarEntry& e : *entries) {
    if (!cleanPath(e.path)) std::abort();
    if (e.kind == bv::TarEntry::Kind::kLink && !targetInside(e.path, e.target)) std::abort();
    if (!e.data.empty() &&
        (e.data.data() < input.data() || e.data.data() + e.data.size() > input.data() + size)) {
      std::abort();
    }
  }
  return 0;
}
