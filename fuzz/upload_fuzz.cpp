// libFuzzer target: any file, however hostile, goes through reading,
// evaluation and JSON under the per-file budget and gives either a record
// whose JSON is well-formed or an error for that file; never a crash, a hang
// or memory without bound. Built by the "fuzz" preset:
//   build/fuzz/fuzz/upload_fuzz fuzz/corpus/upload_fuzz -max_len=65536
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "base/path_text.h"
#include "companion/build_upload.h"
#include "support/ticking_clock.h"

namespace {

const std::string& filePath() {
  static const std::string path =
      bv::PathToUtf8(std::filesystem::temp_directory_path() /
                     ("bv-upload-fuzz-" + std::to_string(static_cast<long>(getpid())) + ".lua"));
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(bv::PathFromUtf8(filePath()), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  bv::SVFile file;
  file.Path = filePath();
  file.Install.Flavor = "_retail_";
  file.Account = "ACCOUNT";
  // The time limit arrives after some thirty looks at the clock, and the
  // ceilings are small, so that one input costs milliseconds.
  bv::testing::TickingClock clock;
  bv::savedvars::LoadOptions options;
  options.clock = &clock;
  options.memoryLimit = 32 << 20;
  options.outputLimit = 8 << 20;
  bv::Result<bv::BuiltUpload> built = bv::BuildUpload("v", file, options);
  if (built) {
    if (!nlohmann::json::accept(built->Body)) {
      std::fprintf(stderr, "malformed record: %.200s\n", built->Body.c_str());
      std::abort();
    }
  } else if (bv::As<bv::FileFault>(built.error()) == nullptr ||
             built.error().message().size() > 4096) {
    std::fprintf(stderr, "unexpected error: %.300s\n", built.error().message().c_str());
    std::abort();
  }
  return 0;
}
