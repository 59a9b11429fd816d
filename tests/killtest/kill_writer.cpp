// Saves companion.json (Config::Save) or writes Data.lua (WriteFileAtomic)
// over and over, alternating two variants, until it is killed:
//   kill_writer config|data <folder> <ready file> <max writes>
// The ready file is made once everything is prepared and the writes begin.
// Exit codes: 0 after max writes or half a minute, 2 bad arguments, 3 the
// configuration cannot be loaded, 4 a write failed.
#include <chrono>
#include <fstream>
#include <string>

#include "base/path_text.h"
#include "companion/config.h"
#include "killtest/contents.h"
#include "platform/files.h"
#include "platform/process.h"

namespace bv::killtest {
namespace {

// Ends a writer that nobody killed: the test that started it has gone.
constexpr std::chrono::seconds kLifetime{30};

int run(const std::vector<std::string>& args) {
  if (args.size() != 4 || (args[0] != "config" && args[0] != "data")) {
    WriteStderr("usage: kill_writer config|data <folder> <ready file> <max writes>\n");
    return 2;
  }
  const std::filesystem::path folder = PathFromUtf8(args[1]);
  const long maxWrites = std::stol(args[3]);
  std::unique_ptr<Config> cfg;
  std::string data[2];
  if (args[0] == "config") {
    Result<std::unique_ptr<Config>> loaded = LoadConfig(folder);
    if (!loaded) {
      WriteStderr("kill_writer: " + loaded.error().message() + "\n");
      return 3;
    }
    cfg = std::move(*loaded);
  } else {
    data[0] = DataVariant(1);
    data[1] = DataVariant(2);
  }
  std::ofstream(PathFromUtf8(args[2])) << "ready\n";

  const auto end = std::chrono::steady_clock::now() + kLifetime;
  for (long i = 0; i < maxWrites && std::chrono::steady_clock::now() < end; ++i) {
    Error err;
    if (cfg) {
      ApplyConfigVariant(*cfg, 1 + i % 2);
      err = cfg->Save();
    } else {
      err = WriteFileAtomic(folder / "Data.lua", data[i % 2]);
    }
    if (err) {
      WriteStderr("kill_writer: " + err.message() + "\n");
      return 4;
    }
  }
  return 0;
}

}  // namespace
}  // namespace bv::killtest

int main(int argc, char** argv) { return bv::killtest::run(bv::ProcessArgs(argc, argv)); }
