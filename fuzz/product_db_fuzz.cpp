// libFuzzer target: the game launcher's product database from any bytes.
// Never a crash and never unbounded work; at most kMaxProductDbPaths paths,
// each non-empty and taken from the input as it stands there; nothing from
// bytes whose top level the wire reader finds damaged; and the paths found,
// written again as a database of their own, read back the same.
// Built by the "fuzz" preset:
//   build/fuzz/fuzz/product_db_fuzz fuzz/corpus/product_db_fuzz -max_len=65536
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/product_db.h"
#include "discovery/proto_encoder.h"
#include "discovery/proto_wire.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view db(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> paths = bv::WowInstallPathsFromProductDb(db);
  if (paths.size() > bv::kMaxProductDbPaths) fail("more paths than the limit");
  for (const std::string& p : paths) {
    if (p.empty()) fail("an empty path");
    if (db.find(p) == std::string_view::npos) fail("a path that is not in the input");
  }

  bv::WireReader top(db);
  while (top.Next()) {
  }
  if (top.Damaged() && !paths.empty()) fail("paths from damaged bytes");

  std::string again;
  for (const std::string& p : paths) {
    again += bv::testing::BytesField(1, bv::testing::Product("wow", "wow", "wow", p));
  }
  if (bv::WowInstallPathsFromProductDb(again) != paths) fail("the paths do not read back");
  return 0;
}
