/*
 * Turns a Lua value into a Value by mutual recursion: toPlain checks depth, charges the budget and
 * converts scalars, and tableToPlain walks tables and calls back for each element one level
 * deeper. A table is walked once to decide its shape and again to convert it. Errors collect their
 * path on the way out, except those caused by a spent budget. Values stay on the Lua stack while
 * their children are converted, so each level must restore the stack it was given.
 */
#include "savedvars/to_plain.h"

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/short_text.h"
#include "base/str_cat.h"
#include "savedvars/key_text.h"
#include "savedvars/nesting.h"
#include "savedvars/sandbox.h"

namespace bv::savedvars {
namespace {

Error tooDeep(int limit) {
  return Error::New(StrCat({"table nesting deeper than ", std::to_string(limit)}));
}

// Restores the stack top on every way out.
class StackGuard {
 public:
  explicit StackGuard(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
  ~StackGuard() { lua_settop(L_, top_); }

 private:
  lua_State* L_;
  int top_;
};

// Walks one global's value. The budget is charged what each value takes in
// the tree, every copy of a shared table or string included.
class Converter {
 public:
  Converter(lua_State* L, int limit, OutputBudget* budget)
      : L_(L), limit_(limit), budget_(budget) {}

  Result<Value> toPlain(int index, int depth);

 private:
  Result<Value> tableToPlain(int table, int depth);
  // Without a budget every charge succeeds.
  bool charge(size_t bytes) { return budget_ == nullptr || budget_->Charge(bytes); }
  // Whether the budget stopped the conversion: no path goes into that error.
  bool spent() const {
    return budget_ != nullptr && budget_->state() != OutputBudget::State::kWithin;
  }

  lua_State* L_;
  int limit_;
  OutputBudget* budget_;
};

Error overBudget() { return Error::New("over the budget"); }

Result<std::string> keyString(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TSTRING: {
      size_t size = 0;
      const char* bytes = lua_tolstring(L, index, &size);
      return std::string(bytes, size);
    }
    case LUA_TNUMBER:
      // Formatted from the number itself: lua_tolstring would change the key on the stack into a
      // string and confuse the lua_next that is walking the table.
      return NumberKeyText(lua_tonumber(L, index));
    case LUA_TBOOLEAN:
      return std::string(lua_toboolean(L, index) ? "true" : "false");
    default:
      return Fail(std::string("unsupported table key type ") + lua_typename(L, lua_type(L, index)));
  }
}

Result<Value> Converter::tableToPlain(int table, int depth) {
  lua_State* L = L_;
  StackGuard guard(L);
  // Each enclosing table keeps its current key and value, or its current list item, on the stack.
  // A stack that cannot grow further is therefore reported as nesting that is too deep.
  if (!lua_checkstack(L, 3)) return Fail(tooDeep(limit_));
  size_t pairs = 0;
  bool allIndices = true;
  int64_t largest = 0;
  lua_pushnil(L);
  while (lua_next(L, table) != 0) {
    ++pairs;
    int64_t index = 0;
    if (allIndices && lua_type(L, -2) == LUA_TNUMBER && IsListIndex(lua_tonumber(L, -2), &index)) {
      if (index > largest) largest = index;
    } else {
      allIndices = false;
    }
    // Drops the value but leaves the key, from which lua_next continues.
    lua_pop(L, 1);
  }
  if (pairs == 0) return Value();
  if (pairs > Value::kMaxSize)
    return Fail(StrCat({"table of ", std::to_string(pairs), " entries"}));

  // Keys in a table are distinct, so if all are indices and the largest equals the count, none is
  // missing. Keys 1, 2, 3 give a list; keys 1, 2, 4 give three pairs with largest 4, hence an
  // object.
  if (allIndices && static_cast<uint64_t>(largest) == pairs) {
    Value list = Value::List(pairs);
    for (size_t i = 1; i <= pairs; ++i) {
      // Fetched by index because lua_next promises no order.
      lua_rawgeti(L, table, static_cast<int>(i));
      Result<Value> item = toPlain(lua_gettop(L), depth + 1);
      lua_pop(L, 1);
      if (!item) {
        if (spent()) return item;
        return Fail(Wrap(item.error(), StrCat({"[", std::to_string(i), "]"})));
      }
      list.items()[i - 1] = std::move(*item);
    }
    return list;
  }

  std::vector<PendingMember> members;
  members.reserve(pairs);
  lua_pushnil(L);
  while (lua_next(L, table) != 0) {
    Result<std::string> name = keyString(L, -2);
    if (!name) return Fail(name.error());
    if (name->size() > Value::kMaxSize) return Fail("table key too long");
    // Pays for the name only; toPlain charges for the value itself.
    if (!charge(OutputBudget::kValueCost + name->size())) return Fail(overBudget());
    Result<Value> value = toPlain(lua_gettop(L), depth + 1);
    if (!value) {
      if (spent()) return value;
      return Fail(Wrap(value.error(), StrCat({"[", ShortText(*name), "]"})));
    }
    // The last field keeps what the name text loses: the boolean key true and the string key
    // "true" both get the name "true".
    members.push_back({Value::Text(*name), std::move(*value), lua_type(L, -2) == LUA_TSTRING});
    lua_pop(L, 1);
  }
  return MakeObject(std::move(members));
}

Result<Value> Converter::toPlain(int index, int depth) {
  lua_State* L = L_;
  // A value exactly at the limit still passes. With limit 1, the outer table has depth 0 and its
  // elements depth 1, but an element of a nested table has depth 2 and fails.
  if (depth > limit_) return Fail(tooDeep(limit_));
  size_t text = lua_type(L, index) == LUA_TSTRING ? lua_objlen(L, index) : 0;
  // Charged before any text is copied, so an oversized string costs no memory once the budget
  // refuses it.
  if (!charge(OutputBudget::kValueCost + text)) return Fail(overBudget());
  switch (lua_type(L, index)) {
    case LUA_TNIL:
      return Value();
    case LUA_TBOOLEAN:
      return Value::Boolean(lua_toboolean(L, index) != 0);
    case LUA_TNUMBER:
      return Value::Number(lua_tonumber(L, index));
    case LUA_TSTRING: {
      size_t size = 0;
      const char* bytes = lua_tolstring(L, index, &size);
      if (size > Value::kMaxSize) return Fail(StrCat({"text of ", std::to_string(size), " bytes"}));
      return Value::Text(std::string_view(bytes, size));
    }
    case LUA_TTABLE:
      return tableToPlain(index, depth);
    default:
      return Fail(std::string("unsupported Lua value of type ") +
                  lua_typename(L, lua_type(L, index)));
  }
}

}  // namespace

Result<Value> ToPlain(lua_State* L, int index, int depthLimit, OutputBudget* budget) {
  try {
    // Later pushes would shift a relative index, so -1 with five values on the stack becomes 5.
    // Pseudo-indices do not depend on the top and stay as they are.
    int absolute = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + 1 + index : index;
    // This runs outside protected mode, so a Lua error raised while the stack grows reaches the
    // panic handler and arrives here as LuaPanic.
    return Converter(L, EffectiveDepthLimit(depthLimit), budget).toPlain(absolute, 0);
  } catch (const LuaPanic&) {
    return Fail("not enough memory");
  }
}

}  // namespace bv::savedvars
