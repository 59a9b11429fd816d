// JSON text of a Lua value written straight from the interpreter's tables.
#pragma once

#include <cstddef>
#include <string>

#include "savedvars/budget.h"

struct lua_State;

namespace bv::savedvars {

enum class LuaJsonOutcome {
  kWritten,    // the text is appended
  kTimeLimit,  // the budget's deadline passed (budget->state() says so)
  kRefused,    // the tree's path decides: nothing is appended
};

// Appends to *out the text that AppendJson(ToPlain(L, index, depthLimit)) would
// append, byte for byte: each table's keys turned into names and sorted as
// the tree sorts them, lists found as it finds them, numbers and strings in
// the JSON writer's forms. The budget is charged what ToPlain charges. A text
// that grows past limit bytes appended (0: none) is refused, as is whatever
// the tree's path fails on (a value or key of a type it refuses, nesting past
// the depth limit, a number JSON cannot write, the budget spent) and a table
// where a string key and another key give the same name: the caller then
// takes the tree's path for its result or its error, with a budget of its
// own. Leaves the stack as it was. As for ToPlain, the state's memory ceiling
// should be lifted; running out of memory throws LuaPanic or std::bad_alloc.
LuaJsonOutcome AppendLuaJson(lua_State* L, int index, int depthLimit, OutputBudget* budget,
                             std::string* out, size_t limit = 0);

}  // namespace bv::savedvars
