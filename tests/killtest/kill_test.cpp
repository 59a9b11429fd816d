// The writer killed at random moments while it saves companion.json or
// writes Data.lua: after every kill the file is one whole variant, never a
// mix or empty, only our temporary files lie beside it, and the clean-up of
// the next start leaves none of them. The moments come from a seeded
// generator; the seed is printed, and BV_KILL_SEED repeats a run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "base/path_text.h"
#include "base/read_file.h"
#include "killtest/contents.h"
#include "platform/files.h"
#include "support/child_process.h"
#include "support/file_helpers.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using killtest::kVariants;
using testing::ChildProcess;

// Rounds per file, ended early once the time budget is spent; a longer soak
// sets BV_KILL_ROUNDS and BV_KILL_SECONDS.
constexpr int kRounds = 150;
constexpr int kBudgetSeconds = 20;
// Writes timed to learn how long one takes; the kills fall within the first
// few writes after the writer is ready.
constexpr int kCalibrationWrites = 20;
constexpr int kKillWithinWrites = 4;
// The writer's exit code after Kill on every system (TerminateProcess is
// given the code that SIGKILL's 128 + 9 reads as).
constexpr int kKilled = 137;

uint64_t fromEnv(const char* name, uint64_t otherwise) {
  const char* s = std::getenv(name);
  return s != nullptr && *s != '\0' ? std::strtoull(s, nullptr, 10) : otherwise;
}

uint64_t seedOf() {
  std::random_device rd;
  return fromEnv("BV_KILL_SEED", (static_cast<uint64_t>(rd()) << 32) | rd());
}

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    names.push_back(PathToUtf8(e.path().filename()));
  }
  return names;
}

class KillTest : public ::testing::Test {
 protected:
  struct Target {
    std::string kind;  // the writer's first argument
    std::string name;
    std::string variants[kVariants];
    // The next start's clean-up of the folder.
    std::function<void(const fs::path& folder)> cleanUp;
  };

  void SetUp() override {
    folder_ = tmp_.path() / PathFromUtf8("Brisvane Zaduvovov Félix");
    ASSERT_TRUE(fs::create_directory(folder_));
    ready_ = tmp_.path() / "ready";
  }

  // Starts the writer in folder and waits until it is about to write.
  std::optional<ChildProcess> startWriter(const std::string& kind, const fs::path& folder,
                                          long writes) {
    std::error_code ec;
    fs::remove(ready_, ec);
    Result<ChildProcess> child =
        ChildProcess::Start(PathFromUtf8(BV_KILL_WRITER).make_preferred(),
                            {kind, PathToUtf8(folder), PathToUtf8(ready_), std::to_string(writes)});
    if (!child) {
      ADD_FAILURE() << child.error().message();
      return std::nullopt;
    }
    for (int polls = 0; polls < 20000; ++polls) {
      if (fs::exists(ready_, ec)) return std::move(*child);
      if (std::optional<int> code = child->Poll()) {
        ADD_FAILURE() << "the writer ended with " << *code << " before writing";
        return std::nullopt;
      }
      std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << "the writer never got ready";
    return std::nullopt;
  }

  // How long one write takes here, timed in a folder of its own.
  std::chrono::microseconds writeTime(const std::string& kind) {
    fs::path folder = tmp_.path() / "calibration";
    fs::create_directory(folder);
    std::optional<ChildProcess> child = startWriter(kind, folder, kCalibrationWrites);
    if (!child) return 0us;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(child->Wait(), 0);
    auto took = std::chrono::steady_clock::now() - start;
    return std::max<std::chrono::microseconds>(
        100us, std::chrono::duration_cast<std::chrono::microseconds>(took) / kCalibrationWrites);
  }

  void killRepeatedly(const Target& t) {
    const uint64_t seed = seedOf();
    std::cout << "seed " << seed << " (BV_KILL_SEED=" << seed << " repeats it)\n";
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::chrono::microseconds write = writeTime(t.kind);
    ASSERT_FALSE(HasFailure());
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int64_t> delay(0, (kKillWithinWrites * write).count());

    const fs::path file = folder_ / PathFromUtf8(t.name);
    const std::string tempStart = ".bv-" + t.name + "-";
    int seen[kVariants] = {};
    int withLeftovers = 0;
    bool replaced = false;  // the initial variant is gone for good
    uint64_t rounds = 0;
    const uint64_t maxRounds = fromEnv("BV_KILL_ROUNDS", kRounds);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::seconds(fromEnv("BV_KILL_SECONDS", kBudgetSeconds));
    for (; rounds < maxRounds && std::chrono::steady_clock::now() < deadline; ++rounds) {
      SCOPED_TRACE("round " + std::to_string(rounds));
      std::optional<ChildProcess> child = startWriter(t.kind, folder_, 1'000'000);
      ASSERT_TRUE(child);
      std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
      child->Kill();
      ASSERT_EQ(child->Wait(), kKilled) << "the writer ended by itself";

      Result<std::string> read = ReadFile(file);
      ASSERT_TRUE(read) << read.error().message();
      const std::string got = std::move(*read);
      int variant = 0;
      while (variant < kVariants && got != t.variants[variant]) ++variant;
      ASSERT_LT(variant, kVariants) << t.name << " is none of the variants: " << got.size()
                                    << " bytes, starting " << got.substr(0, 60);
      ASSERT_FALSE(replaced && variant == 0) << "the initial content came back";
      replaced = replaced || variant != 0;
      ++seen[variant];

      std::vector<fs::path> temps;
      for (const std::string& name : namesIn(folder_)) {
        if (name == t.name) continue;
        ASSERT_TRUE(name.starts_with(tempStart) && name.ends_with(".tmp")) << "stray " << name;
        temps.push_back(folder_ / PathFromUtf8(name));
      }
      if (!temps.empty()) ++withLeftovers;
      // The next start comes a while later: the leftovers are stale by then.
      for (const fs::path& p : temps) {
        fs::last_write_time(p, fs::file_time_type::clock::now() - 5min);
      }
      t.cleanUp(folder_);
      ASSERT_EQ(namesIn(folder_), std::vector<std::string>{t.name});
      ASSERT_EQ(ReadFile(file).value_or(""), got);
    }
    std::cout << rounds << " kills of the " << t.kind << " writer (one write takes "
              << write.count() << " us): variants 0/1/2 seen " << seen[0] << "/" << seen[1] << "/"
              << seen[2] << " times, temporary files left after " << withLeftovers << "\n";
    // Otherwise the kills missed what this test is about.
    EXPECT_GT(withLeftovers, 0) << "no kill fell within a write";
    EXPECT_GT(seen[1] + seen[2], 0) << "no write completed before a kill";
  }

  testing::TempDir tmp_;
  fs::path folder_;
  fs::path ready_;
};

TEST_F(KillTest, CompanionJsonIsAlwaysWholeAndLeftoversGoAtTheNextStart) {
  Target t;
  t.kind = "config";
  t.name = "companion.json";
  // The variants as Config::Save writes them over the defaults.
  for (int v = 0; v < kVariants; ++v) {
    fs::path scratch = tmp_.path() / ("variant" + std::to_string(v));
    Result<std::unique_ptr<Config>> cfg = LoadConfig(scratch);
    ASSERT_TRUE(cfg) << cfg.error().message();
    killtest::ApplyConfigVariant(**cfg, v);
    t.variants[v] = (*cfg)->Encode();
  }
  Result<std::unique_ptr<Config>> initial = LoadConfig(folder_);
  ASSERT_TRUE(initial) << initial.error().message();
  killtest::ApplyConfigVariant(**initial, 0);
  ASSERT_FALSE((*initial)->Save());
  ASSERT_GT(t.variants[1].size(), 4000u);
  ASSERT_EQ(testing::ReadAll(folder_ / "companion.json"), t.variants[0]);
  t.cleanUp = [](const fs::path& folder) {
    std::vector<std::string> lines;
    Logger log([&lines](std::string_view l) { lines.emplace_back(l); }, [] { return ""; });
    removeLeftovers(folder, log);
    for (const std::string& line : lines) {
      EXPECT_NE(line.find(" removed "), std::string::npos) << line;
    }
  };
  killRepeatedly(t);
}

TEST_F(KillTest, DataLuaIsAlwaysWholeAndLeftoversGoAtTheNextStart) {
  Target t;
  t.kind = "data";
  t.name = "Data.lua";
  for (int v = 0; v < kVariants; ++v) t.variants[v] = killtest::DataVariant(v);
  ASSERT_NE(t.variants[1], t.variants[2]);
  ASSERT_FALSE(WriteFileAtomic(folder_ / "Data.lua", t.variants[0]));
  t.cleanUp = [](const fs::path& folder) {
    Result<int> removed = RemoveStaleTemps(folder, "Data.lua");
    EXPECT_TRUE(removed) << removed.error().message();
  };
  killRepeatedly(t);
}

}  // namespace
}  // namespace bv
