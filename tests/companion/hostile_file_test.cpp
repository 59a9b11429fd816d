// SavedVariables files written to hurt: each must end in a short, one-line
// error for that file alone, stopped by the time limit, the memory ceiling or
// the output budget, with the process well within 1 GiB.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "base/path_text.h"
#include "companion/build_upload.h"
#include "platform/process.h"
#include "support/temp_dir.h"
#include "support/ticking_clock.h"

namespace bv {
namespace {

struct HostileFile {
  const char* name;
  std::function<std::string()> source;
  const char* error;          // a part of the expected message
  bool timeRunsFast = false;  // time is what stops it: each look at the clock is a second
  size_t outputLimit = 0;     // 0: the file's own budget
};

std::string keysOfSubnormals(int count) {
  // Each key's name is some 330 digits, 27 times its numeral.
  std::string source = "BrisvaneDB = {";
  for (int i = 1; i <= count; ++i) {
    source += '[';
    source += std::to_string(i);
    source += "e-320]=1,";
  }
  return source + "}";
}

const HostileFile kHostileFiles[] = {
    {"PatternOfAMillionOptionalItems",
     [] { return "BrisvaneDB = {string.find(string.rep('a', 1e6), string.rep('a?', 1e6))}"; },
     "pattern too complex"},
    {"BacktrackingPattern",
     [] { return "BrisvaneDB = {string.find(string.rep('a', 40), string.rep('a*', 40) .. 'b')}"; },
     "evaluate ", true},
    {"GsubDoublingItsText",
     [] {
       return "local s = 'x' for i = 1, 40 do s = string.gsub(s, 'x', 'xx') end BrisvaneDB = s";
     },
     "not enough memory"},
    {"RepOfAGigabyte", [] { return "BrisvaneDB = {string.rep('a', 2^30)}"; }, "not enough memory"},
    {"LoopFillingTables",
     [] { return "local t = {} for i = 1, 1e9 do t[i] = {i} end BrisvaneDB = t"; },
     "not enough memory"},
    {"TableStoredTwiceAtEachOfFortyLevels",
     [] { return "local t = {1} for i = 1, 40 do t = {t, t} end BrisvaneDB = t"; },
     "BrisvaneDB is too large to send: more than "},
    {"MebibyteStringStoredThousandsOfTimes",
     [] {
       return "local s = string.rep('x', 2^20) local t = {} for i = 1, 3000 do t[i] = s end "
              "BrisvaneDB = t";
     },
     "BrisvaneDB is too large to send: more than "},
    {"NumberKeysWhoseNamesOutgrowTheFile", [] { return keysOfSubnormals(20000); },
     "BrisvaneDB is too large to send: more than 1048576 bytes", false, 1 << 20},
    {"HugeKeyInFrontOfAFunction",
     [] { return "BrisvaneDB = {[string.rep('k', 5e6)] = function() end}"; },
     "…]: unsupported Lua value of type function"},
    {"KeyThatForgesALogLine",
     [] { return "BrisvaneDB = {['a\\n2026/01/01 00:00:00 synced'] = function() end}"; },
     "[a\\n2026/01/01 00:00:00 synced]: unsupported"},
    {"HugeNameInARunTimeError", [] { return std::string(5 << 20, 'e') + "()"; },
     "attempt to call global 'eeee"},
    {"HugeUnfinishedString", [] { return "BrisvaneDB = '" + std::string(5 << 20, 's'); }, "parse "},
};

void PrintTo(const HostileFile& file, std::ostream* out) { *out << file.name; }

class HostileFileTest : public ::testing::TestWithParam<HostileFile> {
 protected:
  testing::TempDir dir_;
};

TEST_P(HostileFileTest, EndsInAShortErrorWithinTheLimits) {
  const HostileFile& hostile = GetParam();
  SVFile file;
  file.Install.Flavor = "_retail_";
  file.Account = "ACCOUNT1";
  file.Path = PathToUtf8(dir_.path() / "Brisvane.lua");
  std::ofstream(PathFromUtf8(file.Path), std::ios::binary) << hostile.source();

  // Otherwise time stands still, so that the memory ceiling or the output
  // budget is what stops the file, however slow the build or the machine.
  testing::TickingClock fast;
  FakeClock still;
  savedvars::LoadOptions options;
  options.clock = hostile.timeRunsFast ? static_cast<const Clock*>(&fast) : &still;
  options.outputLimit = hostile.outputLimit;
  Result<BuiltUpload> built = BuildUpload("v", file, options);

  ASSERT_FALSE(built);
  const std::string& message = built.error().message();
  EXPECT_NE(message.find(hostile.error), std::string::npos) << message.substr(0, 2000);
  EXPECT_LT(message.size(), 1200u);
  EXPECT_EQ(message.find('\n'), std::string::npos);
  const auto* fault = As<FileFault>(built.error());
  ASSERT_NE(fault, nullptr);
  EXPECT_FALSE(fault->transient());
  if (hostile.timeRunsFast) {
    EXPECT_NE(message.find("time limit exceeded"), std::string::npos);
  }
  EXPECT_LT(PeakMemoryBytes(), uint64_t{1} << 30);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFileTest, ::testing::ValuesIn(kHostileFiles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bv
