/*
 * Loads short Lua sources through Load and compares the resulting globals, or the error text, with
 * exact expectations. Most checks go through two helpers: load supplies the shared arguments and
 * picks the reader, and db turns the outcome into one string, so that a value, a missing global
 * and a failure can all be compared the same way. The parameterized tests run each source through
 * the interpreter and the direct reader separately and demand the same answer from both. The rest
 * call Load themselves where they need limits, a clock, a callback or several globals, and one
 * checks how a loaded value is appended as JSON.
 */
#include "savedvars/load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <string>
#include <vector>

#include "savedvars/to_json.h"
#include "support/ticking_clock.h"

namespace bv::savedvars {
namespace {

using namespace std::chrono_literals;

// The only global that load and db ask for. Others that a source assigns, such as Other, are not
// returned, which is why "Other = {}" is expected to give "absent".
const std::vector<std::string> kDB = {"BrisvaneDB"};
constexpr int kDepth = 256;

// Zero for the byte limit and for the time limit means no limit, so a test using this helper can
// fail only on the source itself, the depth or what the caller puts in options. The reader
// argument replaces whatever reader options already holds.
Result<Globals> load(std::string_view source, Reader reader, int depthLimit = kDepth,
                     LoadOptions options = {}) {
  options.reader = reader;
  return Load(source, "t.lua", 0, 0ns, depthLimit, kDB, options);
}

// The DB global as text, "absent" when it has no entry, or the error.
std::string db(std::string_view source, Reader reader, int depthLimit = kDepth) {
  // The three outcomes cannot be confused: a string value is printed in quotes, so a global
  // holding the text absent would not read as a missing one. An empty table prints as null, which
  // differs from a global that is nil and has no entry.
  Result<Globals> globals = load(source, reader, depthLimit);
  if (!globals) return "error: " + globals.error().message();
  auto it = globals->find("BrisvaneDB");
  return it == globals->end() ? "absent" : DebugString(it->second);
}

// The parameter is the reader to force. Neither value is kAuto, so a source that one reader cannot
// take fails the test instead of being passed on to the other.
class BothReadersTest : public ::testing::TestWithParam<Reader> {};
INSTANTIATE_TEST_SUITE_P(Readers, BothReadersTest,
                         ::testing::Values(Reader::kInterpreterOnly, Reader::kDirectOnly),
                         [](const auto& info) {
                           // GoogleTest appends this name to the test's name, so it must be unique
                           // among the parameters and hold only letters, digits and underscores.
                           return info.param == Reader::kDirectOnly ? "Direct" : "Interpreter";
                         });

TEST_P(BothReadersTest, DataFormGivesTheInterpretersValues) {
  // The wanted text shows how tables are classed. Keys that run from 1 without a gap make a list,
  // whatever order they were written in; anything else makes members sorted by key text, so 10
  // comes before 9. A nil item leaves a gap: {nil, 'b'} keeps only key 2, while {'a', nil} is
  // still a list of one. A decimal escape takes at most three digits, so \0067 is byte 6 followed
  // by the character 7.
  struct Case {
    const char* source;
    const char* want;
  } cases[] = {
      {"BrisvaneDB = {}", "null"},
      {"Other = {}", "absent"},
      {"BrisvaneDB = nil", "absent"},
      {"BrisvaneDB = {1} BrisvaneDB = nil", "absent"},
      {"BrisvaneDB = 1; BrisvaneDB = {x = true}", "{x=true}"},
      {"BrisvaneDB = {'a', 'b'}", "[\"a\",\"b\"]"},
      {"BrisvaneDB = {[1] = 'a', [2] = 'b'}", "[\"a\",\"b\"]"},
      {"BrisvaneDB = {[2] = 'b', [1.0] = 'a',}", "[\"a\",\"b\"]"},
      {"BrisvaneDB = {[1] = 'a', [3] = 'c'}", "{1=\"a\",3=\"c\"}"},
      {"BrisvaneDB = {[0] = 'z'}", "{0=\"z\"}"},
      {"BrisvaneDB = {[-0] = 'z'}", "{0=\"z\"}"},
      {"BrisvaneDB = {[1.5] = true}", "{1.5=true}"},
      {"BrisvaneDB = {[true] = 1, [false] = 0}", "{false=0,true=1}"},
      {"BrisvaneDB = {'a', x = 1}", "{1=\"a\",x=1}"},
      {"BrisvaneDB = {b = 1, a = 2, [10] = 3, [9] = 4}", "{10=3,9=4,a=2,b=1}"},
      {"BrisvaneDB = {[1e21] = 1, [1e-7] = 2, [-2.5] = 3}",
       "{-2.5=3,0.0000001=2,1000000000000000000000=1}"},
      // Number keys in their shortest digits, not the binary expansion
      // (10000000000000000905969664 and 1152921504606846976).
      {"BrisvaneDB = {[1e25] = 1, [1152921504606846976] = 2}",
       "{10000000000000000000000000=1,1152921504606847000=2}"},
      {"BrisvaneDB = {[1e999] = 1, [-1e999] = 2}", "{+Inf=1,-Inf=2}"},
      // Number values in the upload's shortest form too.
      {"BrisvaneDB = {1152921504606846976, 1e25, 1e-7, 1e999, -1e999, -0}",
       "[1152921504606847000,1e+25,1e-7,+Inf,-Inf,-0]"},
      // Later stores win; positional items are stored after the keyed
      // fields before them.
      {"BrisvaneDB = {[1] = 'a', 'b'}", "[\"b\"]"},
      {"BrisvaneDB = {'b', [1] = 'a'}", "[\"b\"]"},
      {"BrisvaneDB = {x = 1, x = 2, [1] = 'a', [1] = nil}", "{x=2}"},
      {"BrisvaneDB = {nil, 'b'}", "{2=\"b\"}"},
      {"BrisvaneDB = {'a', nil}", "[\"a\"]"},
      {"BrisvaneDB = {nil}", "null"},
      {"BrisvaneDB = {x = nil}", "null"},
      {"BrisvaneDB = {a = {}, b = {{}}}", "{a=null,b=[null]}"},
      // Numerals.
      {"BrisvaneDB = {0x10, 0XfF, 1e2, .5, 3., -7, - -7, 2.5E-3}",
       "[16,255,100,0.5,3,-7,7,0.0025]"},
      // Strings: escapes, long brackets, newlines, bytes kept as they are.
      {"BrisvaneDB = {'\\65\\066\\0067\\t', \"\\q\\\"\\'\\\\\", 'a\\\nb'}",
       "[\"AB\x06"
       "7\t\",\"q\"'\\\",\"a\nb\"]"},
      {"BrisvaneDB = {[[\nx]], [==[a]]]=]]==], [[a\r\nb\n\rc\rd]]}",
       "[\"x\",\"a]]]=]\",\"a\nb\nc\nd\"]"},
      {"BrisvaneDB = {[=[[[x]]]=], [[a[=[b]]}", "[\"[[x]]\",\"a[=[b\"]"},
      {"BrisvaneDB = {'\xff\xfe', [\"\xc3\"] = 1}", "{1=\"\xff\xfe\",\xc3=1}"},
      {"-- comment\nBrisvaneDB --[[ long\n]] = --[==[ ]] ]==] {1} -- [1]\n", "[1]"},
      {"BrisvaneDB = {1, 2}; Other = {3}; BrisvaneDB = {4};", "[4]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(db(c.source, GetParam()), c.want) << c.source;
  }
}

// Zero and minus zero compare equal, so they share one constant and the first one written decides
// the sign of all later ones.
TEST_P(BothReadersTest, ZeroConstantsShareTheFirstZerosSign) {
  // The interpreter keeps one zero constant per chunk.
  Result<Globals> globals = load("BrisvaneDB = {-0, 0, - -0}", GetParam());
  ASSERT_TRUE(globals) << globals.error().message();
  // The first zero written is -0, so the plain 0 and the doubly negated one come out negative too.
  for (const Value& item : globals->at("BrisvaneDB").items()) {
    EXPECT_TRUE(std::signbit(item.number()));
  }
  // The sharing spans the whole chunk, not one global: the 0 assigned to X comes first and makes
  // the later -0 positive.
  globals = load("X = 0 BrisvaneDB = {-0}", GetParam());
  ASSERT_TRUE(globals) << globals.error().message();
  EXPECT_FALSE(std::signbit(globals->at("BrisvaneDB").items()[0].number()));
}

// The order of stores decides each contested index. First [52] gets k52, then p1 to p50 are stored
// together, then [50] replaces p50 with k50. The last two items are stored when the table closes,
// so p52 replaces k52.
TEST_P(BothReadersTest, PositionalItemsAreStoredFiftyAtATime) {
  std::string items;
  for (int i = 1; i <= 50; ++i) items += "'p" + std::to_string(i) + "', ";
  // [50] comes after the first fifty items are stored, [52] before the rest.
  std::string source = "BrisvaneDB = {[52] = 'k52', " + items + "[50] = 'k50', 'p51', 'p52'}";
  Result<Globals> globals = load(source, GetParam());
  ASSERT_TRUE(globals) << globals.error().message();
  const Value& list = globals->at("BrisvaneDB");
  // Keyed and positional stores together fill 1 to 52 without a gap, so the result must be a list
  // and items() is the right accessor. Its indexes start at zero: items()[49] is Lua's [50].
  ASSERT_EQ(list.kind(), Kind::kList);
  ASSERT_EQ(list.items().size(), 52u);
  EXPECT_EQ(list.items()[49].text(), "k50");
  EXPECT_EQ(list.items()[50].text(), "p51");
  EXPECT_EQ(list.items()[51].text(), "p52");
}

// The global's own value is at depth 0 and each table adds one. The limit itself is still allowed.
TEST_P(BothReadersTest, DepthLimitCountsFromTheGlobal) {
  auto nested = [](int levels) {
    std::string source = "BrisvaneDB = ";
    for (int i = 0; i < levels; ++i) source += "{";
    source += "1";
    for (int i = 0; i < levels; ++i) source += "}";
    return source;
  };
  // Ten levels of tables put the number at depth 10.
  EXPECT_EQ(db(nested(10), GetParam(), 10), "[[[[[[[[[[1]]]]]]]]]]");
  // With eleven tables the number sits at depth 11. It is refused although it is not a table, and
  // the path names all eleven steps down to it.
  std::string deep = db(nested(11), GetParam(), 10);
  EXPECT_EQ(deep,
            "error: t.lua: global BrisvaneDB: [1]: [1]: [1]: [1]: [1]: [1]: [1]: [1]: [1]: "
            "[1]: [1]: table nesting deeper than 10");
}

TEST(LoadTest, DirectReaderNestsPastTheInterpretersSyntaxLimit) {
  // Nests the given number of tables with nothing in the innermost, so the deepest value is at
  // depth tables - 1.
  auto nested = [](int tables) {
    return "BrisvaneDB = " + std::string(tables, '{') + std::string(tables, '}');
  };
  // 257 tables: the innermost, empty, sits at depth 256.
  EXPECT_NE(db(nested(257), Reader::kInterpreterOnly).find("syntax levels"), std::string::npos);
  // With kAuto the direct reader takes this source, so the interpreter's syntax limit does not
  // apply and only the depth limit of 256 counts.
  EXPECT_EQ(db(nested(257), Reader::kAuto), std::string(256, '[') + "null" + std::string(256, ']'));

  // One table more puts the innermost at depth 257, so the error comes from the depth limit and
  // its path has 257 steps.
  std::string tooDeep = db(nested(258), Reader::kAuto);
  std::string path;
  for (int i = 0; i < 257; ++i) path += "[1]: ";
  EXPECT_EQ(tooDeep, "error: t.lua: global BrisvaneDB: " + path + "table nesting deeper than 256");
}

TEST(LoadTest, InterpreterDepthLimitAndCycles) {
  // The nesting is built by a loop at run time, which keeps the source flat and avoids the
  // parser's own limit. The number ends up inside 257 tables, one past the default limit of 256
  // but well within 300.
  const char* deep = "local t = 1 for i = 1, 257 do t = {t} end BrisvaneDB = t";
  EXPECT_TRUE(db(deep, Reader::kAuto).ends_with("[1]: table nesting deeper than 256"));
  EXPECT_EQ(db(deep, Reader::kAuto, 300).substr(0, 6), "[[[[[[");
  // A table that holds itself stops at the nesting ceiling when there is no
  // limit.
  std::string cycle = db("local t = {} t[1] = t BrisvaneDB = t", Reader::kAuto, 0);
  EXPECT_TRUE(cycle.ends_with("[1]: table nesting deeper than 1000")) << cycle.substr(0, 100);
}

// The path lists the keys from the global down to the value that cannot be converted. A bad key
// has no printable step of its own, so that error ends at the table holding it.
TEST(LoadTest, ConversionErrorsCarryThePath) {
  struct Case {
    const char* source;
    const char* want;
  } cases[] = {
      {"BrisvaneDB = {f = print}", "null"},  // print is nil here
      {"BrisvaneDB = {f = string.rep}",
       "error: t.lua: global BrisvaneDB: [f]: unsupported Lua value of type function"},
      {"BrisvaneDB = {1, string.rep}",
       "error: t.lua: global BrisvaneDB: [2]: unsupported Lua value of type function"},
      {"BrisvaneDB = {chars = {1, 2, string.rep}}",
       "error: t.lua: global BrisvaneDB: [chars]: [3]: unsupported Lua value of type function"},
      {"BrisvaneDB = {a = {[{}] = 1}}",
       "error: t.lua: global BrisvaneDB: [a]: unsupported table key type table"},
      {"BrisvaneDB = coroutine", "absent"},
  };
  for (const Case& c : cases) EXPECT_EQ(db(c.source, Reader::kAuto), c.want) << c.source;
}

TEST(LoadTest, OnlyTheTableAndStringLibrariesArePresent) {
  // Each name is an item of one table, so a single one that was not nil would leave an entry and
  // the result would no longer be null.
  EXPECT_EQ(db("BrisvaneDB = {_G, print, pairs, type, tostring, setmetatable, load, loadstring, "
               "dofile, require, math, os, io, debug, package, coroutine, getfenv}",
               Reader::kAuto),
            "null");
  EXPECT_EQ(db("BrisvaneDB = {table.concat({'a', 'b'}, '-'), ('x'):rep(3), string.upper('q')}",
               Reader::kAuto),
            "[\"a-b\",\"xxx\",\"Q\"]");
  EXPECT_EQ(db("print('hi')", Reader::kAuto),
            "error: evaluate t.lua: t.lua:1: attempt to call global 'print' (a nil value)");
}

TEST(LoadTest, FailuresOfEvaluation) {
  struct Case {
    const char* source;
    const char* wantPrefix;
  } cases[] = {
      {"BrisvaneDB = {a = {1, 2", "error: parse t.lua: t.lua:1: "},  // truncated
      {"BrisvaneDB = {[nil] = 1}", "error: evaluate t.lua: t.lua:1: table index is nil"},
      {"\x1bLuaQ\0\1\4\x08", "error: parse t.lua: precompiled chunks are not accepted"},
      {"local function f() return 1 + f() end f()", "error: evaluate t.lua: "},
      {"x = string.rep('x', -1) .. nil", "error: evaluate t.lua: t.lua:1: attempt to concatenate"},
  };
  for (const Case& c : cases) {
    // The precompiled header contains a zero byte, where length() stops after 5 characters. Adding
    // 4 takes in that byte and the three after it; the other sources have no zero byte inside.
    std::string got = db(std::string_view(c.source, std::char_traits<char>::length(c.source) +
                                                        (c.source[0] == '\x1b' ? 4 : 0)),
                         Reader::kAuto);
    EXPECT_EQ(got.rfind(c.wantPrefix, 0), 0u) << c.source << " gave " << got;
  }
  // The addition after the call keeps it from being a tail call, so each level holds a stack frame
  // and the recursion must run out of stack rather than loop forever.
  EXPECT_NE(db("local function f() return 1 + f() end f()", Reader::kAuto).find("stack overflow"),
            std::string::npos);
  std::string parens = "x = " + std::string(300, '(') + "1" + std::string(300, ')');
  EXPECT_NE(db(parens, Reader::kAuto).find("syntax levels"), std::string::npos);
}

TEST(LoadTest, ByteLimit) {
  std::string source = "BrisvaneDB = {1}";
  auto withLimit = [&](std::string_view text, int64_t limit) {
    return Load(text, "t.lua", limit, 0ns, kDepth, kDB);
  };
  EXPECT_TRUE(withLimit(source, static_cast<int64_t>(source.size())));
  // The extra character makes the source both too long and invalid, so getting the size error
  // shows that the length is checked before compiling.
  std::string over = source + "(";  // would not even compile
  Result<Globals> refused = withLimit(over, static_cast<int64_t>(source.size()));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "t.lua: 17 bytes exceeds limit of 16");
}

// The source may be given back once compiled: the interpreter is told so
// after compiling and before running (a source compiled and then wiped
// still runs), and never when the source does not compile or the data
// reader took it.
TEST(LoadTest, CompiledIsToldOnceTheSourceIsNoLongerNeeded) {
  struct Case {
    std::string source;
    int wantCalls;
  } cases[] = {
      {"BrisvaneDB = {gold = 2 + 3}", 1},
      {"BrisvaneDB = {gold = 5}", 0},  // the data form: no interpreter
      {"BrisvaneDB = {gold = ", 0},    // does not compile
  };
  // Taken by reference and not const, because the callback overwrites the very bytes that were
  // handed to Load.
  for (Case& c : cases) {
    int calls = 0;
    LoadOptions options;
    options.compiled = [&] {
      ++calls;
      std::fill(c.source.begin(), c.source.end(), '\0');
    };
    Result<Globals> got = Load(c.source, "t.lua", 0, 0ns, kDepth, kDB, options);
    EXPECT_EQ(calls, c.wantCalls) << c.source;
    // The bytes are all zero by now, so finding 5 shows that running did not go back to the
    // source.
    if (c.wantCalls == 1) {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(got->at("BrisvaneDB").members()[0].value.number(), 5);
    }
  }
}

// The tree's JSON appended to a record: the limit counts only the bytes
// appended, and a failure leaves the record as it was.
TEST(LoadTest, AppendJsonCountsOnlyWhatItAppends) {
  Result<Globals> got = Load("BrisvaneDB = {a = 'xyz', b = 1}", "t.lua", 0, 0ns, kDepth, kDB);
  ASSERT_TRUE(got) << got.error().message();
  const Value& db = got->at("BrisvaneDB");
  const std::string json = R"({"a":"xyz","b":1})";
  // The JSON is 17 bytes. A limit of 17 must pass although the record then holds 22 with its head,
  // and 0 means no limit. AppendJson returns an error, so false is success.
  for (size_t limit : {size_t{0}, json.size(), json.size() + 1}) {
    std::string out = "head:";
    EXPECT_FALSE(AppendJson(db, &out, limit)) << limit;
    EXPECT_EQ(out, "head:" + json);
  }
  // Both limits are below 17, the second by a single byte.
  for (size_t limit : {size_t{1}, json.size() - 1}) {
    std::string out = "head:";
    EXPECT_TRUE(Is(AppendJson(db, &out, limit), errJsonTooLong)) << limit;
    EXPECT_EQ(out, "head:");
  }
  std::string out = "head:";
  // Loading accepts infinity; only the conversion to JSON refuses it.
  Result<Globals> infinite = Load("BrisvaneDB = {1/0}", "t.lua", 0, 0ns, kDepth, kDB);
  ASSERT_TRUE(infinite);
  EXPECT_EQ(AppendJson(infinite->at("BrisvaneDB"), &out).message(),
            "json: unsupported value: +Inf");
  EXPECT_EQ(out, "head:");
}

// A clock that moves a second each time it is read.
using bv::testing::TickingClock;

TEST(LoadTest, TimeLimitStopsAnEndlessLoop) {
  TickingClock clock;
  LoadOptions options;
  options.clock = &clock;
  // A loop is not in the data form, so kAuto must end with the same error as the interpreter
  // alone.
  for (Reader reader : {Reader::kAuto, Reader::kInterpreterOnly}) {
    options.reader = reader;
    Result<Globals> looped = Load("while true do end", "t.lua", 0, 30s, kDepth, kDB, options);
    ASSERT_FALSE(looped);
    EXPECT_EQ(looped.error().message(), "evaluate t.lua: time limit exceeded");
  }
}

TEST(LoadTest, TimeLimitStopsTheDirectReaderToo) {
  TickingClock clock;
  LoadOptions options;
  options.clock = &clock;
  std::string source = "BrisvaneDB = {";
  // Enough items that the reader looks at the clock often enough to pass thirty seconds, since
  // each look adds one. The same source then loads with the limit at zero.
  for (int i = 0; i < 300000; ++i) source += "1,";
  source += "}";
  Result<Globals> slow = Load(source, "t.lua", 0, 30s, kDepth, kDB, options);
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().message(), "evaluate t.lua: time limit exceeded");
  EXPECT_TRUE(Load(source, "t.lua", 0, 0s, kDepth, kDB, options));
}

TEST(LoadTest, MemoryCeilingFailsEvaluationAndLeavesTheProcessWell) {
  LoadOptions options;
  options.memoryLimit = 16 << 20;
  // Three ways to reach the ceiling: one huge string, one table that keeps growing, and many
  // strings of about 200,000 bytes each, of which some 84 fill 16 MiB.
  for (const char* source :
       {"x = string.rep('x', 1e9)", "local t = {} for i = 1, 1e9 do t[i] = i end",
        "local s = string.rep('ab', 1e5) local t = {} "
        "for i = 1, 1e6 do t[i] = s .. i end"}) {
    Result<Globals> refused = Load(source, "t.lua", 0, 0ns, kDepth, kDB, options);
    ASSERT_FALSE(refused) << source;
    EXPECT_EQ(refused.error().message(), "evaluate t.lua: not enough memory") << source;
  }
  // A later load with the default options must still work after the failures.
  EXPECT_EQ(db("BrisvaneDB = {('x'):rep(1000):len()}", Reader::kAuto), "[1000]");
}

TEST(LoadTest, GlobalsAreConvertedInTheOrderAsked) {
  const char* source = "A = {x = string.rep} B = {y = string.rep} C = {1}";
  // B and A both hold a function, and A is assigned first in the source. The error names B because
  // B is asked for before A; C converts, but one failure refuses the whole result.
  Result<Globals> globals = Load(source, "t.lua", 0, 0ns, kDepth, {"C", "B", "A", "D"});
  ASSERT_FALSE(globals);
  EXPECT_EQ(globals.error().message(),
            "t.lua: global B: [y]: unsupported Lua value of type function");
  globals = Load("A = 1 C = {1} D = nil", "t.lua", 0, 0ns, kDepth, {"A", "C", "D"});
  ASSERT_TRUE(globals);
  // D was asked for but is nil, so it gets no entry and is not an error.
  EXPECT_EQ(globals->size(), 2u);
  EXPECT_EQ(DebugString(globals->at("A")), "1");
}

}  // namespace
}  // namespace bv::savedvars
