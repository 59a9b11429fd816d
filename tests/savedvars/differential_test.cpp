#include <gtest/gtest.h>

#include "base/str_cat.h"
#include "savedvars/data_form_generator.h"
#include "savedvars/reader_comparison.h"

namespace bv::savedvars::testing {
namespace {

TEST(DifferentialTest, DirectReaderMatchesTheInterpreterOnGeneratedFiles) {
  int pastLimit = 0;
  for (uint64_t seed = 1; seed <= 600; ++seed) {
    std::string source = DataFormGenerator(seed).File();
    Comparison c = CompareReaders(source, seed % 3 == 0 ? 4 : 256);
    ASSERT_TRUE(c.agree) << "seed " << seed << "\n"
                         << source << "\ninterpreter: " << c.interpreter << "\nload: " << c.load;
    pastLimit += c.pastCompilerLimit;
    // The generator writes only the data form: the direct reader reads it.
    LoadOptions options;
    options.reader = Reader::kDirectOnly;
    Result<Globals> read = Load(source, "t.lua", 0, {}, 256, kComparedGlobals, options);
    ASSERT_TRUE(read || !read.error().message().ends_with("not in the data form"))
        << "seed " << seed << "\n"
        << source;
  }
  RecordProperty("past_compiler_limit", pastLimit);
}

TEST(DifferentialTest, MutatedFilesGiveTheInterpretersResult) {
  // Damaged files: most leave the data form and go to the interpreter; those
  // that stay in it must still read the same.
  for (uint64_t seed = 1; seed <= 400; ++seed) {
    DataFormGenerator generator(seed, {.maxDepth = 3, .maxItems = 5, .bigTableOdds = 50});
    std::string source = generator.File();
    uint64_t r = seed * 0x9E3779B97F4A7C15ULL;
    static const char kBytes[] = "{}[]=,;-\"'\\\n\r.0x1e+ ]=[-a_";
    for (int edits = 0; edits < 1 + static_cast<int>(seed % 3); ++edits) {
      r ^= r >> 29;
      r *= 0xBF58476D1CE4E5B9ULL;
      size_t at = source.empty() ? 0 : r % source.size();
      char byte = kBytes[(r >> 32) % (sizeof kBytes - 1)];
      switch ((r >> 40) % 3) {
        case 0:
          source.insert(at, 1, byte);
          break;
        case 1:
          if (!source.empty()) source.erase(at, 1);
          break;
        default:
          if (!source.empty()) source[at] = byte;
          break;
      }
    }
    Comparison c = CompareReaders(source, 256);
    ASSERT_TRUE(c.agree) << "seed " << seed << "\n"
                         << source << "\ninterpreter: " << c.interpreter << "\nload: " << c.load;
  }
}

TEST(DifferentialTest, HeavyFilesPastTheCompilersLimitsLoad) {
  // Many distinct constants, and lists of lists that need more registers
  // than the compiler has.
  std::string source = "BrisvaneDB = {";
  for (int i = 0; i < 270000; ++i)
    source += StrCat({"[", std::to_string(i + 1000000), "]=", std::to_string(i), ".5,"});
  source += "}";
  Comparison c = CompareReaders(source, 256);
  EXPECT_TRUE(c.pastCompilerLimit) << c.interpreter;
  EXPECT_TRUE(c.agree) << c.load.substr(0, 200);

  std::string items;
  for (int i = 0; i < 49; ++i) items += "1,";
  std::string deep = "X = ";
  for (int i = 0; i < 6; ++i) deep += StrCat({"{", items});
  deep += std::string(6, '}');
  c = CompareReaders(deep, 256);
  EXPECT_NE(c.interpreter.find("too complex"), std::string::npos) << c.interpreter;
  EXPECT_TRUE(c.agree) << c.load.substr(0, 200);

  // Code, not data: past the same limits, Load gives the interpreter's error.
  c = CompareReaders("f " + std::string(250, '(') + "1", 256);
  EXPECT_TRUE(c.pastCompilerLimit) << c.interpreter;
  EXPECT_TRUE(c.agree) << c.load.substr(0, 200);
}

}  // namespace
}  // namespace bv::savedvars::testing
