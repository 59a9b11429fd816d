#include "savedvars/lua_json.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

#include "savedvars/reader_comparison.h"
#include "savedvars/sandbox.h"
#include "savedvars/to_json.h"
#include "savedvars/to_plain.h"

namespace bv::savedvars {
namespace {

// Chunks run by the interpreter (each sets BrisvaneDB) whose values test
// the conversion's rules: numbers JSON cannot write or writes in a special
// form, texts of every byte, the list form and its near misses, names that
// sort apart from their keys, nesting, shared and cyclic tables, and values
// the tree refuses.
const char* const kChunks[] = {
    // Numbers.
    "BrisvaneDB = {0/0}",
    "BrisvaneDB = {a = 1/0}",
    "BrisvaneDB = {b = 1, a = -1/0}",
    "BrisvaneDB = -(0/0)",
    "BrisvaneDB = {-0, 0, 1 - 1, -(1 - 1)}",
    "local z = 0 BrisvaneDB = {n = -z, p = z}",
    "BrisvaneDB = {2^53, 2^53 + 1, -2^53, 2^63, 2^64, 2^1023 * 1.5}",
    "BrisvaneDB = {1e308, 1.7976931348623157e308, 2.2250738585072014e-308, 5e-324, 1e-7,"
    " 123456789012345678, 0.1, 1/3, -2.5e-300}",
    "BrisvaneDB = {[2^53] = 1, [2^53 + 2] = 2, [2^63] = 3, [2^64] = 4, [-2^53] = 5}",
    "BrisvaneDB = {[5e-324] = 1, [1e21] = 2, [1e-7] = 3, [0.5] = 4, [1/0] = 5, [-1/0] = 6}",
    "BrisvaneDB = {[1/0] = 1, ['+Inf'] = 2} -- one name twice",
    "BrisvaneDB = {[-(1 - 1)] = 'zero'}",
    // Texts: every byte, escapes, invalid UTF-8, as values and as names.
    "local s = '' for i = 0, 255 do s = s .. string.char(i) end BrisvaneDB = {s, [s] = s}",
    "BrisvaneDB = {'\\0', '\"\\\\/\\b\\f\\n\\r\\t', '\\127', '<&>', "
    "'\\226\\128\\168\\226\\128\\169'}",
    "BrisvaneDB = {'\\255\\254', '\\237\\160\\128', '\\192\\175', '\\240\\159\\152', "
    "'caf\\195\\169'}",
    "BrisvaneDB = {['\\0'] = 1, ['\\0\\0'] = 2, [''] = 3, ['\\255'] = 4, ['\\127'] = 5, ['A'] = 6,"
    " ['a'] = 7, ['\\195\\169'] = 8}",
    "BrisvaneDB = string.rep('x\\n', 5000)",
    // The list form and near misses.
    "BrisvaneDB = {1, 2, 3}",
    "BrisvaneDB = {1, nil, 3}",
    "BrisvaneDB = {[1] = 'a', [3] = 'c'}",
    "BrisvaneDB = {[2] = 'b'}",
    "BrisvaneDB = {[3] = 'c', [2] = 'b', [1] = 'a'}",
    "BrisvaneDB = {[1.5] = 1}",
    "BrisvaneDB = {[0] = 0, 1}",
    "BrisvaneDB = {n = 1, 1}",
    "local t = {1, 2, 3, 4} t[4] = nil BrisvaneDB = t",
    "local t = {} for i = 1, 300 do t[i] = i end t[150] = nil BrisvaneDB = t",
    "local t = {} for i = 300, 1, -1 do t[i] = {i} end BrisvaneDB = t",
    "BrisvaneDB = {[1] = 'n', ['1'] = 's', [2] = 'm'} -- one name twice",
    "BrisvaneDB = {[true] = 1, [false] = 0, ['true'] = 2} -- one name twice",
    "BrisvaneDB = {[true] = {1}, [false] = {x = 0}, [7] = {}, s = {{}}}",
    "BrisvaneDB = {['10'] = 1, [10] = {}, [9] = 2, ['9a'] = 3, [-1] = 4} -- one name twice",
    "BrisvaneDB = {['10'] = 1, [11] = {}, [9] = 2, ['9a'] = 3, [-1] = 4}",
    "local t = {} for i = 1, 2000 do t['k' .. (i * 7919 % 2000)] = {i, '' .. i} end"
    " BrisvaneDB = t",
    // Empty tables, nesting, shared and cyclic tables.
    "BrisvaneDB = {}",
    "BrisvaneDB = {{}, {{}}, a = {}, b = {{{}}}}",
    "BrisvaneDB = {{{{{{1}}}}}}",
    "BrisvaneDB = {a = {{{{{1}}}}}, b = 2}",
    "local t = {1, x = 'y'} BrisvaneDB = {t, t, k = t}",
    "local t = {} t.self = t BrisvaneDB = t",
    "local t = {} t[1] = t BrisvaneDB = {t}",
    // Values and keys the tree refuses.
    "BrisvaneDB = {f = function() end}",
    "BrisvaneDB = {1, 2, function() end}",
    "BrisvaneDB = {[function() end] = 1}",
    "BrisvaneDB = {[{}] = 1}",
    "BrisvaneDB = {a = string.sub}",
    "BrisvaneDB = function() end",
    "BrisvaneDB = 'just a text'",
    "BrisvaneDB = true",
    "BrisvaneDB = 42.5",
};

// The tree's text for the global, or nothing when its conversion or JSON
// fails; with what the conversion charged.
struct TreeText {
  bool written = false;
  std::string text;
  size_t charged = 0;
};

TreeText treeText(lua_State* L, int depthLimit, size_t limit) {
  TreeText t;
  OutputBudget budget(0, std::nullopt);
  Result<Value> value = ToPlain(L, -1, depthLimit, &budget);
  t.charged = budget.used();
  if (!value) return t;
  t.written = !AppendJson(*value, &t.text, limit);
  return t;
}

// Where the tree writes a text, the writer writes the same text and charges
// the same; where the tree fails, it refuses and appends nothing. The one
// refusal of a value the tree writes is two keys of one name.
TEST(LuaJsonTest, WritesTheTreesTextOrRefuses) {
  int written = 0;
  for (const char* chunk : kChunks) {
    for (int depth : {256, 4, 0}) {
      for (size_t limit : {size_t{0}, size_t{100}}) {
        Result<Sandbox> sandbox = NewSandbox();
        ASSERT_TRUE(sandbox);
        lua_State* L = sandbox->state();
        ASSERT_EQ(luaL_dostring(L, chunk), 0) << chunk;
        lua_getfield(L, LUA_GLOBALSINDEX, "BrisvaneDB");
        const TreeText tree = treeText(L, depth, limit);
        OutputBudget budget(0, std::nullopt);
        std::string out = "head:";
        LuaJsonOutcome outcome = AppendLuaJson(L, -1, depth, &budget, &out, limit);
        EXPECT_EQ(lua_gettop(L), 1) << chunk;
        const std::string context = std::string(chunk) + " depth " + std::to_string(depth) +
                                    " limit " + std::to_string(limit) +
                                    "\ntree: " + tree.text.substr(0, 200);
        if (!tree.written || outcome != LuaJsonOutcome::kWritten) {
          const bool sameNames = std::string_view(chunk).ends_with("-- one name twice");
          EXPECT_TRUE(!tree.written || sameNames) << context;
          EXPECT_EQ(outcome, LuaJsonOutcome::kRefused) << context;
          EXPECT_EQ(out, "head:") << context;
          continue;
        }
        ++written;
        EXPECT_EQ(out.substr(5), tree.text) << context;
        EXPECT_EQ(budget.used(), tree.charged) << context;
      }
    }
  }
  EXPECT_GT(written, 100);  // most cases are written, not left to the tree
}

// The whole path with the interpreter, written directly or through the tree
// where the writer refuses: Load's tree and its JSON, text for text and
// error for error, also with small output limits (the budget and the JSON
// text's length).
TEST(LuaJsonTest, LoadJsonThroughTheInterpreterGivesTheTreesResult) {
  for (const char* chunk : kChunks) {
    for (int depth : {256, 4}) {
      for (size_t limit : {size_t{0}, size_t{100}, size_t{2000}}) {
        testing::JsonComparison j = testing::CompareJsonWith(Reader::kInterpreterOnly, chunk, depth,
                                                             limit, {}, kMemoryFloor);
        EXPECT_TRUE(j.agree) << chunk << " depth " << depth << " limit " << limit
                             << "\ntree: " << j.tree.substr(0, 300)
                             << "\njson: " << j.json.substr(0, 300);
      }
    }
  }
}

// A deadline that passes while the tables are written stops the writing
// with the time limit, and nothing is appended.
TEST(LuaJsonTest, TheBudgetsDeadlineStopsTheWriting) {
  Result<Sandbox> sandbox = NewSandbox();
  ASSERT_TRUE(sandbox);
  lua_State* L = sandbox->state();
  ASSERT_EQ(luaL_dostring(L, "BrisvaneDB = {} for i = 1, 20000 do BrisvaneDB['k' .. i] = i end"),
            0);
  lua_getfield(L, LUA_GLOBALSINDEX, "BrisvaneDB");
  FakeClock clock;
  OutputBudget budget(0, Deadline{clock.Now(), &clock});
  std::string out = "head:";
  EXPECT_EQ(AppendLuaJson(L, -1, 0, &budget, &out), LuaJsonOutcome::kTimeLimit);
  EXPECT_EQ(budget.state(), OutputBudget::State::kTimeLimit);
  EXPECT_EQ(out, "head:");
  EXPECT_EQ(lua_gettop(L), 1);
}

}  // namespace
}  // namespace bv::savedvars
