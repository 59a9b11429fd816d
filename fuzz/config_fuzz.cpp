// libFuzzer target: any companion.json either fails to load with an error or
// loads into a record whose encoding loads again to the same record, so that
// a save never writes a file the next start cannot read or reads differently.
// Built by the "fuzz" preset:
//   build/fuzz/fuzz/config_fuzz fuzz/corpus/config_fuzz -max_len=16384
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "base/clock.h"
#include "companion/config.h"

namespace {

// One folder per process, removed at exit.
class Folder {
 public:
  Folder()
      : path_(std::filesystem::temp_directory_path() /
              ("bv-config-fuzz-" + std::to_string(static_cast<long>(getpid())))) {
    std::filesystem::create_directories(path_);
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void writeConfig(const std::filesystem::path& folder, const char* data, size_t size) {
  std::ofstream out(folder / "companion.json", std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  static bv::FakeClock clock;
  writeConfig(folder.path(), reinterpret_cast<const char*>(data), size);
  bv::Result<std::unique_ptr<bv::Config>> first = bv::LoadConfig(folder.path(), clock);
  if (!first) {
    if (first.error().message().empty()) {
      std::fprintf(stderr, "a failed load without an error text\n");
      std::abort();
    }
    return 0;
  }
  const std::string encoded = (*first)->Encode();
  writeConfig(folder.path(), encoded.data(), encoded.size());
  bv::Result<std::unique_ptr<bv::Config>> second = bv::LoadConfig(folder.path(), clock);
  if (!second) {
    std::fprintf(stderr, "the encoded configuration does not load: %s\n%.2000s\n",
                 second.error().message().c_str(), encoded.c_str());
    std::abort();
  }
  const std::string again = (*second)->Encode();
  if (again != encoded) {
    std::fprintf(stderr,
                 "the configuration changes on a round trip\nfirst:\n%.2000s\nthen:\n%.2000s\n",
                 encoded.c_str(), again.c_str());
    std::abort();
  }
  return 0;
}
