// A long soak of the idle program on a fake clock: the agent's real loop over
// a temporary game folder (two installations of five accounts, the add-on,
// a screenshot folder), talking to a copy of the development service, for
// thousands of ten-second passes. Every few passes an account's
// SavedVariables file is rewritten (an upload follows) and a screenshot is
// taken again (the screenshot step sends it). The process's private memory
// is read after a warm-up and at checkpoints until the end; bench/footprint
// runs it and judges the growth.
//
//     idle_soak SERVICE_BASE_URL DEVICE_TOKEN [PASSES]
//
// Prints one line per checkpoint, "pass <n> private_kb <kb>", then
// "uploads <n> screenshots <n> log_lines <n>".
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "backups/store.h"
#include "base/clock.h"
#include "base/context.h"
#include "base/logger.h"
#include "base/path_text.h"
#include "companion/agent.h"
#include "companion/config.h"
#include "service/client.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Pages this process wrote (heap, stacks, data): what Windows counts as its
// private working set.
long PrivateKb() {
  std::ifstream in("/proc/self/smaps_rollup");
  std::string key;
  long kb = 0;
  while (in >> key) {
    if (key == "Private_Dirty:") {
      in >> kb;
      return kb;
    }
    in.ignore(1 << 20, '\n');
  }
  return -1;
}

// A 4x4 uncompressed true-colour TGA, top-left origin, its colour from n.
std::string Tga(int n) {
  std::string t(18, '\0');
  t[2] = 2;
  t[12] = 4, t[14] = 4;
  t[16] = 24, t[17] = 0x20;
  for (int i = 0; i < 16; ++i) t += std::string{char(n), char(n * 7), char(i)};
  return t;
}

std::string SavedVariables(int account, int version) {
  std::string lua = "BrisvaneDB = {\n\t[\"chars\"] = {\n";
  for (int c = 0; c < 40; ++c) {
    lua += "\t\t[\"Char" + std::to_string(c) +
           "-Realm\"] = {\n\t\t\t[\"level\"] = " + std::to_string(10 + c) +
           ",\n\t\t\t[\"gold\"] = " + std::to_string(c * 12345 + account * 7 + version) +
           ",\n\t\t},\n";
  }
  return lua + "\t},\n}\n";
}

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Whether the loop has come back to its wait on the clock (bounded by real
// time): only then may the clock move.
bool AllWaiting(const bv::FakeClock& clock) { return clock.AwaitWaiters(1, 30s); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: idle_soak SERVICE_BASE_URL DEVICE_TOKEN [PASSES]\n");
    return 2;
  }
  const std::string base = argv[1];
  const std::string token = argv[2];
  const int passes = argc > 3 ? std::atoi(argv[3]) : 5000;
  constexpr int kWarmUp = 200;      // passes before the first reading
  constexpr int kCheckpoints = 10;  // readings after it
  constexpr int kRewriteEvery = 7;  // passes between rewritten SavedVariables files
  constexpr int kShotEvery = 11;    // passes between screenshots

  std::error_code ec;
  fs::path tmp = fs::temp_directory_path() / ("bv-soak-" + std::to_string(::getpid()));
  fs::remove_all(tmp, ec);
  fs::create_directories(tmp);
  const fs::path game = tmp / "World of Warcraft";
  const char* flavors[] = {"_retail_", "_classic_"};
  constexpr int kAccounts = 5;
  for (const char* flavor : flavors) {
    fs::create_directories(game / flavor / "Interface" / "AddOns" / "Brisvane");
    fs::create_directories(game / flavor / "Screenshots");
    for (int a = 0; a < kAccounts; ++a) {
      Write(game / flavor / "WTF" / "Account" / ("ACCOUNT" + std::to_string(a)) / "SavedVariables" /
                "Brisvane.lua",
            SavedVariables(a, 0));
    }
  }

  int status = 0;
  {
    bv::FakeClock clock;
    auto cfg = bv::LoadConfig(tmp / "config", clock);
    if (!cfg) {
      std::fprintf(stderr, "idle_soak: %s\n", cfg.error().message().c_str());
      return 1;
    }
    (*cfg)->Server = base;
    if (bv::Error err = (*cfg)->SetDeviceToken(token)) {
      std::fprintf(stderr, "idle_soak: %s\n", err.message().c_str());
      return 1;
    }
    (*cfg)->SetScreenshots(true);
    bv::Client client = bv::NewClient(base, "soak", clock);
    bv::BackupStore backups(tmp / "data", clock);
    std::atomic<long> uploads = 0, shots = 0, lines = 0;
    auto log = std::make_shared<bv::Logger>(
        [&](std::string_view line) {
          ++lines;
          if (getenv("IDLE_SOAK_LOG")) std::fwrite(line.data(), 1, line.size(), stderr);
          if (line.find(" synced ") != std::string_view::npos) ++uploads;
          if (line.find(" sent screenshot ") != std::string_view::npos) ++shots;
        },
        [] { return std::string("T"); });
    const std::string root = bv::PathToUtf8(game);
    bv::Agent agent(
        **cfg, client, "soak", [root] { return std::vector<std::string>{root}; }, log,
        bv::Agent::Facilities{.clock = clock, .backups = &backups});

    auto [ctx, cancel] = bv::Context::WithCancel(bv::Context::Background());
    std::thread loop([&agent, ctx = ctx] { agent.Run(ctx); });
    const int every = std::max(1, (passes - kWarmUp) / kCheckpoints);
    for (int pass = 1; pass <= passes; ++pass) {
      if (!AllWaiting(clock)) {
        std::fprintf(stderr, "idle_soak: the agent did not come back to its wait\n");
        status = 1;
        break;
      }
      if (pass % kRewriteEvery == 0) {
        int n = pass / kRewriteEvery;
        const char* flavor = flavors[n % 2];
        int account = (n / 2) % kAccounts;
        Write(game / flavor / "WTF" / "Account" / ("ACCOUNT" + std::to_string(account)) /
                  "SavedVariables" / "Brisvane.lua",
              SavedVariables(account, n));
      }
      if (pass % kShotEvery == 0) {
        // The same few names over and over: the bookkeeping of sent shots
        // holds one entry per name, so only a leak could grow.
        int n = pass / kShotEvery;
        fs::path shot = game / flavors[n % 2] / "Screenshots" /
                        ("WoWScrnShot_" + std::to_string(n % 4) + ".tga");
        fs::remove(shot, ec);
        Write(shot, Tga(n));
      }
      clock.Advance(10s);
      if (pass == kWarmUp || (pass > kWarmUp && (pass - kWarmUp) % every == 0) || pass == passes) {
        AllWaiting(clock);  // the pass has run
        std::printf("pass %d private_kb %ld\n", pass, PrivateKb());
        std::fflush(stdout);
      }
    }
    cancel();
    loop.join();
    std::printf("uploads %ld screenshots %ld log_lines %ld\n", uploads.load(), shots.load(),
                lines.load());
  }
  fs::remove_all(tmp, ec);
  return status;
}
