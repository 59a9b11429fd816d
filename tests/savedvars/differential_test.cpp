#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/str_cat.h"
#include "savedvars/data_form_generator.h"
#include "savedvars/json_reader.h"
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
    // The one-pass JSON, with the default limits and with small ones.
    for (size_t limit : {size_t{0}, size_t{300}, size_t{40}}) {
      JsonComparison j = CompareJson(source, seed % 3 == 0 ? 4 : 256, limit);
      ASSERT_TRUE(j.agree) << "seed " << seed << " limit " << limit << "\n"
                           << source << "\ntree: " << j.tree << "\njson: " << j.json;
    }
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
    JsonComparison j = CompareJson(source, 256);
    ASSERT_TRUE(j.agree) << "seed " << seed << "\n"
                         << source << "\ntree: " << j.tree << "\njson: " << j.json;
  }
}

TEST(DifferentialTest, OnePassJsonKeepsEveryRule) {
  // Each rule of the conversion, where the one-pass reader finishes a table
  // in place and where it sorts and merges.
  const char* cases[] = {
      "BrisvaneDB = {}",
      "BrisvaneDB = {nil}",
      "BrisvaneDB = {{}, {nil}, x = {}}",
      "BrisvaneDB = nil",
      "BrisvaneDB = {1} BrisvaneDB = nil",
      "BrisvaneDB = 1; X = 2; BrisvaneDB = {x = true}",
      "BrisvaneDB = 'one' BrisvaneDB = 'two'",
      "BrisvaneDB = {'a', 'b', 'c'}",
      "BrisvaneDB = {'a', nil, 'c'}",
      "BrisvaneDB = {a = 1, b = 2, c = {d = 3}}",
      "BrisvaneDB = {b = 1, a = 2}",
      "BrisvaneDB = {a = 1, a = 2}",
      "BrisvaneDB = {a = 1, b = nil}",
      "BrisvaneDB = {[1] = 'a', [2] = 'b'}",
      "BrisvaneDB = {[2] = 'b', [1.0] = 'a'}",
      "BrisvaneDB = {[1] = 'a', [10] = 'j', [2] = 'b', [3] = 3, [4] = 4, [5] = 5, [6] = 6, "
      "[7] = 7, [8] = 8, [9] = 9}",
      "BrisvaneDB = {[1] = 'a', [3] = 'c'}",
      "BrisvaneDB = {[100] = 1, [99] = 2, [1000] = 3, [7] = 4, [0] = 5}",
      "BrisvaneDB = {[100] = 1, [100] = 2, [5] = nil, [6] = {}}",
      "BrisvaneDB = {[9007199254740993] = 1, [9007199254740992] = 2, [4503599627370496.5] = 3}",
      "BrisvaneDB = {[1e21] = 1, [1e-7] = 2, [-5] = 3, [-0] = 4, [0.5] = 5, [1e300] = 6}",
      "BrisvaneDB = {[1/0] = 1}",
      "BrisvaneDB = {[1e999] = 1, [-1e999] = 2, ['+Inf'] = 3}",
      "BrisvaneDB = {[1] = 'n', ['1'] = 's', [2] = 'm'}",
      "BrisvaneDB = {['1'] = 's', [1] = 'n'}",
      "BrisvaneDB = {[true] = 1, [false] = 0, ['true'] = 2}",
      "BrisvaneDB = {'a', x = 1}",
      "BrisvaneDB = {x = 1, 'a'}",
      "BrisvaneDB = {[1] = 'k', 'p'}",
      "BrisvaneDB = {'p', [1] = 'k'}",
      "BrisvaneDB = {-0, 0, [0] = -0}",
      "BrisvaneDB = {0, -0}",
      "X = -0 BrisvaneDB = {0, [0] = 0}",
      "BrisvaneDB = {1e999}",
      "BrisvaneDB = {a = 1e999, a = 1}",
      "BrisvaneDB = {a = -1e999, b = 'x'}",
      "BrisvaneDB = {{{{{{1}}}}}}",
      "BrisvaneDB = {a = {{{{{1}}}}}, b = 2}",
      "BrisvaneDB = {a = {{{{{1}}}}}, a = 2}",
      "BrisvaneDB = 'tab\tquote\"<&>\200'",
      "BrisvaneDB = {['\0'] = 1, ['a\"b'] = 2, ['<'] = 3}",
      "BrisvaneDB = {1, 2, f()}",
      "local t = {} BrisvaneDB = {t, t}",
      // Punctuation the reader expects, and what only looks like it.
      "BrisvaneDB = {[[long]], [ [[k]] ] = 1, [=[x]=], [\"y\"]=2;['z']\n=\t3,}",
      "BrisvaneDB = {a = 1, [=[b]=] = 2}",
      "BrisvaneDB = {a == 1}",
      "BrisvaneDB = {[1] == 2}",
      "BrisvaneDB = {[1] = 2 == 2}",
      "BrisvaneDB = {--[[c]] [ --c\n 'k' --[=[c]=]\n ] -- c\n = --c\n 1 --c\n , --c\n}",
      "BrisvaneDB = {[1] = 1,, [2] = 2}",
      "BrisvaneDB = {[1] = 1 [2] = 2}",
  };
  for (const char* source : cases) {
    for (size_t limit : {size_t{0}, size_t{90}}) {
      for (int depth : {256, 4}) {
        JsonComparison j = CompareJson(source, depth, limit);
        EXPECT_TRUE(j.agree) << source << " limit " << limit << " depth " << depth
                             << "\ntree: " << j.tree << "\njson: " << j.json;
      }
    }
  }
  // Positional items are stored 50 at a time: a keyed store of a later
  // item's key is overwritten by it, an earlier item's key overwrites it.
  std::string items;
  for (int i = 1; i <= 120; ++i) items += std::to_string(i) + ",";
  for (const std::string& source :
       {"BrisvaneDB = {" + items + "[10] = 'k', [60] = 'k', [110] = 'k', x = 1}",
        "BrisvaneDB = {[10] = 'k', [60] = 'k', " + items + "[120] = 'k'}",
        "BrisvaneDB = {" + items + "[121] = 'next'}", "BrisvaneDB = {" + items + "[119] = nil}"}) {
    JsonComparison j = CompareJson(source, 256);
    EXPECT_TRUE(j.agree) << source << "\ntree: " << j.tree << "\njson: " << j.json;
  }
  // Large tables of few members are put in order within the text: members
  // out of order, replaced, removed, escaped names, and lists of large items.
  std::string big = "{";
  for (int i = 0; i < 9000; ++i) big += "'item " + std::to_string(i) + "',";
  big += "}";
  for (const std::string& source :
       {"BrisvaneDB = {c = " + big + ", b = 'x', a = " + big + "}",
        "BrisvaneDB = {z = " + big + ", ['\"q'] = 1, y = " + big + ", z = 2, x = " + big + "}",
        "BrisvaneDB = {b = " + big + ", a = " + big + ", b = nil}",
        "BrisvaneDB = {[3] = " + big + ", [1] = " + big + ", [2] = 'two'}",
        "BrisvaneDB = {[3] = " + big + ", [1] = " + big + ", [4] = 'four', x = 1}",
        "BrisvaneDB = {" + big + ", nil, " + big + "}",
        "BrisvaneDB = {b = {x = 1e999}, a = " + big + "}",
        "BrisvaneDB = {b = " + big + ", a = " + big + ", [true] = false, [2.5] = " + big + "}"}) {
    JsonComparison j = CompareJson(source, 256);
    EXPECT_TRUE(j.agree) << source.substr(0, 100) << "\ntree: " << j.tree.substr(0, 100)
                         << "\njson: " << j.json.substr(0, 100);
  }
}

TEST(DifferentialTest, NumeralsKeepTheirValueAndText) {
  // Around the edges of the numerals whose text is taken as their JSON:
  // fifteen and sixteen digits, the point, zeros before and after, 1e-6,
  // and numerals that only look alike.
  const char* numerals[] = {
      "7",
      "100",
      "999999999999999",
      "1000000000000000",
      "123456789012345",
      "1234567890123456",
      "12345.6789012345",
      "1234567.89012345",
      "0.123456789012345",
      "0.1234567890123456",
      "0.999999999999999",
      "9.99999999999999",
      "2.675",
      "0.3",
      "0.5",
      "1.10",
      "5.0",
      "1.",
      "01",
      "00.5",
      "0.50",
      "0.000001",
      "0.0000015",
      "0.0000001",
      "0.000000123456789012345",
      "0.00000000000000000000001",
      "0.0000000000000000000000123",
      "1.5e3",
      "15E-1",
      "0x1A",
      "3.14159265358979",
      "0.1e1",
      "0.0",
      "00",
      "000000000000000000001",
      "4503599627370497",
  };
  for (const char* numeral : numerals) {
    std::string n = numeral;
    std::string source =
        "BrisvaneDB = {v = " + n + ", w = -" + n + ", [" + n + "] = 1, " + n + ", - -" + n + "}";
    Comparison c = CompareReaders(source, 256);
    EXPECT_TRUE(c.agree) << source << "\ninterpreter: " << c.interpreter << "\nload: " << c.load;
    JsonComparison j = CompareJson(source, 256);
    EXPECT_TRUE(j.agree) << source << "\ntree: " << j.tree << "\njson: " << j.json;
  }
}

TEST(DifferentialTest, LargeTablesOfManyMembersArePutInOrderInParts) {
  // Tables past a megabyte of text, with more members than are rotated into
  // place: keys out of order, repeated, removed; a member larger than a part;
  // names written in order at first and then not. And a table of thousands
  // of ids of up to seven digits, some stored twice.
  std::string huge = "'" + std::string(1500000, 'h') + "'";
  uint64_t state = 7;
  auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return state >> 33;
  };
  std::string numbers, strings, reversed, mixed, ids;
  for (int i = 0; i < 3000; ++i) {
    std::string key = std::to_string(next() % (i % 2 == 0 ? 10000000 : 100));
    ids += "[" + key + "] = " + std::to_string(i) + ",";
  }
  for (int i = 0; i < 100000; ++i) {
    std::string key = std::to_string(next() % 150000);
    numbers += "[" + key + "] = {" + key + ", 'value'},";
    if (i % 7 == 0) numbers += "[" + key + "] = nil,";
    strings += "k" + key + " = 'value " + key + "',";
    reversed += StrCat({"[", std::to_string(100000 - i), "] = 'item ", key, "',"});
    mixed += "['" + key + "'] = 'string key', [" + key + "] = 'number key',";
  }
  for (const std::string& source :
       {"BrisvaneDB = {" + numbers + "}", "BrisvaneDB = {" + numbers + "[75000] = " + huge + "}",
        "BrisvaneDB = {a = 1, b = 2, " + strings + "}", "BrisvaneDB = {" + reversed + "}",
        "BrisvaneDB = {" + reversed + "[50000] = nil}", "BrisvaneDB = {" + mixed + "x = true}",
        "BrisvaneDB = {" + strings + "z = {1e999}}", "BrisvaneDB = {" + ids + "}"}) {
    JsonComparison j = CompareJson(source, 256);
    EXPECT_TRUE(j.agree) << source.substr(0, 100) << "\ntree: " << j.tree.substr(0, 100)
                         << "\njson: " << j.json.substr(0, 100);
  }
}

TEST(DifferentialTest, TheReaderNeverLooksBehindWhereItSaidItWas) {
  // Whatever the reader said it has read may be given back (zeroed) at
  // once; here it is overwritten. Patterns of 17 tokens, which is prime to
  // the tokens between two reports, put each kind of token (numerals, texts,
  // names, keys of each kind) at a report in turn.
  std::string source = "BrisvaneDB = {";
  for (int i = 0; i < 40000; ++i) {
    std::string n = std::to_string(i);
    source += "[" + n + "] = " + n + ".5, ['k" + n + "'] = 'v" + n + "', x" + n + " = -" + n + ",";
  }
  source += "}";
  class Overwriter : public ReadProgress {
   public:
    explicit Overwriter(std::string& bytes) : bytes_(bytes) {}
    void ReadUpTo(size_t offset) override {
      ASSERT_LE(offset, bytes_.size());
      std::memset(bytes_.data(), '#', offset);
      ++reports;
    }
    int reports = 0;

   private:
    std::string& bytes_;
  };
  auto read = [](const std::string& bytes, ReadProgress* progress) {
    std::string out;
    OutputBudget budget(size_t{1} << 30, std::nullopt);
    JsonReading reading =
        ReadDirectJson(bytes, "t.lua", 256, "BrisvaneDB", std::nullopt, &budget, &out, progress);
    EXPECT_EQ(reading.outcome, DirectOutcome::kRead);
    return out;
  };
  std::string bytes = source;
  Overwriter overwriter(bytes);
  std::string overwritten = read(bytes, &overwriter);
  EXPECT_GE(overwriter.reports, 17);
  EXPECT_EQ(overwritten, read(source, nullptr));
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
