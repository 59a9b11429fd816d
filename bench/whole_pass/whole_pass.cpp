// The agent's whole pass over a big account file, in one process: the real
// Agent (discovery, BuildUpload, the backup, the upload's gzip and request)
// on a fake clock, over a temporary game folder of three accounts (the given
// file in one, two small ones beside it), talking to a sink on 127.0.0.1.
// The first pass records the files as pending; the figures are those of the
// second, which reads, converts, backs up and uploads all three.
//
//     whole_pass SERVICE_BASE_URL FILE [SECONDS_AFTER]
//
// Prints one line:
//     cpu_s <s> peak_kb <kb> private_before_kb <kb> private_after_kb <kb>
//     private_later_kb <kb> uploads <n>
// cpu_s: the process's user + system time over the pass (every thread);
// peak_kb: the largest resident size during the pass (VmHWM, reset before
// it); private_*: pages the process wrote (Private_Dirty), before the pass,
// right after it and SECONDS_AFTER (default 10) seconds later, the program
// idling as it would between passes.
#include <sys/resource.h>
#include <unistd.h>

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

long StatusKb(const char* path, const std::string& want) {
  std::ifstream in(path);
  std::string key;
  while (in >> key) {
    if (key == want) {
      long kb = -1;
      in >> kb;
      return kb;
    }
    in.ignore(1 << 20, '\n');
  }
  return -1;
}

long PrivateKb() { return StatusKb("/proc/self/smaps_rollup", "Private_Dirty:"); }
long PeakKb() { return StatusKb("/proc/self/status", "VmHWM:"); }

// Sets the peak back to the resident size now, so that VmHWM tells the pass.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

std::string SmallAccount(int account) {
  std::string lua = "BrisvaneDB = {\n\t[\"chars\"] = {\n";
  for (int c = 0; c < 40; ++c) {
    lua += "\t\t[\"Char" + std::to_string(c) +
           "-Realm\"] = {\n\t\t\t[\"level\"] = " + std::to_string(10 + c) +
           ",\n\t\t\t[\"gold\"] = " + std::to_string(c * 12345 + account) + ",\n\t\t},\n";
  }
  return lua + "\t},\n}\n";
}

fs::path AccountFile(const fs::path& game, const std::string& account) {
  return game / "_retail_" / "WTF" / "Account" / account / "SavedVariables" / "Brisvane.lua";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: whole_pass SERVICE_BASE_URL FILE [SECONDS_AFTER]\n");
    return 2;
  }
  const std::string base = argv[1];
  const fs::path big = argv[2];
  const int after = argc > 3 ? std::atoi(argv[3]) : 10;

  std::error_code ec;
  const fs::path tmp = fs::temp_directory_path() / ("bv-whole-pass-" + std::to_string(::getpid()));
  fs::remove_all(tmp, ec);
  const fs::path game = tmp / "World of Warcraft";
  fs::create_directories(game / "_retail_" / "Interface" / "AddOns" / "Brisvane");
  for (const char* account : {"BIG", "SMALL1", "SMALL2"}) {
    fs::create_directories(AccountFile(game, account).parent_path());
  }
  // Copied by the kernel: the bench's own memory stays out of the figures.
  fs::copy_file(big, AccountFile(game, "BIG"));
  std::ofstream(AccountFile(game, "SMALL1"), std::ios::binary) << SmallAccount(1);
  std::ofstream(AccountFile(game, "SMALL2"), std::ios::binary) << SmallAccount(2);

  int status = 0;
  {
    bv::FakeClock clock;
    auto cfg = bv::LoadConfig(tmp / "config", clock);
    if (!cfg) {
      std::fprintf(stderr, "whole_pass: %s\n", cfg.error().message().c_str());
      return 1;
    }
    (*cfg)->Server = base;
    if (bv::Error err = (*cfg)->SetDeviceToken("whole-pass-token")) {
      std::fprintf(stderr, "whole_pass: %s\n", err.message().c_str());
      return 1;
    }
    bv::Client client = bv::NewClient(base, "whole-pass", clock);
    bv::BackupStore backups(tmp / "data", clock);
    std::atomic<long> uploads = 0;
    auto log = std::make_shared<bv::Logger>(
        [&](std::string_view line) {
          if (getenv("WHOLE_PASS_LOG")) std::fwrite(line.data(), 1, line.size(), stderr);
          if (line.find(" synced ") != std::string_view::npos) ++uploads;
        },
        [] { return std::string("T"); });
    const std::string root = bv::PathToUtf8(game);
    // The refreshes of the community data and the plan are not the pass.
    bv::Agent::LoopHooks hooks{.scan = {},
                               .refreshData = [](const bv::Context&) {},
                               .refreshPlan = [](const bv::Context&) {}};
    bv::Agent agent(
        **cfg, client, "whole-pass", [root] { return std::vector<std::string>{root}; }, log,
        bv::Agent::Facilities{.clock = clock, .hooks = hooks, .backups = &backups});

    auto [ctx, cancel] = bv::Context::WithCancel(bv::Context::Background());
    std::thread loop([&agent, ctx = ctx] { agent.Run(ctx); });
    // The first pass: every file recorded as pending.
    if (!clock.AwaitWaiters(1, 60s)) status = 1;
    const long privateBefore = PrivateKb();
    ResetPeak();
    const double cpu0 = CpuSeconds();
    clock.Advance(10s);
    if (!clock.AwaitWaiters(1, 120s)) status = 1;
    const double cpu = CpuSeconds() - cpu0;
    const long peak = PeakKb();
    const long privateAfter = PrivateKb();
    std::this_thread::sleep_for(std::chrono::seconds(after));
    const long privateLater = PrivateKb();
    if (status != 0) std::fprintf(stderr, "whole_pass: the agent did not come back to its wait\n");
    if (uploads != 3) {
      std::fprintf(stderr, "whole_pass: %ld uploads instead of 3 (WHOLE_PASS_LOG=1 shows why)\n",
                   uploads.load());
      status = 1;
    }
    std::printf(
        "cpu_s %.4f peak_kb %ld private_before_kb %ld private_after_kb %ld private_later_kb %ld "
        "uploads %ld\n",
        cpu, peak, privateBefore, privateAfter, privateLater, uploads.load());
    std::fflush(stdout);
    cancel();
    loop.join();
  }
  fs::remove_all(tmp, ec);
  return status;
}
